#include "mp3/header_search.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "mp3/frame_header.h"
#include "mp3/id3_tag.h"
#include "mp3/stream_analysis.h"
#include "mp3/trailing_tags.h"

namespace coupilo::mp3 {

namespace {

// Reads exactly `bytes` bytes at `offsetBytes`; anything less is a fault, since
// the caller asks only for bytes that lie before the audio end it measured.
bool ReadAt(app::File& file, std::uint64_t offsetBytes, std::uint8_t* buffer, std::size_t bytes) {
    if (!file.Seek(offsetBytes)) {
        return false;
    }
    const std::optional<std::size_t> got = file.Read(buffer, bytes);
    return got.has_value() && *got == bytes;
}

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
        if (!ReadAt(file, start, window.data(), got)) {
            return {SearchOutcome::ReadError, start};
        }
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

std::uint32_t LittleEndian32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

// The "data" chunk of a RIFF WAVE file ("RIFF", size, "WAVE", then chunks of a
// 4-byte name, a little-endian 32-bit size and the size's bytes, padded to an
// even length), cut at the end of the file; the whole file when it is none.
// Empty on a read error.
std::optional<ByteRange> RiffDataChunk(app::File& file, std::uint64_t sizeBytes) {
    constexpr std::size_t kChunkHeadBytes = 8;
    std::uint8_t head[12];
    if (sizeBytes < sizeof head) {
        return ByteRange{0, sizeBytes};
    }
    if (!ReadAt(file, 0, head, sizeof head)) {
        return std::nullopt;
    }
    if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) {
        return ByteRange{0, sizeBytes};
    }
    for (std::uint64_t at = sizeof head; sizeBytes - at >= kChunkHeadBytes;) {
        std::uint8_t chunk[kChunkHeadBytes];
        if (!ReadAt(file, at, chunk, sizeof chunk)) {
            return std::nullopt;
        }
        const std::uint64_t bodyBytes = LittleEndian32(chunk + 4);
        const std::uint64_t body = at + kChunkHeadBytes;
        if (std::memcmp(chunk, "data", 4) == 0) {
            return ByteRange{body, std::min(sizeBytes, body + bodyBytes)};
        }
        at = body + bodyBytes + (bodyBytes & 1);
        if (at > sizeBytes) {
            break;
        }
    }
    return ByteRange{0, sizeBytes};
}

}  // namespace

bool HasStreamFormat(FrameHeader w, const StreamFacts& stream) {
    return VersionOf(w) == stream.version && LayerBitsOf(w) == stream.layerBits &&
           SamplingIndexOf(w) == stream.samplingRateIndex;
}

bool IsStreamHeader(FrameHeader w, const StreamFacts& stream) {
    return IsFrameHeader(w) && HasStreamFormat(w, stream) && BitRateIndexOf(w) == stream.bitRateIndex;
}

HeaderSearch FindNextHeader(app::File& file, std::uint64_t fromBytes, std::uint64_t audioEndBytes,
                            const StreamFacts& stream) {
    return ScanWindows(file, fromBytes, audioEndBytes,
                       [&](FrameHeader w) { return IsStreamHeader(w, stream); });
}

std::optional<AudioStart> FindAudioStart(app::File& file, std::uint64_t firstFrameBytes,
                                         std::uint64_t audioEndBytes) {
    const AudioStart itself{firstFrameBytes, 0};
    if (firstFrameBytes >= audioEndBytes || audioEndBytes - firstFrameBytes < 4) {
        return itself;
    }
    std::array<std::uint8_t, kInfoFrameProbeBytes> probe{};
    const std::size_t probeBytes = static_cast<std::size_t>(
        std::min<std::uint64_t>(probe.size(), audioEndBytes - firstFrameBytes));
    if (!ReadAt(file, firstFrameBytes, probe.data(), probeBytes)) {
        return std::nullopt;
    }
    const FrameHeader first = ReadFrameHeader(probe.data());
    const AudioStart kept{firstFrameBytes, first};
    const std::optional<std::uint32_t> length = LayerIIIFrameBytes(first);
    if (!IsLayerIIIHeader(first) || !length || !IsInfoFrame(probe.data(), probeBytes)) {
        return kept;
    }
    const StreamFacts format = FactsOfHeader(first, firstFrameBytes);
    const std::uint64_t next = firstFrameBytes + *length;
    if (next == audioEndBytes) {
        return AudioStart{next, first};  // an Info frame and nothing after it
    }
    const std::optional<FrameHeader> after = WordAt(file, next, audioEndBytes);
    if (!after) {
        return std::nullopt;
    }
    if (IsFrameHeader(*after) && HasStreamFormat(*after, format)) {
        return AudioStart{next, *after};
    }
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
        if (BitRateIndexOf(*w) != stream.bitRateIndex) {
            return WalkOutcome::BitRateChanges;
        }
        const std::optional<std::uint32_t> length = LayerIIIFrameBytes(*w);
        if (!length) {
            break;
        }
        at += *length;
    }
    return WalkOutcome::SameBitRate;
}

std::optional<ByteRange> JoinCopyRange(app::File& file, std::uint64_t* firstFrameBytes) {
    const std::optional<std::uint64_t> size = file.Size();
    if (!size) {
        return std::nullopt;
    }
    const std::optional<ByteRange> data = RiffDataChunk(file, *size);
    if (!data) {
        return std::nullopt;
    }
    bool readFailed = false;
    const std::uint64_t tagsEnd = data->startBytes == 0 ? SkipId3v2Tags(file, *size, &readFailed)
                                                         : data->startBytes;
    if (readFailed) {
        return std::nullopt;
    }
    // A file of 128 bytes or fewer has no tags at its end: it is kept whole.
    std::uint64_t end = data->endBytes;
    if (*size > kId3v1TagBytes) {
        const std::optional<std::uint64_t> tail = TrailingTagsStart(file, tagsEnd, end);
        if (!tail) {
            return std::nullopt;
        }
        end = *tail;
    }
    const HeaderSearch first = ScanWindows(file, tagsEnd, end, IsFrameHeader);
    if (first.outcome == SearchOutcome::ReadError) {
        return std::nullopt;
    }
    if (first.outcome != SearchOutcome::Found) {
        if (firstFrameBytes != nullptr) {
            *firstFrameBytes = tagsEnd;
        }
        return ByteRange{tagsEnd, end};
    }
    const std::optional<AudioStart> audio = FindAudioStart(file, first.offsetBytes, end);
    if (!audio) {
        return std::nullopt;
    }
    if (firstFrameBytes != nullptr) {
        *firstFrameBytes = first.offsetBytes;
    }
    return ByteRange{audio->offsetBytes, end};
}

}  // namespace coupilo::mp3
