#pragma once
// What `probe` tells of a file: the split's own verdict beside the facts of its
// stream, as one JSON object or as aligned French lines.
#include <cstdint>
#include <filesystem>
#include <string>

#include "mp3/stream_analysis.h"
#include "mp3/stream_report.h"

namespace coupilo::cli {

struct ProbeFacts {
    std::string path;           // as given
    bool described = false;     // false: `error` says why, nothing else holds
    std::string error;
    mp3::SourceReport source;   // the split's check: accepted, or its refusal
    mp3::StreamReport stream;   // valid facts when stream.status is Described
};

// Analyses the file as a split would, then describes its stream. An error is a
// file that cannot be opened or read, or one in which neither finds a frame.
ProbeFacts GatherProbeFacts(const std::string& path);

// {"path":..., "size_bytes":..., ...} or
// {"outcome":"refused","message":...,"file":...,"error":...}; no line end.
std::string ProbeJson(const ProbeFacts& facts);
// "Label   : value" lines, each ending in a line end.
std::string ProbeLines(const ProbeFacts& facts);

}  // namespace coupilo::cli
