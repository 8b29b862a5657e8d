#pragma once
// The Layer III side information that follows a frame's header (and its CRC):
//   MPEG-1:       main_data_begin 9 bits, then 32 bytes in all (17 mono)
//   MPEG-2, 2.5:  main_data_begin 8 bits, then 17 bytes in all (9 mono)
// main_data_begin counts the bytes before this frame's own main-data area at which
// its main data starts: the bit reservoir, made of the main-data areas (the bytes
// after the side information) of the frames before it, headers left out.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "mp3/frame_header.h"

namespace coupilo::mp3 {

// Where the side information starts in the frame: 4, or 6 when a CRC follows.
std::size_t SideInfoOffset(FrameHeader w);
// Length of the side information in bytes.
std::size_t SideInfoBytes(FrameHeader w);
// Where the main-data area starts in the frame: SideInfoOffset + SideInfoBytes.
std::size_t MainDataOffset(FrameHeader w);

// Audio samples a frame gives per channel: 1152 for MPEG-1, 576 for MPEG-2 and 2.5;
// in granules of 576: 2 and 1.
int SamplesPerFrame(FrameHeader w);
int GranulesPerFrame(FrameHeader w);
bool IsMono(FrameHeader w);

// main_data_begin of the frame whose first `available` bytes are at `frame`;
// empty when the frame is not a Layer III header or too short to hold the field.
std::optional<std::uint32_t> MainDataBegin(const std::uint8_t* frame, std::size_t available);
// The same for a frame whose header `w`, read from `frame`, is known to be a
// Layer III header: empty only when the frame is too short.
std::optional<std::uint32_t> MainDataBeginOfLayerIII(FrameHeader w, const std::uint8_t* frame,
                                                     std::size_t available);

// The largest main_data_begin the field can hold: 511 for MPEG-1, 255 otherwise.
std::uint32_t MaxMainDataBegin(FrameHeader w);

}  // namespace coupilo::mp3
