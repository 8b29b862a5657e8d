#pragma once
// Where each track of a split begins and ends in the source, worked out before
// anything is written: the run copies these ranges, and a dry run shows them.
#include <cstdint>
#include <vector>

#include "app/file.h"
#include "mp3/stream_analysis.h"

namespace coupilo::split {

struct TrackPlanInputs {
    std::uint64_t audioStartBytes = 0;  // the first audio frame, after any header frame
    std::uint64_t searchEndBytes = 0;   // where the tags after the audio begin: no cut beyond
    std::uint64_t audioEndBytes = 0;    // exclusive, before the ID3v1 trailer: the last track's end
    std::int64_t blockBytes = 0;        // 10 ms of audio: kbps x 10 / 8
    mp3::StreamFacts stream;            // a cut moves on to a header of this stream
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
};

// In listed mode track n ends at the first matching header at or after the
// audio start + the position of line n + 1 x the block size (and after its own
// first byte), so the bytes each search adds never pile up; the last line's
// track, and one whose block count is 0 or -1, runs to the audio end. Equal
// segments are counted from each track's own start, the length being the
// position of line 1. The tracks follow one another from the audio start to the
// audio end. Needs at least one position (two in equal-segment mode) and a
// block size above 0.
TrackPlan PlanTracks(app::File& source, const TrackPlanInputs& in);

// A source offset as the time from the audio start, in hundredths, rounded to
// the nearest (the audio's end then reads as the audio's rounded duration).
std::int64_t HundredthsAt(const TrackPlanInputs& in, std::uint64_t offsetBytes);

// The positions of the lines after the first that lie at or beyond the end of
// the audio (searchEndBytes): cut points that give no track of their own.
std::vector<std::int32_t> CutsAtOrBeyondEnd(const TrackPlanInputs& in);

}  // namespace coupilo::split
