#pragma once
// The split run: refuses a request that cannot work, then writes one track after
// another from the source, on bytes alone.
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/run_protocol.h"
#include "split/split_request.h"

namespace coupilo::split {

inline constexpr char kSplitIdleCaption[] = "Créer pistes";

// Runs a whole split on the calling thread; the caller picks the thread. The
// request is copied at the start, so nothing done to it during the run changes
// the run.
app::RunOutcome SplitWorker(const SplitRequest& request, app::RunHost& page);

// A track as the run would write it.
struct PlannedSplitTrack {
    std::filesystem::path path;
    std::uint64_t startBytes = 0;      // in the source
    std::uint64_t endBytes = 0;        // exclusive
    std::uint64_t sizeBytes = 0;       // of the file: a Xing frame (VBR), the range, then the tag copy
    std::int64_t startHundredths = 0;  // as cut, counted from the audio start
    std::int64_t endHundredths = 0;
};

struct SplitPreview {
    app::RunOutcome outcome = app::RunOutcome::Completed;  // else `message` says why
    std::string message;                                   // empty when Completed
    std::filesystem::path file;   // the file the refusal concerns, if any
    std::error_code reason;       // and the system's reason, if any
    std::int64_t audioHundredths = 0;             // the audio's duration, rounded
    std::vector<std::int32_t> cutsAtOrBeyondEnd;  // times of lines that give no track
    // Times of lines before the end that give no track: a cut before them found
    // no frame of the stream (TrackPlan::cutsNotFound).
    std::vector<std::int32_t> cutsNotFound;
    std::vector<PlannedSplitTrack> tracks;
};

// What SplitWorker would write for the request, found the same way, without
// writing anything or touching a host. Refused or Failed with the message the
// run would show at its intake, where every track is planned and named, with
// the file that message concerns and the system's reason.
SplitPreview PreviewSplit(const SplitRequest& request);

}  // namespace coupilo::split
