#pragma once
// Other programs run from tests: the command-line tool, and ffmpeg, ffprobe and
// mp3val as judges of the files it makes.
#include <filesystem>
#include <string>
#include <vector>

namespace coupilo::test {

struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs `program` (looked up on PATH) with `args`, its output and errors caught
// in files of `dir`.
ToolRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::filesystem::path& dir);

std::string ReadText(const std::filesystem::path& path);

// The names of the files of a folder, sorted.
std::vector<std::string> FileNames(const std::filesystem::path& dir);

// ffprobe's duration of the file, in seconds.
double ProbeSeconds(const std::filesystem::path& file, const std::filesystem::path& dir);
// ffmpeg decodes the whole file and prints nothing at level "error".
void ExpectDecodesCleanly(const std::filesystem::path& file, const std::filesystem::path& dir);
// mp3val reports no error and no warning but that the file has no tag.
void ExpectMp3valFindsNoProblem(const std::filesystem::path& file, const std::filesystem::path& dir);

}  // namespace coupilo::test
