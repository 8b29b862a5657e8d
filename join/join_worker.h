#pragma once
// The join run: concatenates the request's inputs, in order, each without its
// ID3v1 trailer, into the destination.
#include <cstdint>
#include <optional>

#include "app/file.h"
#include "app/run_protocol.h"
#include "join/join_request.h"

namespace coupilo::join {

inline constexpr char kJoinIdleCaption[] = "Joindre pistes";

// Runs a whole join on the calling thread; the caller picks the thread. The
// request is copied at the start, so nothing done to it during the run changes
// the run.
app::RunOutcome JoinWorker(const JoinRequest& request, app::RunHost& page);

// The part of an input that goes into the joined file: after its leading ID3v2
// tags and a Xing or Info header frame right behind them, up to its ID3v1
// trailer. Empty on a read error; the position is left moved.
struct InputExtent {
    std::uint64_t startBytes = 0;
    std::uint64_t endBytes = 0;   // exclusive
    std::uint64_t sizeBytes = 0;  // of the whole input
};
std::optional<InputExtent> MeasureJoinInput(app::File& input);

}  // namespace coupilo::join
