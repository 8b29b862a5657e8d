#pragma once
// Everything a join run works on, taken once when the run is asked for (from the
// join page's fields, the command line's arguments, or a test).
#include <filesystem>
#include <vector>

#include "app/output_file.h"

namespace coupilo::join {

// Choices beyond the join page's own fields. Without them every byte of the
// joined file is as the page's own join writes it.
struct JoinOptions {
    // Whether the destination may replace an existing file (the page's way, at
    // the end of a whole join); KeepExisting refuses the run before it writes.
    app::OutputReplace existing = app::OutputReplace::Replace;
    // Write the joined stream to standard output instead of the destination.
    bool toStandardOutput = false;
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
