#pragma once
// The join run: concatenates the request's inputs, in order, each without its
// ID3v1 trailer, into the destination.
#include "app/run_protocol.h"
#include "join/join_request.h"

namespace coupilo::join {

inline constexpr char kJoinIdleCaption[] = "Joindre pistes";

// Runs a whole join on the calling thread; the caller picks the thread. The
// request is copied at the start, so nothing done to it during the run changes
// the run.
app::RunOutcome JoinWorker(const JoinRequest& request, app::RunHost& page);

}  // namespace coupilo::join
