#pragma once
// Everything a join run works on, taken once when the run is asked for (from the
// join page's fields, the command line's arguments, or a test).
#include <filesystem>
#include <vector>

namespace coupilo::join {

// Choices beyond the join page's own fields. Without them every byte of the
// joined file is as the page's own join writes it.
struct JoinOptions {
    // The joined file begins with one Info frame for the whole of it (frames,
    // bytes, TOC, the first input's delay and the last input's padding).
    bool gapless = false;
};

struct JoinRequest {
    std::filesystem::path destination;
    std::vector<std::filesystem::path> inputs;  // in joining order
    JoinOptions options;
};

}  // namespace coupilo::join
