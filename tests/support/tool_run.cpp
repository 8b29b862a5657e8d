/*
 * Runs outside programs for tests and turns their exit code, output and errors into values or
 * gtest expectations. The three judges of audio files go through RunProgram, which passes the
 * output through two temporary files in the caller's folder, so two runs at once need different
 * folders. Failed expectations are recorded without ending the test.
 */
#include "support/tool_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <utility>
#include <fstream>
#include <sstream>

#include "app/output_file.h"
#include "app/path_text.h"
#include "support/host_command.h"

namespace coupilo::test {

namespace fs = std::filesystem;

// Binary mode keeps line ends as the program wrote them. A file that can't be opened gives an
// empty string, as an empty file does.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

ToolRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                   const fs::path& dir) {
    const fs::path outPath = dir / ".out";
    const fs::path errPath = dir / ".err";
    ToolRun run;
    run.exitCode = RunProgramToFiles(program, args, outPath, errPath);
    run.out = ReadText(outPath);
    run.err = ReadText(errPath);
    // Removed before returning, so that a later FileNames of the same folder doesn't list them.
    fs::remove(outPath);
    fs::remove(errPath);
    return run;
}

std::vector<std::string> FileNames(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.push_back(app::PathText(entry.path().filename()));
    }
    // Directory iteration has no set order; sorting lets tests compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

std::string WithSystemReasons(std::string text) {
#ifdef _WIN32
    const std::pair<const char*, int> reasons[] = {
        {"<no file>", 2}, {"<no folder>", 3}, {"<a folder>", 5}};  // ERROR_FILE_NOT_FOUND, _PATH_, ACCESS_DENIED
#else
    const std::pair<const char*, int> reasons[] = {
        {"<no file>", ENOENT}, {"<no folder>", ENOENT}, {"<a folder>", EISDIR}};
#endif
    for (const auto& [token, code] : reasons) {
        const std::string words = app::SystemCategory().message(code);
        for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at)) {
            text.replace(at, std::string_view(token).size(), words);
            // Resumes after the inserted words, so a message that held the token itself could not
            // loop forever.
            at += words.size();
        }
    }
    return text;
}

double ProbeSeconds(const fs::path& file, const fs::path& dir) {
    const ToolRun run = RunProgram(
        "ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", file.string()},
        dir);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Output that doesn't start with a number gives 0.0.
    return std::atof(run.out.c_str());
}

void ExpectDecodesCleanly(const fs::path& file, const fs::path& dir) {
    const ToolRun run = RunProgram("ffmpeg", {"-v", "error", "-i", file.string(), "-f", "null", "-"}, dir);
    EXPECT_EQ(run.exitCode, 0) << file;
    EXPECT_EQ(run.err, "") << file;
}

void ExpectMp3valFindsNoProblem(const fs::path& file, const fs::path& dir) {
    const ToolRun run = RunProgram("mp3val", {file.string()}, dir);
    EXPECT_EQ(run.exitCode, 0) << file;
    // A file without any tag is no fault of its stream.
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        const bool untagged = line.find("No supported tags in the file") != std::string::npos;
        EXPECT_FALSE(line.rfind("WARNING", 0) == 0 && !untagged) << run.out;
        EXPECT_EQ(line.find("ERROR"), std::string::npos) << run.out;
    }
    // Empty output would pass the loop unchecked; an INFO line shows that mp3val did report on the
    // file.
    EXPECT_NE(run.out.find("INFO"), std::string::npos) << run.out;
}

}  // namespace coupilo::test
