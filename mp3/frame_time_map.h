#pragma once
// The time map of a stream whose bit rate changes: a frame's bytes say nothing
// of its time, so the frames are walked once at intake (headers only) and each
// one's duration is its own samples over its own sampling rate. The map keeps
// one entry every kIndexStride frames; a question walks from the entry before
// it, at most kIndexStride frames. An encoder's Xing or VBRI header plays no
// part: the frames are the truth.
#include <cstdint>
#include <memory>
#include <vector>

#include "mp3/time_map.h"

namespace coupilo::mp3 {

// Durations in ticks of 1/14112000 s: every sampling rate divides it, so a
// frame's duration is a whole number of ticks and their sum is exact.
inline constexpr std::uint64_t kTicksPerSecond = 14'112'000;
inline constexpr std::uint64_t kTicksPerHundredth = kTicksPerSecond / 100;

// The duration of a Layer III frame of this header in ticks (its samples,
// SamplesPerFrameOf, over its sampling rate); 0 for a reserved field.
std::uint64_t FrameTicksOf(FrameHeader w);

class FrameTimeMap final : public TimeMap {
public:
    static constexpr std::uint64_t kIndexStride = 64;

    // A cut lands on the frame boundary nearest its time (a tie on the later
    // one), after the byte it must follow; the boundary after the last whole
    // frame is the end of the audio.
    FrameBoundary CutAt(app::File& file, Hundredths time, std::uint64_t afterBytes) const override;
    FrameBoundary CutAfter(app::File& file, std::uint64_t fromBytes, Hundredths length) const override;
    // The time of the last frame boundary at or before `offsetBytes`.
    Hundredths TimeAt(app::File& file, std::uint64_t offsetBytes) const override;
    Hundredths Duration() const override;
    bool IsAtOrBeyondEnd(Hundredths time) const override;

    std::uint64_t FrameCount() const { return m_frameCount; }
    std::uint64_t DurationTicks() const { return m_totalTicks; }
    // Just after the last whole frame.
    std::uint64_t FramesEndBytes() const { return m_framesEndBytes; }

private:
    friend struct FrameMapWalk;
    struct Entry {
        std::uint64_t offsetBytes = 0;  // of frame k x kIndexStride
        std::uint64_t ticks = 0;        // before it
    };
    struct Boundary {
        std::uint64_t offsetBytes = 0;
        std::uint64_t ticks = 0;
        bool end = false;  // after the last whole frame
    };

    FrameTimeMap(const AudioExtent& extent, FrameHeader stream) : TimeMap(extent), m_stream(stream) {}

    // The boundaries of the frames of group `entry`, and the one that closes
    // it (the next group's first, or the end). Empty on a read error.
    bool GroupBoundaries(app::File& file, std::size_t entry, std::vector<Boundary>& out) const;
    // The group whose first frame is the last at or before `offsetBytes`.
    std::size_t GroupAtOffset(std::uint64_t offsetBytes) const;
    std::size_t GroupAtTicks(std::uint64_t ticks) const;
    FrameBoundary NearestAfter(app::File& file, std::uint64_t targetTicks, std::uint64_t afterBytes) const;
    // Empty on a read error.
    bool TicksAt(app::File& file, std::uint64_t offsetBytes, std::uint64_t& ticks) const;
    FrameBoundary Outcome(const Boundary& b) const;

    FrameHeader m_stream;
    std::vector<Entry> m_index;
    std::uint64_t m_frameCount = 0;
    std::uint64_t m_totalTicks = 0;
    std::uint64_t m_lastFrameTicks = 0;  // before the last frame
    std::uint64_t m_framesEndBytes = 0;  // after the last whole frame
};

// One walk over the whole audio of a stream: its frame map, and whether the
// bit rate changes anywhere in it.
struct FrameMapWalk {
    bool readError = false;
    // A frame reached from the one before it (not found again after bytes that
    // were no frame) has another bit-rate index than the first frame.
    bool bitRateChanges = false;
    std::unique_ptr<FrameTimeMap> map;  // unless readError

    // Walks the frames of `extent.audioHeader`'s format (FrameWalk) from
    // startBytes up to searchEndBytes; a last frame cut short there is no frame.
    static FrameMapWalk Of(app::File& file, const AudioExtent& extent);
};

}  // namespace coupilo::mp3
