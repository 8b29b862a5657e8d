#pragma once
// The programs of the machine the tests run on (lame, ffmpeg, mp3val), run
// through its shell. The Windows tests run under wine, which starts a Unix
// program as it starts a Windows one; such a program is given Unix paths.
#include <filesystem>
#include <string>
#include <vector>

namespace coupilo::test {

// Runs `command` with /bin/sh -c; 0 when it succeeded, else its nonzero status.
int RunHostCommand(const std::string& command);

// `path` as the host's programs spell it (under wine its Unix path), quoted
// for the shell.
std::string HostShellPath(const std::filesystem::path& path);

// Runs `program` with `args`, its standard output and errors written to
// `outFile` and `errFile`, and answers its exit status: 128 + the signal's number
// for a program that a signal ended, -1 when it could not be started. On
// Windows a program named *.exe runs as itself; any other is one of the host's,
// looked up on its PATH and given the Unix spelling of every argument that is an
// absolute Windows path.
int RunProgramToFiles(const std::string& program, const std::vector<std::string>& args,
                      const std::filesystem::path& outFile, const std::filesystem::path& errFile);

}  // namespace coupilo::test
