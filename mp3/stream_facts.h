#pragma once
// The facts of one stream that its cuts and searches go by: the bit rate, and the
// format every header of the stream shares.
#include <cstdint>

#include "mp3/frame_header.h"

namespace coupilo::mp3 {

// The facts of a stream. Everything but the offset is read from the first audio
// frame: when the first header is an Info frame (which an encoder may write at
// another bit rate than the audio's), from the frame after it.
struct StreamFacts {
    int bitRateKbps = 0;
    int bitRateIndex = 0;
    std::uint64_t firstFrameOffset = 0;  // of the first header, an Info frame included
    MpegVersion version = MpegVersion::Mpeg1;
    int layerBits = 1;          // as LayerBitsOf: 1 is Layer III
    int samplingRateIndex = 0;  // 0 to 2
    int channelMode = 0;        // as ChannelModeOf; not compared between frames

    friend bool operator==(const StreamFacts&, const StreamFacts&) = default;
};

// The facts that the header `audio` gives, with the first header at `firstFrameOffset`.
StreamFacts FactsOfHeader(FrameHeader audio, std::uint64_t firstFrameOffset);

}  // namespace coupilo::mp3
