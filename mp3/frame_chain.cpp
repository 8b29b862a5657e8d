/*
 * Confirms that a header starts a stream by stepping from it to the headers that should follow.
 * The core CheckFrameChain gets its words through a callback, so its rules need no file; the
 * overload taking a file supplies a callback that seeks and reads four bytes. A header with a bit
 * rate is stepped by FrameBytesOf, while one with index 0 goes to CheckFreeFormat, which has to
 * find the length by trial. Nothing is kept between calls except the file's moved position.
 */
#include "mp3/frame_chain.h"

#include <algorithm>
#include <array>

namespace coupilo::mp3 {
namespace {

constexpr int kLayerBitsIII = 1;
constexpr int kLayerBitsII = 2;
constexpr int kLayerBitsI = 3;
// A free-format frame has no length to step by; its successor is looked for
// this far on (free format at 320 kbps and 8 kHz is still shorter).
constexpr std::uint64_t kFreeFormatReachBytes = 8 * 1024;

// The Layer I and II rates, which the Layer III tables do not give.
constexpr std::array<int, 15> kMpeg1LayerI = {0,   32,  64,  96,  128, 160, 192, 224,
                                              256, 288, 320, 352, 384, 416, 448};
constexpr std::array<int, 15> kMpeg1LayerII = {0,   32,  48,  56,  64,  80,  96, 112,
                                               128, 160, 192, 224, 256, 320, 384};
// Serves MPEG-2.5 too, since FrameBytesOf only asks whether the version is MPEG-1.
constexpr std::array<int, 15> kMpeg2LayerI = {0,   32,  48,  56,  64,  80,  96, 112,
                                              128, 144, 160, 176, 192, 224, 256};

// Version, layer and sampling-rate index: what stays the same from frame to
// frame of one stream.
bool SameFormat(FrameHeader a, FrameHeader b) {
    // Bits 31-17 and 11-10. The CRC bit, bit rate, padding and channel mode are left out, so
    // 0xFFFB9064 and 0xFFFBE264 count as one format.
    constexpr FrameHeader kFormatBits = 0xFFFE'0C00;
    return (a & kFormatBits) == (b & kFormatBits);
}

// Where a tag stands after the audio: the chain may end there.
bool IsTagWord(FrameHeader word) {
    constexpr FrameHeader kApe = 0x41504554;     // "APET"
    constexpr FrameHeader kLyrics = 0x4C595249;  // "LYRI"
    // "TAG" and "ID3" are three letters long; the byte after them varies, so it is shifted off
    // before comparing.
    const FrameHeader three = word >> 8;
    return three == 0x544147 /* "TAG" */ || three == 0x494433 /* "ID3" */ || word == kApe ||
           word == kLyrics;
}

// Takes each later free-format header in reach as the second frame, its distance as the frame
// length, and tests whether further headers keep that distance. A false match inside the frame's
// data costs one trial: the search goes on from the next byte.
ChainCheck CheckFreeFormat(FrameHeader w, std::uint64_t offset, std::uint64_t audioEnd,
                           const HeaderWordAt& wordAt) {
    bool failed = false;
    const auto isFreeHeaderAt = [&](std::uint64_t at) {
        if (at + 4 > audioEnd) {
            return false;
        }
        const std::optional<FrameHeader> next = wordAt(at);
        if (!next) {
            // The lambda can only answer yes or no, so a read error travels in this flag, which
            // also ends the outer loop.
            failed = true;
            return false;
        }
        return IsFrameHeader(*next) && SameFormat(w, *next) && BitRateIndexOf(*next) == 0;
    };
    const std::uint64_t reach = std::min(audioEnd, offset + kFreeFormatReachBytes);
    for (std::uint64_t next = offset + 4; next + 4 <= reach && !failed; ++next) {
        if (!isFreeHeaderAt(next)) {
            continue;
        }
        // With the first header at 1000 and the next at 1417 the length is 417, so the following
        // ones are looked for at 1834 and 2251, each allowed one byte later for padding.
        const std::uint64_t length = next - offset;
        std::uint64_t at = next;
        // Counts the headers found after the first, so three of them complete a chain of four.
        int confirmed = 1;
        for (; confirmed < kChainFrames - 1; ++confirmed) {
            if (at + length == audioEnd) {
                return ChainCheck::Chained;
            }
            if (isFreeHeaderAt(at + length)) {
                at += length;
            } else if (isFreeHeaderAt(at + length + 1)) {
                at += length + 1;
            } else {
                break;
            }
        }
        if (confirmed == kChainFrames - 1) {
            return ChainCheck::Chained;
        }
    }
    return failed ? ChainCheck::ReadError : ChainCheck::Broken;
}

}  // namespace

std::optional<std::uint32_t> FrameBytesOf(FrameHeader w) {
    if (!IsFrameHeader(w) || BitRateIndexOf(w) == 0) {
        return std::nullopt;
    }
    const int layer = LayerBitsOf(w);
    if (layer == kLayerBitsIII) {
        return LayerIIIFrameBytes(w);
    }
    const auto rateHz = static_cast<std::uint32_t>(SamplingRateHzOf(w));
    const bool mpeg1 = VersionOf(w) == MpegVersion::Mpeg1;
    const std::size_t index = static_cast<std::size_t>(BitRateIndexOf(w));
    // Guards the division and the table lookups below.
    if (rateHz == 0 || index >= kMpeg1LayerI.size()) {
        return std::nullopt;
    }
    const std::uint32_t padded = (w >> 9) & 1;
    if (layer == kLayerBitsI) {
        const auto kbps = static_cast<std::uint32_t>(mpeg1 ? kMpeg1LayerI[index] : kMpeg2LayerI[index]);
        return (12000 * kbps / rateHz + padded) * 4;
    }
    if (layer == kLayerBitsII) {
        // MPEG-2 and 2.5 Layer II share the Layer III table.
        const auto kbps = static_cast<std::uint32_t>(mpeg1 ? kMpeg1LayerII[index] : BitRateKbpsOf(w));
        // The factor is the same for every version, unlike Layer III, where MPEG-2 halves it: 160
        // kbps at 22050 Hz gives 1044 bytes.
        return 144000 * kbps / rateHz + padded;
    }
    return std::nullopt;
}

ChainCheck CheckFrameChain(FrameHeader w, std::uint64_t offsetBytes, std::uint64_t audioEndBytes,
                           const HeaderWordAt& wordAt) {
    // The order matters: the unsigned subtraction would wrap if the offset lay past the end.
    if (!IsFrameHeader(w) || offsetBytes >= audioEndBytes || audioEndBytes - offsetBytes < 4) {
        return ChainCheck::Broken;
    }
    if (BitRateIndexOf(w) == 0) {
        return CheckFreeFormat(w, offsetBytes, audioEndBytes, wordAt);
    }
    FrameHeader header = w;
    std::uint64_t at = offsetBytes;
    for (int headers = 1; headers < kChainFrames; ++headers) {
        const std::optional<std::uint32_t> length = FrameBytesOf(header);
        if (!length) {
            return ChainCheck::Broken;
        }
        // A frame running past the end leaves this position beyond it, where the callback gives 0
        // and the chain is broken.
        at += *length;
        if (at == audioEndBytes) {
            return ChainCheck::Chained;
        }
        const std::optional<FrameHeader> next = wordAt(at);
        if (!next) {
            return ChainCheck::ReadError;
        }
        if (IsTagWord(*next)) {
            return ChainCheck::Chained;
        }
        if (!IsFrameHeader(*next) || !SameFormat(w, *next)) {
            return ChainCheck::Broken;
        }
        // The next step uses this header's own bit rate and padding, so a stream of changing bit
        // rate still chains.
        header = *next;
    }
    return ChainCheck::Chained;
}

ChainCheck CheckFrameChain(app::File& file, FrameHeader w, std::uint64_t offsetBytes,
                           std::uint64_t audioEndBytes) {
    const HeaderWordAt wordAt = [&](std::uint64_t at) -> std::optional<FrameHeader> {
        if (at >= audioEndBytes || audioEndBytes - at < 4) {
            return FrameHeader{0};
        }
        std::array<std::uint8_t, 4> bytes{};
        if (!file.Seek(at)) {
            return std::nullopt;
        }
        const std::optional<std::size_t> got = file.Read(bytes.data(), bytes.size());
        // The position was checked to have four bytes before the audio end, so a short read is an
        // error and not the end.
        if (!got || *got != bytes.size()) {
            return std::nullopt;
        }
        return ReadFrameHeader(bytes.data());
    };
    return CheckFrameChain(w, offsetBytes, audioEndBytes, wordAt);
}

}  // namespace coupilo::mp3
