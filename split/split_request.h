#pragma once
// Everything a split run works on, taken once when the run is asked for (from
// the split page's fields, the command line's arguments, or a test) and never
// read again from where it came from.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "mp3/stream_analysis.h"
#include "split/cut_point.h"

namespace coupilo::split {

// Choices beyond the split page's own fields; none yet.
struct SplitOptions {};

struct SplitRequest {
    std::filesystem::path source;
    std::optional<mp3::StreamFacts> stream;  // empty when no source was analysed
    std::string nameTemplate;                // UTF-8
    std::filesystem::path folder;            // ends with its separator; empty: the source's folder
    bool equalSegments = false;
    std::vector<CutPoint> lines;             // the duration list, zero entry first
    SplitOptions options;
};

}  // namespace coupilo::split
