/*
 * Decodes the fields of an MPEG audio frame header and derives from them a Layer III frame's
 * length and the places where an Info frame's marker may stand. The callers' bytes become one word
 * first, and the other functions take that word by value, without any state. The field readers do
 * not validate: IsFrameHeader does, and the length and Info frame tests call it before they rely
 * on a field.
 */
#include "mp3/frame_header.h"

#include <cstring>

namespace coupilo::mp3 {
namespace {

constexpr std::uint32_t kSyncBits = 0x7FF;
constexpr int kBitRateIndexFree = 0;
constexpr int kBitRateIndexBad = 15;
constexpr int kSamplingIndexReserved = 3;
constexpr int kLayerBitsIII = 1;
constexpr int kLayerBitsReserved = 0;
constexpr int kEmphasisReserved = 2;
constexpr int kChannelModeMono = 3;

// Sampling rates of MPEG-1 by index 0 to 2; MPEG-2 halves them, MPEG-2.5 quarters.
constexpr int kMpeg1SamplingRateHz[3] = {44100, 48000, 32000};

bool IsPadded(FrameHeader w) { return ((w >> 9) & 1) != 0; }
bool HasCrc(FrameHeader w) { return ((w >> 16) & 1) == 0; }  // protection bit 0: a CRC follows

bool HasMarkerAt(const std::uint8_t* frame, std::size_t available, std::size_t at,
                 const char* marker) {
    // A marker that the available bytes cut short counts as absent, so nothing past them is read.
    // The four letters are compared without a terminating zero.
    return at + 4 <= available && std::memcmp(frame + at, marker, 4) == 0;
}

}  // namespace

FrameHeader ReadFrameHeader(const std::uint8_t* bytes) {
    // Each byte is widened before its shift; a plain byte would become a signed int, and FF
    // shifted by 24 would reach its sign bit. FF FB 90 64 gives 0xFFFB9064.
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

bool IsFrameHeader(FrameHeader w) {
    // Free format (index 0) and all three layers pass, so a caller that needs a frame length has
    // to test for more.
    return ((w >> 21) & kSyncBits) == kSyncBits && BitRateIndexOf(w) != kBitRateIndexBad &&
           SamplingIndexOf(w) != kSamplingIndexReserved && VersionOf(w) != MpegVersion::Reserved &&
           LayerBitsOf(w) != kLayerBitsReserved && static_cast<int>(w & 3) != kEmphasisReserved;
}

MpegVersion VersionOf(FrameHeader w) { return static_cast<MpegVersion>((w >> 19) & 3); }
int LayerBitsOf(FrameHeader w) { return static_cast<int>((w >> 17) & 3); }
int BitRateIndexOf(FrameHeader w) { return static_cast<int>((w >> 12) & 15); }
int SamplingIndexOf(FrameHeader w) { return static_cast<int>((w >> 10) & 3); }
int ChannelModeOf(FrameHeader w) { return static_cast<int>((w >> 6) & 3); }

int BitRateKbpsOf(FrameHeader w) {
    const int index = BitRateIndexOf(w);
    if (index == kBitRateIndexBad) {
        return 0;  // not a header; never indexes past the tables
    }
    const auto& table = VersionOf(w) == MpegVersion::Mpeg1 ? kMpeg1BitRateKbps : kMpeg2BitRateKbps;
    return table[static_cast<std::size_t>(index)];
}

int SamplingRateHzOf(FrameHeader w) {
    const int index = SamplingIndexOf(w);
    // Tested before the lookup, since the table has only three entries.
    if (index == kSamplingIndexReserved) {
        return 0;
    }
    const int rate = kMpeg1SamplingRateHz[index];
    switch (VersionOf(w)) {
        case MpegVersion::Mpeg1: return rate;
        case MpegVersion::Mpeg2: return rate / 2;
        case MpegVersion::Mpeg25: return rate / 4;
        case MpegVersion::Reserved: break;
    }
    return 0;
}

std::optional<std::uint32_t> LayerIIIFrameBytes(FrameHeader w) {
    if (!IsFrameHeader(w) || LayerBitsOf(w) != kLayerBitsIII || BitRateIndexOf(w) == kBitRateIndexFree) {
        return std::nullopt;
    }
    const std::uint32_t kbps = static_cast<std::uint32_t>(BitRateKbpsOf(w));
    const std::uint32_t rateHz = static_cast<std::uint32_t>(SamplingRateHzOf(w));
    // 1152 samples a frame for MPEG-1 (1152 / 8 x 1000 = 144000), 576 for the others.
    const std::uint32_t factor = VersionOf(w) == MpegVersion::Mpeg1 ? 144000u : 72000u;
    // IsFrameHeader has ruled out the reserved version and rate, so the divisor is not 0. The
    // division drops the fraction: 128 kbps at 44100 Hz gives 144000 x 128 / 44100 = 417 bytes, or
    // 418 with padding. The largest product, 144000 x 320, fits in 32 bits.
    return factor * kbps / rateHz + (IsPadded(w) ? 1u : 0u);
}

std::size_t XingOffsetIn(FrameHeader w) {
    const bool mono = ChannelModeOf(w) == kChannelModeMono;
    std::size_t sideInfoBytes;
    if (VersionOf(w) == MpegVersion::Mpeg1) {
        sideInfoBytes = mono ? 17 : 32;
    } else {
        sideInfoBytes = mono ? 9 : 17;
    }
    // MPEG-1 stereo gives 4 + 32 = 36, or 38 with a CRC; MPEG-2 mono without one gives 13.
    return 4 + (HasCrc(w) ? 2 : 0) + sideInfoBytes;
}

bool IsInfoFrame(const std::uint8_t* frame, std::size_t available) {
    if (available < 4) {
        return false;
    }
    const FrameHeader w = ReadFrameHeader(frame);
    if (!IsFrameHeader(w) || LayerBitsOf(w) != kLayerBitsIII) {
        return false;
    }
    const std::size_t at = XingOffsetIn(w);
    for (const char* marker : {"Xing", "Info"}) {
        // With a CRC both places are tried, 38 and 36 for MPEG-1 stereo. The offset is then at
        // least 15, so taking 2 away cannot wrap around.
        if (HasMarkerAt(frame, available, at, marker) ||
            (HasCrc(w) && HasMarkerAt(frame, available, at - 2, marker))) {
            return true;
        }
    }
    // This place does not move with the channel mode or CRC. In MPEG-1 stereo without a CRC it is
    // also the Xing place, and only the letters tell them apart.
    return HasMarkerAt(frame, available, kVbriOffsetBytes, "VBRI");
}

}  // namespace coupilo::mp3
