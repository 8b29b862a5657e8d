#pragma once
// The silence search as a run of the split page: the page is locked and its
// action button stops the search, as it stops a split.
#include <filesystem>
#include <string>

#include "app/run_protocol.h"
#include "cuts/silence_detector.h"

namespace coupilo::cuts {

struct SilenceRequest {
    std::filesystem::path source;
    SilenceParameters parameters;
    std::string idleCaption;  // the page's action button at rest, given back at every end
};

// Runs a whole search on the calling thread. Intake (the source's analysis)
// comes first: a refusal there leaves the page as it was and shows its message.
// Then the page is locked, the caption reads "Annulé", the status
// kSilenceSearchStatus and the progress follows the decoding; a stop asked
// through the caption is taken at the next progress step. Every end gives back the
// request's idle caption and the rest status and unlocks the page before its
// message. A search that finds cut points shows none: `found` receives them for
// the page, which the caller reads once the run has ended.
app::RunOutcome SilenceWorker(const SilenceRequest& request, app::RunHost& page, SilenceResult& found);

}  // namespace coupilo::cuts
