#pragma once
// What both programs do first, before they open any file, and what the CLI asks
// of its standard output before it writes a stream there.
#include <filesystem>

namespace coupilo::app {

// Opens the null device onto each of the standard descriptors 0, 1 and 2 that
// is closed, so no file the program opens later can get one of those numbers
// (a track or joined file on descriptor 2 would take every status line), and
// ignores SIGPIPE, so a write to a closed pipe fails with EPIPE instead of
// ending the program mid-run. False when a closed descriptor cannot be filled.
bool ProtectStandardStreams();

// True when standard output was closed when ProtectStandardStreams ran: what
// goes there now goes to the null device, and a stream asked for on standard
// output would be lost.
bool StandardOutputWasClosed();

// True when `path` names the program's own standard output: one of its names
// (/dev/stdout, /dev/fd/1, /proc/self/fd/1, or a link leading to one of them)
// that reaches the same file, or any other name of the same pipe, terminal or
// device. A regular file that standard output is redirected to, named by its
// own path, is not standard output: it is written as a file.
bool NamesStandardOutput(const std::filesystem::path& path);

// True when standard output is the very file `path` names (same device and
// inode, whatever the links, hard links or bind mounts on the way): a stream
// written there would write into that file.
bool StandardOutputIsFile(const std::filesystem::path& path);

}  // namespace coupilo::app
