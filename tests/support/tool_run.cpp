#include "support/tool_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

extern char** environ;

namespace coupilo::test {

namespace fs = std::filesystem;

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
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    ToolRun run;
    if (posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = ReadText(outPath);
    run.err = ReadText(errPath);
    fs::remove(outPath);
    fs::remove(errPath);
    return run;
}

std::vector<std::string> FileNames(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

double ProbeSeconds(const fs::path& file, const fs::path& dir) {
    const ToolRun run = RunProgram(
        "ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", file.string()},
        dir);
    EXPECT_EQ(run.exitCode, 0) << run.err;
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
    EXPECT_NE(run.out.find("INFO"), std::string::npos) << run.out;
}

}  // namespace coupilo::test
