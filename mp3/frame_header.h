#pragma once
// A frame header is four file bytes read as one big-endian word:
//   31-21 sync (all ones)  20-19 version (00 2.5, 01 reserved, 10 2, 11 1)
//   18-17 layer (01 III, 10 II, 11 I, 00 reserved)  16 protection (0: CRC follows)
//   15-12 bit-rate index  11-10 sampling-rate index  9 padding  8 private
//   7-6 channel mode (11 mono)  5-4 mode extension  3 copyright  2 original
//   1-0 emphasis (10 reserved)
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace coupilo::mp3 {

using FrameHeader = std::uint32_t;

// The big-endian word of the four bytes at `bytes`.
FrameHeader ReadFrameHeader(const std::uint8_t* bytes);

// The six conditions: sync, bit-rate index not 15, sampling-rate index not 3,
// version not 01, layer not 00, emphasis not 10. Nothing else is tested.
bool IsFrameHeader(FrameHeader w);

enum class MpegVersion { Mpeg25 = 0, Reserved = 1, Mpeg2 = 2, Mpeg1 = 3 };
MpegVersion VersionOf(FrameHeader w);
int LayerBitsOf(FrameHeader w);    // 1 Layer III, 2 Layer II, 3 Layer I, 0 reserved
int BitRateIndexOf(FrameHeader w);  // 0 to 15
int SamplingIndexOf(FrameHeader w); // 0 to 3 (3 reserved)
int ChannelModeOf(FrameHeader w);   // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono

// Layer III bit rates in kbps by bit-rate index 0 to 14; index 0 is free format.
inline constexpr std::array<int, 15> kMpeg1BitRateKbps = {0,   32,  40,  48,  56,  64,  80, 96,
                                                          112, 128, 160, 192, 224, 256, 320};
inline constexpr std::array<int, 15> kMpeg2BitRateKbps = {0,  8,  16, 24,  32,  40,  48, 56,
                                                          64, 80, 96, 112, 128, 144, 160};

// The kbps of a header from the table of its version (MPEG-2 and 2.5 share one);
// 0 for free format. The header must pass IsFrameHeader.
int BitRateKbpsOf(FrameHeader w);

// Sampling rate in Hz (MPEG-1 44100/48000/32000, MPEG-2 half, MPEG-2.5 quarter),
// or 0 for the reserved index.
int SamplingRateHzOf(FrameHeader w);

// Length in bytes of a Layer III frame with this header, padding included:
// 144000 x kbps / rate (+1) for MPEG-1, 72000 x kbps / rate (+1) for MPEG-2 and
// 2.5. Empty for free format, a reserved field, or a header of another layer.
std::optional<std::uint32_t> LayerIIIFrameBytes(FrameHeader w);

// Where a Xing or Info header would start inside a Layer III frame, counted from
// the frame's first byte: 4 + the side information (MPEG-1: 32 stereo, 17 mono;
// MPEG-2 and 2.5: 17 stereo, 9 mono) + 2 when a CRC follows the header.
std::size_t XingOffsetIn(FrameHeader w);

// Where Fraunhofer's "VBRI" header starts: always 32 bytes after the frame header.
inline constexpr std::size_t kVbriOffsetBytes = 36;

// The most bytes from a frame's first byte that IsInfoFrame looks at.
inline constexpr std::size_t kInfoFrameProbeBytes = 42;

// True when the Layer III frame whose first `available` bytes are at `frame` is
// an Info frame, one that holds no audio but facts of the whole stream: "Xing"
// or "Info" at XingOffsetIn of its header, or, in a CRC-protected frame, 2 bytes
// before it (where lame -p writes it), or "VBRI" at kVbriOffsetBytes.
bool IsInfoFrame(const std::uint8_t* frame, std::size_t available);

}  // namespace coupilo::mp3
