#include "split/track_plan.h"

#include <cassert>

namespace coupilo::split {
namespace {

struct TrackEnd {
    bool readError = false;
    bool lastTrack = false;
    std::uint64_t endBytes = 0;
    bool cutNotFound = false;  // a listed cut found no frame of the stream
};

TrackEnd FindTrackEnd(app::File& source, const mp3::TimeMap& map, const TrackPlanInputs& in,
                      std::uint64_t trackStart, std::size_t n) {
    const TrackEnd toAudioEnd{false, true, map.Extent().endBytes};
    // The track's span in positions: 0 or -1 (a line repeated, or one
    // hundredth back) gives a track that runs to the audio end.
    std::int64_t span = 0;
    mp3::FrameBoundary cut;
    if (in.equalSegments) {
        span = in.positions[1];
        if (span == 0 || span == -1) {
            return toAudioEnd;
        }
        cut = map.CutAfter(source, trackStart, span);
    } else if (n + 1 < in.positions.size()) {
        span = std::int64_t{in.positions[n + 1]} - in.positions[n];
        if (span == 0 || span == -1) {
            return toAudioEnd;
        }
        cut = map.CutAt(source, in.positions[n + 1], trackStart);
    } else {
        return toAudioEnd;
    }
    switch (cut.outcome) {
    case mp3::BoundaryOutcome::Found:
        return {false, false, cut.offsetBytes};
    case mp3::BoundaryOutcome::EndOfAudio: {
        TrackEnd end = toAudioEnd;
        end.cutNotFound = !in.equalSegments;
        return end;
    }
    case mp3::BoundaryOutcome::ReadError:
        break;
    }
    return {true, false, 0};
}

}  // namespace

TrackPlan PlanTracks(app::File& source, const mp3::TimeMap& map, const TrackPlanInputs& in) {
    assert(!in.positions.empty() && (!in.equalSegments || in.positions.size() >= 2));
    TrackPlan plan;
    std::uint64_t trackStart = map.Extent().startBytes;
    for (std::size_t n = 0;; ++n) {
        const TrackEnd end = FindTrackEnd(source, map, in, trackStart, n);
        if (end.readError) {
            plan.status = TrackPlanStatus::ReadError;
            plan.tracks.clear();
            return plan;
        }
        plan.tracks.push_back(PlannedTrack{trackStart, end.endBytes});
        if (end.lastTrack) {
            // The lines after a cut that found no frame give no track; those at
            // or beyond the end are CutsAtOrBeyondEnd's.
            for (std::size_t i = n + 1; end.cutNotFound && i < in.positions.size(); ++i) {
                if (!map.IsAtOrBeyondEnd(in.positions[i])) {
                    plan.cutsNotFound.push_back(in.positions[i]);
                }
            }
            return plan;
        }
        trackStart = end.endBytes;
    }
}

std::vector<std::int32_t> CutsAtOrBeyondEnd(const mp3::TimeMap& map, const TrackPlanInputs& in) {
    std::vector<std::int32_t> beyond;
    for (std::size_t i = 1; i < in.positions.size(); ++i) {
        if (in.equalSegments && i > 1) {
            break;  // only line 1 gives the length
        }
        if (map.IsAtOrBeyondEnd(in.positions[i])) {
            beyond.push_back(in.positions[i]);
        }
    }
    return beyond;
}

}  // namespace coupilo::split
