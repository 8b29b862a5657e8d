#pragma once
// The join run: concatenates the files of the join list, in list order, each
// without its ID3v1 trailer, into the destination.
#include "app/run_protocol.h"

namespace coupilo::join {

inline constexpr int kDestinationEditId = 1001;
inline constexpr int kJoinListId = 1007;
inline constexpr char kJoinIdleCaption[] = "Joindre pistes";

// Runs a whole join on the calling thread; the caller picks the thread.
app::RunOutcome JoinWorker(app::PageHost& page);

}  // namespace coupilo::join
