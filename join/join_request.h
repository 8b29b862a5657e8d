#pragma once
// Everything a join run works on, taken once when the run is asked for (from the
// join page's fields, the command line's arguments, or a test).
#include <filesystem>
#include <vector>

namespace coupilo::join {

// Choices beyond the join page's own fields; none yet.
struct JoinOptions {};

struct JoinRequest {
    std::filesystem::path destination;
    std::vector<std::filesystem::path> inputs;  // in joining order
    JoinOptions options;
};

}  // namespace coupilo::join
