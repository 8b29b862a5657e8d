#pragma once
// Which bytes a gapless track is made of, and the delay and padding its Info
// frame carries, so that a decoder that honours them outputs exactly the
// source's samples for the track's span.
//
// A track that begins in the middle of the stream begins, for the decoder, with
// no bit reservoir and no history: its first frame's main data lies partly in
// the frames before it, and each granule's output overlaps the one before.
// So it carries, before its first frame:
//   - the frames of the two granules before it (one MPEG-1 frame, two MPEG-2
//     frames), copied from the source, whose output the delay drops;
//   - before those, silent frames of our own, the last of which holds the bytes
//     of the reservoir that the copied frames reach back to. A silent frame
//     decodes on its own, with no reservoir, so every decoder starts cleanly.
// The silent frames also keep the count of granules before the cut at the
// parity that the source has there (modulo 4 for mono): decoders that filter in
// place then round every sample as they did in the source.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "mp3/frame_header.h"
#include "mp3/frame_walk.h"

namespace coupilo::split {

// What decoders drop from the source: its LAME tag's delay and padding when they
// honour the tag, else nothing.
// The padding counts only when the tag also gives the frame count, as the end
// is found from it.
struct SourceGaps {
    bool tagged = false;
    int delaySamples = 0;
    int paddingSamples = 0;
    std::optional<std::uint64_t> frameCount;  // audio frames, by the tag
};

struct GaplessStream {
    mp3::FrameHeader header = 0;  // an audio frame of the source
    SourceGaps gaps;
};

// The frames of one track, by index in the source's stream of audio frames.
struct TrackFrames {
    std::uint64_t firstFrame = 0;  // the track's own first frame
    std::uint64_t endFrame = 0;    // one past its last
    // The frames right before firstFrame, oldest first (as many as are kept),
    // and the first frames of the track; for the reservoir and the warm-up.
    std::span<const mp3::WalkedFrame> before;
    std::span<const mp3::WalkedFrame> leading;
    std::uint64_t startBytes = 0;  // where the track's own bytes begin
};

struct ByteRange {
    std::uint64_t fromBytes = 0;
    std::uint64_t toBytes = 0;  // exclusive
};

struct GaplessTrackPlan {
    int carrierFrames = 0;  // silent frames of our own at the start
    // Source bytes that the last silent frame holds, in order: the end of the
    // main data before the first copied frame. Empty when nothing reaches back.
    std::vector<ByteRange> reservoir;
    std::uint64_t reservoirBytes = 0;
    int warmupFrames = 0;           // frames before the cut copied for the decoder
    std::uint64_t copyFromBytes = 0;  // the first copied frame
    std::uint32_t frameCount = 0;   // every frame after the Info frame
    int delaySamples = 0;
    int paddingSamples = 0;
    // False when the delay or padding needed lies outside the 12-bit fields (a
    // damaged source); they are then clamped.
    bool exact = true;
};

// Frames the planner looks at on either side of a cut: enough for the deepest
// reservoir at the lowest bit rate.
inline constexpr std::size_t kPlanContextFrames = 24;

GaplessTrackPlan PlanGaplessTrack(const GaplessStream& stream, const TrackFrames& track);

}  // namespace coupilo::split
