/*
 * Turns cut positions into back-to-back byte ranges of the source, moving each cut forward to a
 * frame header found by search. PlanTracks feeds every track's end back in as the next track's
 * start, so the ranges leave no gap or overlap, and the last one runs to audioEndBytes. The two
 * functions after it convert between byte offsets and hundredths with the same blockBytes.
 */
#include "split/track_plan.h"

#include <algorithm>
#include <cassert>
#include <optional>

#include "mp3/header_search.h"

namespace coupilo::split {
namespace {

struct TrackEnd {
    bool readError = false;
    bool lastTrack = false;
    std::uint64_t endBytes = 0;
};

TrackEnd FindTrackEnd(app::File& source, const TrackPlanInputs& in, std::uint64_t trackStart,
                      std::size_t n) {
    std::int64_t blocks = 0;
    std::optional<std::uint64_t> target;
    if (in.equalSegments) {
        // Equal segments measure from the actual start of this track, so the shift to a header
        // carries into later cuts; listed cuts measure from the audio start and do not accumulate
        // it.
        blocks = in.positions[1];
        const std::int64_t span = std::max<std::int64_t>(blocks, 0) * in.blockBytes;
        target = trackStart + static_cast<std::uint64_t>(span);
    } else if (n + 1 < in.positions.size()) {
        blocks = std::int64_t{in.positions[n + 1]} - in.positions[n];
        const std::int64_t span = std::max<std::int64_t>(in.positions[n + 1], 0) * in.blockBytes;
        target = in.audioStartBytes + static_cast<std::uint64_t>(span);
    }
    // A step of 0 or -1 ends the plan: after 500, a next position of 500 or 499 makes this the
    // last track, and later lines are ignored.
    if (!target || blocks == 0 || blocks == -1) {
        return {false, true, in.audioEndBytes};
    }
    // At least one byte past the start, or a target behind it could find the track's own header
    // again and the plan would never advance.
    const std::uint64_t from = std::max(*target, trackStart + 1);
    const mp3::HeaderSearch found = mp3::FindNextHeader(source, from, in.searchEndBytes, in.stream);
    switch (found.outcome) {
    case mp3::SearchOutcome::Found:
        return {false, false, found.offsetBytes};
    case mp3::SearchOutcome::EndOfAudio:
        return {false, true, in.audioEndBytes};
    case mp3::SearchOutcome::ReadError:
        break;
    }
    return {true, false, 0};
}

}  // namespace

TrackPlan PlanTracks(app::File& source, const TrackPlanInputs& in) {
    assert(!in.positions.empty() && (!in.equalSegments || in.positions.size() >= 2));
    assert(in.blockBytes > 0);
    TrackPlan plan;
    std::uint64_t trackStart = in.audioStartBytes;
    for (std::size_t n = 0;; ++n) {
        const TrackEnd end = FindTrackEnd(source, in, trackStart, n);
        if (end.readError) {
            plan.status = TrackPlanStatus::ReadError;
            // A failed plan holds no tracks, not the ones found so far.
            plan.tracks.clear();
            return plan;
        }
        plan.tracks.push_back(PlannedTrack{trackStart, end.endBytes});
        if (end.lastTrack) {
            return plan;
        }
        trackStart = end.endBytes;
    }
}

std::int64_t HundredthsAt(const TrackPlanInputs& in, std::uint64_t offsetBytes) {
    if (in.blockBytes <= 0 || offsetBytes <= in.audioStartBytes) {
        return 0;
    }
    const auto block = static_cast<std::uint64_t>(in.blockBytes);
    // Rounds to the nearest block: with 160-byte blocks, 240 bytes in gives (240 + 80) / 160 = 2.
    return static_cast<std::int64_t>((offsetBytes - in.audioStartBytes + block / 2) / block);
}

std::vector<std::int32_t> CutsAtOrBeyondEnd(const TrackPlanInputs& in) {
    std::vector<std::int32_t> beyond;
    // The subtraction is unsigned, so an end before the start must be caught first.
    const std::uint64_t audioBytes =
        in.searchEndBytes > in.audioStartBytes ? in.searchEndBytes - in.audioStartBytes : 0;
    for (std::size_t i = 1; i < in.positions.size(); ++i) {
        if (in.equalSegments && i > 1) {
            break;  // only line 1 gives the length
        }
        const std::int64_t span = std::int64_t{in.positions[i]} * in.blockBytes;
        if (span >= 0 && static_cast<std::uint64_t>(span) >= audioBytes) {
            beyond.push_back(in.positions[i]);
        }
    }
    return beyond;
}

}  // namespace coupilo::split
