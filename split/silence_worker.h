#pragma once
// The silence search as a run of the split page: the page is locked and its
// action button stops the search, as it stops a split.
#include <filesystem>

#include "app/run_protocol.h"
#include "split/silence_detector.h"

namespace coupilo::split {

struct SilenceRequest {
    std::filesystem::path source;
    SilenceParameters parameters;
};

// Runs a whole search on the calling thread. Intake (the source's analysis)
// comes first: a refusal there leaves the page as it was and shows its message.
// Then the page is locked, the caption reads "Annulé", the status
// kSilenceSearchStatus and the progress follows the decoding; a stop asked
// through the caption is taken at the next progress step. Every end restores the
// split page's idle caption and rest status and unlocks the page before its
// message. A search that finds cut points shows none: `found` receives them for
// the page, which the caller reads once the run has ended.
app::RunOutcome SilenceWorker(const SilenceRequest& request, app::RunHost& page, SilenceResult& found);

}  // namespace coupilo::split
