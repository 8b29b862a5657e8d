#include "mp3/header_search.h"

#include <algorithm>
#include <array>

#include "mp3/frame_header.h"
#include "mp3/stream_analysis.h"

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

// 4 header bytes + the largest side information (32) + a CRC (2) + the marker (4).
constexpr std::size_t kHeaderFrameProbeBytes = 42;

}  // namespace

HeaderSearch FindNextHeader(app::File& file, std::uint64_t fromBytes, std::uint64_t audioEndBytes,
                            int bitRateIndex) {
    std::array<std::uint8_t, kScanWindowBytes> window{};
    for (std::uint64_t start = fromBytes; start < audioEndBytes; start += kScanStepBytes) {
        const std::size_t got = static_cast<std::size_t>(
            std::min<std::uint64_t>(kScanWindowBytes, audioEndBytes - start));
        if (!ReadAt(file, start, window.data(), got)) {
            return {SearchOutcome::ReadError, start};
        }
        for (std::size_t i = 0; i < kScanStepBytes && i + 4 <= got; ++i) {
            const FrameHeader w = ReadFrameHeader(window.data() + i);
            if (IsFrameHeader(w) && BitRateIndexOf(w) == bitRateIndex) {
                return {SearchOutcome::Found, start + i};
            }
        }
        if (got < kScanWindowBytes) {
            break;  // the last, short window
        }
    }
    return {SearchOutcome::EndOfAudio, audioEndBytes};
}

std::optional<std::uint64_t> SkipHeaderFrame(app::File& file, std::uint64_t frameOffsetBytes,
                                             std::uint64_t audioEndBytes, NextHeaderRule rule) {
    if (frameOffsetBytes >= audioEndBytes || audioEndBytes - frameOffsetBytes < 4) {
        return frameOffsetBytes;
    }
    std::array<std::uint8_t, kHeaderFrameProbeBytes> probe{};
    const std::size_t probeBytes = static_cast<std::size_t>(
        std::min<std::uint64_t>(probe.size(), audioEndBytes - frameOffsetBytes));
    if (!ReadAt(file, frameOffsetBytes, probe.data(), probeBytes)) {
        return std::nullopt;
    }
    const FrameHeader header = ReadFrameHeader(probe.data());
    if (!IsLayerIIIHeader(header) || BitRateIndexOf(header) == 0 ||
        !IsXingOrInfoFrame(probe.data(), probeBytes)) {
        return frameOffsetBytes;
    }
    if (const std::optional<std::uint32_t> length = LayerIIIFrameBytes(header)) {
        const std::uint64_t next = frameOffsetBytes + *length;
        if (next == audioEndBytes) {
            return next;  // a header frame and nothing after it
        }
        if (next < audioEndBytes && audioEndBytes - next >= 4) {
            std::array<std::uint8_t, 4> bytes{};
            if (!ReadAt(file, next, bytes.data(), bytes.size())) {
                return std::nullopt;
            }
            const FrameHeader w = ReadFrameHeader(bytes.data());
            const bool fits = rule == NextHeaderRule::AnyBitRate
                                  ? IsLayerIIIHeader(w)
                                  : IsFrameHeader(w) && BitRateIndexOf(w) == BitRateIndexOf(header);
            if (fits) {
                return next;
            }
        }
    }
    const HeaderSearch found =
        FindNextHeader(file, frameOffsetBytes + 4, audioEndBytes, BitRateIndexOf(header));
    switch (found.outcome) {
    case SearchOutcome::Found:
        return found.offsetBytes;
    case SearchOutcome::ReadError:
        return std::nullopt;
    case SearchOutcome::EndOfAudio:
        break;
    }
    return frameOffsetBytes;  // no audio frame after it: keep the frame rather than guess
}

}  // namespace coupilo::mp3
