#pragma once
// The tool's UTF-8 texts on standard output and standard error, and the width
// its progress line may take. On Windows a console is written in UTF-16, so
// accents show whatever its code page; a file or a pipe gets the UTF-8 bytes.
#include <cstdio>
#include <string_view>

namespace coupilo::cli {

// Writes `text` to `stream` (stdout or stderr) as it is, at once, after what
// the stream already holds. False when the write failed, with errno set.
bool WriteText(std::FILE* stream, std::string_view text);

// The columns of the console standard error shows, 0 when unknown (a file, a
// pipe, or any POSIX terminal: its line is left to the terminal).
int ErrorColumns();

}  // namespace coupilo::cli
