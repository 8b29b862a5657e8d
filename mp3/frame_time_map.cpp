/*
 * Turns times into frame boundaries and back for a stream whose frames differ in length or
 * duration. FrameMapWalk::Of fills the map in one pass, after which it is only read. A query that
 * needs a boundary picks a group of frames by binary search in the index, then GroupBoundaries
 * walks that group's headers in the file again, so the file must still be the one that was mapped.
 * CutAt and CutAfter both reduce their request to a target in ticks and meet in NearestAfter.
 */
#include "mp3/frame_time_map.h"

#include <algorithm>
#include <limits>

#include "mp3/frame_walk.h"
#include "mp3/stream_report.h"

namespace coupilo::mp3 {

// 1152 samples at 44100 Hz give 1152 x 320 = 368640 ticks. The test on the rate also keeps the
// division from a zero divisor.
std::uint64_t FrameTicksOf(FrameHeader w) {
    const int rate = SamplingRateHzOf(w);
    if (rate <= 0 || VersionOf(w) == MpegVersion::Reserved) {
        return 0;
    }
    return static_cast<std::uint64_t>(SamplesPerFrameOf(w)) * kTicksPerSecond / static_cast<std::uint64_t>(rate);
}

namespace {

// Rounds to the nearest hundredth, a half upwards: 368640 ticks are 2.61 hundredths and give 3.
Hundredths HundredthsOf(std::uint64_t ticks) {
    return static_cast<Hundredths>((ticks + kTicksPerHundredth / 2) / kTicksPerHundredth);
}

// A time as ticks; a time below 0 counts as 0, one past any stream as the most.
std::uint64_t TicksOf(Hundredths time) {
    const auto t = static_cast<std::uint64_t>(std::max<Hundredths>(time, 0));
    // Tested by division beforehand, because the product itself would wrap round to a small time.
    if (t > std::numeric_limits<std::uint64_t>::max() / kTicksPerHundredth) {
        return std::numeric_limits<std::uint64_t>::max() / 2;
    }
    return t * kTicksPerHundredth;
}

}  // namespace

FrameMapWalk FrameMapWalk::Of(app::File& file, const AudioExtent& extent) {
    FrameMapWalk result;
    const FrameHeader stream = extent.audioHeader;
    std::unique_ptr<FrameTimeMap> map(new FrameTimeMap(extent, stream));
    const int firstIndex = BitRateIndexOf(stream);
    std::uint64_t ticks = 0;
    std::uint64_t nextExpected = extent.startBytes;
    FrameTimeMap& m = *map;
    const FrameWalkResult walked =
        WalkFrames(file, extent.startBytes, extent.searchEndBytes, extent.searchEndBytes, stream,
                   [&](const WalkedFrame& frame) {
                       // Entries are taken for frames 0, 64, 128 and so on, before this frame's
                       // duration is added, so an entry holds the time at which its frame starts.
                       if (m.m_frameCount % FrameTimeMap::kIndexStride == 0) {
                           m.m_index.push_back({frame.offsetBytes, ticks});
                       }
                       // A header found again after skipped bytes may be a chance match, so its
                       // bit rate is no evidence of a change.
                       if (frame.offsetBytes == nextExpected && BitRateIndexOf(frame.header) != firstIndex) {
                           result.bitRateChanges = true;
                       }
                       // Must come before the addition: IsAtOrBeyondEnd needs the start of the
                       // last frame, not its end.
                       m.m_lastFrameTicks = ticks;
                       ticks += FrameTicksOf(frame.header);
                       ++m.m_frameCount;
                       nextExpected = frame.offsetBytes + frame.lengthBytes;
                       m.m_framesEndBytes = nextExpected;
                   });
    // The map is left null here, so a half-filled one never reaches the caller.
    if (walked.readError) {
        result.readError = true;
        return result;
    }
    m.m_totalTicks = ticks;
    // No visit has set the end, so it is put at the start of the audio, where the single boundary
    // of an empty map then stands.
    if (m.m_frameCount == 0) {
        m.m_framesEndBytes = extent.startBytes;
    }
    result.map = std::move(map);
    return result;
}

std::size_t FrameTimeMap::GroupAtOffset(std::uint64_t offsetBytes) const {
    // Finds the first entry past the offset; the one before it opens the group. An offset before
    // the first entry, or an empty index, gives 0.
    const auto after = std::upper_bound(m_index.begin(), m_index.end(), offsetBytes,
                                        [](std::uint64_t o, const Entry& e) { return o < e.offsetBytes; });
    return after == m_index.begin() ? 0 : static_cast<std::size_t>(after - m_index.begin() - 1);
}

// With entries at 0, 23592960 and 47185920 ticks, a target of 30000000 falls in group 1.
std::size_t FrameTimeMap::GroupAtTicks(std::uint64_t ticks) const {
    const auto after = std::upper_bound(m_index.begin(), m_index.end(), ticks,
                                        [](std::uint64_t t, const Entry& e) { return t < e.ticks; });
    return after == m_index.begin() ? 0 : static_cast<std::size_t>(after - m_index.begin() - 1);
}

// Rebuilds the times by adding durations from the entry's stored ticks. Unless the index is empty,
// `entry` must be a valid position in it.
bool FrameTimeMap::GroupBoundaries(app::File& file, std::size_t entry, std::vector<Boundary>& out) const {
    out.clear();
    if (m_index.empty()) {
        out.push_back({m_framesEndBytes, 0, true});
        return true;
    }
    const Entry& first = m_index[entry];
    const bool lastGroup = entry + 1 == m_index.size();
    const std::uint64_t stop = lastGroup ? Extent().searchEndBytes : m_index[entry + 1].offsetBytes;
    std::uint64_t ticks = first.ticks;
    const FrameWalkResult walked =
        WalkFrames(file, first.offsetBytes, stop, Extent().searchEndBytes, m_stream, [&](const WalkedFrame& frame) {
            out.push_back({frame.offsetBytes, ticks, false});
            ticks += FrameTicksOf(frame.header);
        });
    if (walked.readError) {
        return false;
    }
    if (lastGroup) {
        out.push_back({m_framesEndBytes, m_totalTicks, true});
    } else {
        // The next group's first frame closes this one, so a target late in the group can be
        // compared with it without walking the next group.
        out.push_back({m_index[entry + 1].offsetBytes, m_index[entry + 1].ticks, false});
    }
    return true;
}

FrameBoundary FrameTimeMap::Outcome(const Boundary& b) const {
    if (b.end) {
        // The end is given as the extent's own end, which need not be where the last whole frame
        // stops.
        return {BoundaryOutcome::EndOfAudio, Extent().endBytes};
    }
    return {BoundaryOutcome::Found, b.offsetBytes};
}

// Chooses by time first, and falls back to a choice by offset when that boundary does not lie
// after `afterBytes`.
FrameBoundary FrameTimeMap::NearestAfter(app::File& file, std::uint64_t targetTicks,
                                         std::uint64_t afterBytes) const {
    std::vector<Boundary> group;
    if (!GroupBoundaries(file, GroupAtTicks(targetTicks), group)) {
        return {BoundaryOutcome::ReadError, 0};
    }
    // The boundaries ascend; the nearest is the last at or before the target
    // or the one after it.
    std::size_t pick = 0;
    while (pick + 1 < group.size() && group[pick + 1].ticks <= targetTicks) {
        ++pick;
    }
    // For boundaries at 368640 and 737280, a target of 552960 is 184320 from both and goes to the
    // later. A target past the last boundary has no successor and stays on it.
    if (pick + 1 < group.size() &&
        targetTicks - group[pick].ticks >= group[pick + 1].ticks - targetTicks) {
        ++pick;
    }
    if (group[pick].end || group[pick].offsetBytes > afterBytes) {
        return Outcome(group[pick]);
    }
    // Nearer than the track's own start: the first boundary after it, so no
    // track is empty.
    if (!GroupBoundaries(file, GroupAtOffset(afterBytes), group)) {
        return {BoundaryOutcome::ReadError, 0};
    }
    for (const Boundary& b : group) {
        if (b.end || b.offsetBytes > afterBytes) {
            return Outcome(b);
        }
    }
    return {BoundaryOutcome::EndOfAudio, Extent().endBytes};
}

bool FrameTimeMap::TicksAt(app::File& file, std::uint64_t offsetBytes, std::uint64_t& ticks) const {
    ticks = 0;
    if (m_index.empty() || offsetBytes <= m_index.front().offsetBytes) {
        return true;
    }
    if (offsetBytes >= m_framesEndBytes) {
        ticks = m_totalTicks;
        return true;
    }
    std::vector<Boundary> group;
    if (!GroupBoundaries(file, GroupAtOffset(offsetBytes), group)) {
        return false;
    }
    // An offset inside a frame gets the time at which that frame starts.
    for (const Boundary& b : group) {
        if (b.offsetBytes > offsetBytes) {
            break;
        }
        ticks = b.ticks;
    }
    return true;
}

FrameBoundary FrameTimeMap::CutAt(app::File& file, Hundredths time, std::uint64_t afterBytes) const {
    return NearestAfter(file, TicksOf(time), afterBytes);
}

FrameBoundary FrameTimeMap::CutAfter(app::File& file, std::uint64_t fromBytes, Hundredths length) const {
    std::uint64_t from = 0;
    if (!TicksAt(file, fromBytes, from)) {
        return {BoundaryOutcome::ReadError, 0};
    }
    const std::uint64_t span = TicksOf(length);
    // The sum is held at the maximum, since a wrapped one would put the cut near the start.
    const std::uint64_t target = span > std::numeric_limits<std::uint64_t>::max() - from
                                     ? std::numeric_limits<std::uint64_t>::max()
                                     : from + span;
    return NearestAfter(file, target, fromBytes);
}

Hundredths FrameTimeMap::TimeAt(app::File& file, std::uint64_t offsetBytes) const {
    std::uint64_t ticks = 0;
    // A read error gives 0, the same value as the start of the stream.
    if (!TicksAt(file, offsetBytes, ticks)) {
        return 0;
    }
    return HundredthsOf(ticks);
}

Hundredths FrameTimeMap::Duration() const { return HundredthsOf(m_totalTicks); }

bool FrameTimeMap::IsAtOrBeyondEnd(Hundredths time) const {
    if (time < 0) {
        return false;
    }
    if (m_frameCount == 0) {
        return true;
    }
    // Nearer the end than the last frame's start (a tie on the end), as CutAt
    // chooses.
    const std::uint64_t target = TicksOf(time);
    // Needs no file, as both times are stored. With a last frame from 3686400 to 4055040 ticks, 27
    // hundredths (3810240) is nearer its start and gives false, 28 (3951360) is nearer the end and
    // gives true.
    return target >= m_totalTicks ||
           (target >= m_lastFrameTicks && target - m_lastFrameTicks >= m_totalTicks - target);
}

}  // namespace coupilo::mp3
