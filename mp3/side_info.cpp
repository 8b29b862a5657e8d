/*
 * Works out from a frame's header word where its side information and main data lie, and reads
 * main_data_begin from the frame's bytes; MainDataBegin checks the header first, while
 * MainDataBeginOfLayerIII leaves that to its caller.
 */
#include "mp3/side_info.h"

namespace coupilo::mp3 {
namespace {

constexpr int kChannelModeMono = 3;
constexpr int kLayerBitsIII = 1;

// The protection bit is inverted: 0 means a two-byte CRC follows the header.
bool HasCrc(FrameHeader w) { return ((w >> 16) & 1) == 0; }
bool IsMpeg1(FrameHeader w) { return VersionOf(w) == MpegVersion::Mpeg1; }

}  // namespace

std::size_t SideInfoOffset(FrameHeader w) { return HasCrc(w) ? 6 : 4; }

std::size_t SideInfoBytes(FrameHeader w) {
    if (IsMpeg1(w)) {
        return IsMono(w) ? 17 : 32;
    }
    return IsMono(w) ? 9 : 17;
}

std::size_t MainDataOffset(FrameHeader w) { return SideInfoOffset(w) + SideInfoBytes(w); }

int SamplesPerFrame(FrameHeader w) { return IsMpeg1(w) ? 1152 : 576; }
int GranulesPerFrame(FrameHeader w) { return IsMpeg1(w) ? 2 : 1; }
bool IsMono(FrameHeader w) { return static_cast<int>((w >> 6) & 3) == kChannelModeMono; }

std::optional<std::uint32_t> MainDataBegin(const std::uint8_t* frame, std::size_t available) {
    if (available < 4) {
        return std::nullopt;
    }
    const FrameHeader w = ReadFrameHeader(frame);
    if (!IsFrameHeader(w) || LayerBitsOf(w) != kLayerBitsIII) {
        return std::nullopt;
    }
    return MainDataBeginOfLayerIII(w, frame, available);
}

std::optional<std::uint32_t> MainDataBeginOfLayerIII(FrameHeader w, const std::uint8_t* frame,
                                                     std::size_t available) {
    const std::size_t at = SideInfoOffset(w);
    // Both bytes are read whatever the version, so the frame needs 6 bytes, or 8 with a CRC.
    if (available < at + 2) {
        return std::nullopt;
    }
    const std::uint32_t first16 = (std::uint32_t{frame[at]} << 8) | frame[at + 1];
    // The field is the top 9 or 8 bits: bytes 80 80 give 257 for MPEG-1, 128 otherwise.
    return IsMpeg1(w) ? first16 >> 7 : first16 >> 8;
}

std::uint32_t MaxMainDataBegin(FrameHeader w) { return IsMpeg1(w) ? 511 : 255; }

}  // namespace coupilo::mp3
