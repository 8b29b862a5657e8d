#pragma once
// Running another program from a test, as a user's script runs it: its exit
// code, and its output and errors caught whole (bytes as they came).
#include <filesystem>
#include <string>
#include <vector>

namespace coupilo::test {

struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string ReadText(const std::filesystem::path& path);

// Runs `program` (looked up on PATH) with `args`; its output and errors go
// through files in `dir`, which are removed afterwards.
ToolRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::filesystem::path& dir);

// ffprobe's duration of the file in seconds.
double ProbeSeconds(const std::filesystem::path& file, const std::filesystem::path& dir);

}  // namespace coupilo::test
