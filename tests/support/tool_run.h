#pragma once
// Running a program as a user's script does, and the checks of its output files
// with other tools (ffprobe, ffmpeg, mp3val).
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

// Runs `program` (looked up on PATH) with `args`, its output and errors caught
// in files of `dir`, which are removed again. A signal gives 128 + its number.
ToolRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::filesystem::path& dir);

// The names of the files of a folder, sorted.
std::vector<std::string> FileNames(const std::filesystem::path& dir);

// ffprobe's duration of a file in seconds.
double ProbeSeconds(const std::filesystem::path& file, const std::filesystem::path& dir);
// ffmpeg decodes the whole file without a word.
void ExpectDecodesCleanly(const std::filesystem::path& file, const std::filesystem::path& dir);
// mp3val reports neither a warning nor an error.
void ExpectMp3valFindsNoProblem(const std::filesystem::path& file, const std::filesystem::path& dir);

}  // namespace coupilo::test
