#pragma once
// A walk over the frames of a stream, from one frame to the next by their
// lengths, reading the file in large windows. Bytes that are no frame of the
// stream (junk, a damaged frame) are stepped over to the next frame.
#include <cstdint>
#include <functional>

#include "app/file.h"
#include "mp3/frame_header.h"

namespace coupilo::mp3 {

struct WalkedFrame {
    std::uint64_t offsetBytes = 0;  // of its header in the file
    FrameHeader header = 0;
    std::uint32_t lengthBytes = 0;
    std::uint32_t mainDataBegin = 0;
};

struct FrameWalkResult {
    bool readError = false;
    std::uint64_t frameCount = 0;
    // Where the walk stopped: the first frame at or after `stopAtBytes`, or
    // `endBytes` when no frame came before it.
    std::uint64_t stoppedAtBytes = 0;
};

// True when `w` is a frame of the stream of `stream`: a Layer III header of the
// same version and sampling rate, with a bit rate (not free format).
bool IsFrameOfStream(FrameHeader w, FrameHeader stream);

// Walks the frames of `file` that start at or after `fromBytes` and before
// `stopAtBytes`, and that end at or before `endBytes`, calling `visit` for each in
// order. `fromBytes` should be a frame of the stream; when it is not, the walk
// starts at the next one. A frame that would run past `endBytes` ends the walk.
FrameWalkResult WalkFrames(app::File& file, std::uint64_t fromBytes, std::uint64_t stopAtBytes,
                           std::uint64_t endBytes, FrameHeader stream,
                           const std::function<void(const WalkedFrame&)>& visit);

}  // namespace coupilo::mp3
