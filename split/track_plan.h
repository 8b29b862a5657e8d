#pragma once
// Where each track of a split begins and ends in the source, worked out before
// anything is written: the run copies these ranges, and a dry run shows them.
#include <cstdint>
#include <vector>

#include "app/file.h"
#include "mp3/time_map.h"

namespace coupilo::split {

struct TrackPlanInputs {
    bool equalSegments = false;
    std::vector<std::int32_t> positions;  // of the duration list's lines, hundredths
};

struct PlannedTrack {
    std::uint64_t startBytes = 0;
    std::uint64_t endBytes = 0;  // exclusive
};

enum class TrackPlanStatus { Planned, ReadError };

struct TrackPlan {
    TrackPlanStatus status = TrackPlanStatus::Planned;
    std::vector<PlannedTrack> tracks;
    // In listed mode, the positions of the lines that give no track because a
    // cut before the end found no frame of the stream after it (the stream
    // changes its rate or format there): the track before runs to the end.
    std::vector<std::int32_t> cutsNotFound;
};

// The tracks of the map's audio, which follow one another from its start to its
// end (the extent's startBytes and endBytes). In listed mode track n ends where
// the map cuts at the position of line n + 1 (counted from the audio start,
// after the track's own first byte), so the bytes each cut moves on never pile
// up; the last line's track, one whose span of positions is 0 or -1, and one
// whose cut finds no frame before the tags after the audio run to the audio
// end. Equal segments are counted from each track's own start, the length being
// the position of line 1. Needs at least one position (two in equal-segment
// mode). Reads `source` through the map.
TrackPlan PlanTracks(app::File& source, const mp3::TimeMap& map, const TrackPlanInputs& in);

// The positions of the lines after the first that lie at or beyond the end of
// the audio (the map's IsAtOrBeyondEnd): cut points that give no track of
// their own.
std::vector<std::int32_t> CutsAtOrBeyondEnd(const mp3::TimeMap& map, const TrackPlanInputs& in);

}  // namespace coupilo::split
