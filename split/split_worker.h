#pragma once
// The split run: refuses a request that cannot work, then writes one track after
// another from the source, on bytes alone.
#include "app/run_protocol.h"
#include "split/split_request.h"

namespace coupilo::split {

inline constexpr char kSplitIdleCaption[] = "Créer pistes";

// Runs a whole split on the calling thread; the caller picks the thread. The
// request is copied at the start, so nothing done to it during the run changes
// the run.
app::RunOutcome SplitWorker(const SplitRequest& request, app::RunHost& page);

}  // namespace coupilo::split
