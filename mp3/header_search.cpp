/*
 * Locates frame headers in a file and tells where a stream and its audio begin. The searches share
 * ScanWindows, which reads the file window by window and offers the word at each byte position to
 * a test; they differ in that test and in what they demand of a match afterwards. WordAt reads
 * single words at positions already found or computed. Read errors are kept apart from running out
 * of audio, and no state passes from one call to the next.
 */
#include "mp3/header_search.h"

#include <algorithm>
#include <array>

#include "mp3/file_bytes.h"
#include "mp3/frame_chain.h"
#include "mp3/frame_header.h"
#include "mp3/stream_analysis.h"

namespace coupilo::mp3 {

namespace {

bool IsLayerIIIHeader(FrameHeader w) { return IsFrameHeader(w) && LayerBitsOf(w) == 1; }

// The window scan of every search here: the first position in [from, end)
// whose word `accepts`.
template <typename Accepts>
HeaderSearch ScanWindows(app::File& file, std::uint64_t fromBytes, std::uint64_t audioEndBytes,
                         Accepts accepts) {
    std::array<std::uint8_t, kScanWindowBytes> window{};
    for (std::uint64_t start = fromBytes; start < audioEndBytes; start += kScanStepBytes) {
        const std::size_t got = static_cast<std::size_t>(
            std::min<std::uint64_t>(kScanWindowBytes, audioEndBytes - start));
        // The size is already clipped to the audio end, so anything shorter is a read error. The
        // offset reported is the window's start, not the exact place of the failure.
        if (!ReadAt(file, start, window.data(), got)) {
            return {SearchOutcome::ReadError, start};
        }
        // Positions from kScanStepBytes on belong to the next window, so none is tested twice, and
        // the second condition keeps the four-byte word inside the bytes read.
        for (std::size_t i = 0; i < kScanStepBytes && i + 4 <= got; ++i) {
            if (accepts(ReadFrameHeader(window.data() + i))) {
                return {SearchOutcome::Found, start + i};
            }
        }
        if (got < kScanWindowBytes) {
            break;  // the last, short window
        }
    }
    return {SearchOutcome::EndOfAudio, audioEndBytes};
}

// The header word at `offsetBytes`, or 0 (never a header) when fewer than 4
// bytes are left before `endBytes`. Empty on a read error.
std::optional<FrameHeader> WordAt(app::File& file, std::uint64_t offsetBytes, std::uint64_t endBytes) {
    if (offsetBytes >= endBytes || endBytes - offsetBytes < 4) {
        return FrameHeader{0};
    }
    std::array<std::uint8_t, 4> bytes{};
    if (!ReadAt(file, offsetBytes, bytes.data(), bytes.size())) {
        return std::nullopt;
    }
    return ReadFrameHeader(bytes.data());
}

}  // namespace

// Compares fields only and does not ask whether the word is a header at all, so it is used
// together with IsFrameHeader.
bool HasStreamFormat(FrameHeader w, const StreamFacts& stream) {
    return VersionOf(w) == stream.version && LayerBitsOf(w) == stream.layerBits &&
           SamplingIndexOf(w) == stream.samplingRateIndex;
}

// The bit rate must match as well, so frames of the same stream at another bit rate are passed
// over.
bool IsStreamHeader(FrameHeader w, const StreamFacts& stream) {
    return IsFrameHeader(w) && HasStreamFormat(w, stream) && BitRateIndexOf(w) == stream.bitRateIndex;
}

// A match rests on a single header; unlike FindStreamStart, nothing after it is checked.
HeaderSearch FindNextHeader(app::File& file, std::uint64_t fromBytes, std::uint64_t audioEndBytes,
                            const StreamFacts& stream) {
    return ScanWindows(file, fromBytes, audioEndBytes,
                       [&](FrameHeader w) { return IsStreamHeader(w, stream); });
}

HeaderSearch FindStreamStart(app::File& file, std::uint64_t fromBytes, std::uint64_t endBytes) {
    for (std::uint64_t from = fromBytes;;) {
        const HeaderSearch found = ScanWindows(file, from, endBytes, IsFrameHeader);
        if (found.outcome != SearchOutcome::Found) {
            return found;
        }
        // The scan returns only a position, so the word is read again for the chain check.
        const std::optional<FrameHeader> w = WordAt(file, found.offsetBytes, endBytes);
        if (!w) {
            return {SearchOutcome::ReadError, found.offsetBytes};
        }
        switch (CheckFrameChain(file, *w, found.offsetBytes, endBytes)) {
        case ChainCheck::Chained:
            return found;
        case ChainCheck::ReadError:
            return {SearchOutcome::ReadError, found.offsetBytes};
        case ChainCheck::Broken:
            break;
        }
        // Goes on one byte later and not one frame later: a false header at 500 claiming 417 bytes
        // would otherwise hide a real one at 700.
        from = found.offsetBytes + 1;
    }
}

// Steps over a leading Info frame to the first frame of audio. A first frame of another kind is
// returned as it stands, and an empty result means a read error.
std::optional<AudioStart> FindAudioStart(app::File& file, std::uint64_t firstFrameBytes,
                                         std::uint64_t audioEndBytes) {
    // A header of 0 tells the caller that there was no room for one.
    const AudioStart itself{firstFrameBytes, 0};
    if (firstFrameBytes >= audioEndBytes || audioEndBytes - firstFrameBytes < 4) {
        return itself;
    }
    std::array<std::uint8_t, kInfoFrameProbeBytes> probe{};
    // Near the end the probe is shorter, and IsInfoFrame is told how many bytes count.
    const std::size_t probeBytes = static_cast<std::size_t>(
        std::min<std::uint64_t>(probe.size(), audioEndBytes - firstFrameBytes));
    if (!ReadAt(file, firstFrameBytes, probe.data(), probeBytes)) {
        return std::nullopt;
    }
    const FrameHeader first = ReadFrameHeader(probe.data());
    const AudioStart kept{firstFrameBytes, first};
    const std::optional<std::uint32_t> length = LayerIIIFrameBytes(first);
    // A word that is no Layer III header is kept too; this function does not look for a better
    // start in that case.
    if (!IsLayerIIIHeader(first) || !length || !IsInfoFrame(probe.data(), probeBytes)) {
        return kept;
    }
    const StreamFacts format = FactsOfHeader(first, firstFrameBytes);
    const std::uint64_t next = firstFrameBytes + *length;
    // The start then equals the audio end, so the audio is empty, while the Info frame's header
    // still gives the format. An Info frame of 417 bytes at 0 in audio of 417 bytes ends here.
    if (next == audioEndBytes) {
        return AudioStart{next, first};  // an Info frame and nothing after it
    }
    const std::optional<FrameHeader> after = WordAt(file, next, audioEndBytes);
    if (!after) {
        return std::nullopt;
    }
    // The bit rate is not compared, since the Info frame's may differ from that of the audio.
    if (IsFrameHeader(*after) && HasStreamFormat(*after, format)) {
        return AudioStart{next, *after};
    }
    // The frame did not end where its header said, so the search starts just after that header and
    // not at `next`, and also finds a frame inside the claimed length.
    const HeaderSearch found =
        ScanWindows(file, firstFrameBytes + 4, audioEndBytes,
                    [&](FrameHeader w) { return IsFrameHeader(w) && HasStreamFormat(w, format); });
    switch (found.outcome) {
    case SearchOutcome::Found: {
        const std::optional<FrameHeader> word = WordAt(file, found.offsetBytes, audioEndBytes);
        if (!word) {
            return std::nullopt;
        }
        return AudioStart{found.offsetBytes, *word};
    }
    case SearchOutcome::ReadError:
        return std::nullopt;
    case SearchOutcome::EndOfAudio:
        break;
    }
    return kept;  // no audio frame after it: keep the frame rather than guess
}

// SameBitRate means that no change was seen in the headers reached. It is also the answer when the
// walk stops early or `headerCount` is 0.
WalkOutcome WalkFrameHeaders(app::File& file, std::uint64_t fromBytes, std::uint64_t audioEndBytes,
                             const StreamFacts& stream, int headerCount) {
    std::uint64_t at = fromBytes;
    for (int walked = 0; walked < headerCount; ++walked) {
        const std::optional<FrameHeader> w = WordAt(file, at, audioEndBytes);
        if (!w) {
            return WalkOutcome::ReadError;
        }
        if (!IsFrameHeader(*w) || !HasStreamFormat(*w, stream)) {
            break;  // the audio end, or bytes the walk cannot step over
        }
        // Comes after the format test, so that stray bytes at this position end the walk and do
        // not pass for a change of bit rate.
        if (BitRateIndexOf(*w) != stream.bitRateIndex) {
            return WalkOutcome::BitRateChanges;
        }
        const std::optional<std::uint32_t> length = LayerIIIFrameBytes(*w);
        if (!length) {
            break;
        }
        // A length leading past the audio end needs no test here: WordAt then gives 0 and the next
        // round stops.
        at += *length;
    }
    return WalkOutcome::SameBitRate;
}

}  // namespace coupilo::mp3
