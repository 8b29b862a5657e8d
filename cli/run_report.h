#pragma once
// What split and join print on stdout: the plan of a dry run, as a table or a
// JSON array, and the files a run wrote, one path a line or one JSON object.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/json_text.h"

namespace coupilo::cli {

struct PlannedTrackRow {
    int number = 0;                 // 1-based
    std::int64_t startHundredths = 0;  // as cut: after the move to the next header
    std::int64_t endHundredths = 0;
    std::uint64_t startOffset = 0;  // in the source
    std::uint64_t endOffset = 0;    // exclusive
    std::uint64_t sizeBytes = 0;    // of the track file, tag copy included
    std::string path;
};

struct PlannedInputRow {
    std::string path;
    std::string format;             // "MPEG-1 Layer III, 44100 Hz, stéréo"; empty when unknown
    std::optional<std::int64_t> durationHundredths;
    std::uint64_t startOffset = 0;  // of the part that is copied
    std::uint64_t endOffset = 0;
    std::uint64_t Bytes() const { return endOffset - startOffset; }
};

struct WrittenFile {
    std::string path;
    std::uint64_t sizeBytes = 0;
    std::optional<std::int64_t> durationHundredths;
};

// "M:SS.CC", the minutes unbounded: a time the command line reads back.
std::string TimeColumn(std::int64_t hundredths);
// The characters of UTF-8 text, for aligning columns.
std::size_t DisplayWidth(const std::string& text);

std::string SplitPlanTable(const std::vector<PlannedTrackRow>& rows);
std::string SplitPlanJson(const std::vector<PlannedTrackRow>& rows);
std::string JoinPlanTable(const std::vector<PlannedInputRow>& rows);
std::string JoinPlanJson(const std::vector<PlannedInputRow>& rows);

// One path a line.
std::string WrittenFilesLines(const std::vector<WrittenFile>& files);
// {"outcome":"completed","files":[{"path":...,"size_bytes":...,"duration_s":...}]}
// with `outcome` one of completed, stopped, refused, failed, and the `extra`
// fields after the files.
std::string WrittenFilesJson(const std::string& outcome, const std::vector<WrittenFile>& files,
                             const JsonObject& extra = {});

}  // namespace coupilo::cli
