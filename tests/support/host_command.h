#pragma once
// The programs of the machine the tests run on (lame, ffmpeg, mp3val), run
// through its shell. The Windows tests run under wine, which starts a Unix
// program as it starts a Windows one; such a program is given Unix paths.
#include <filesystem>
#include <string>

namespace coupilo::test {

// Runs `command` with /bin/sh -c; 0 when it succeeded, else its nonzero status.
int RunHostCommand(const std::string& command);

// `path` as the host's programs spell it (under wine its Unix path), quoted
// for the shell.
std::string HostShellPath(const std::filesystem::path& path);

}  // namespace coupilo::test
