#pragma once
// How mp3coupilo-cli starts and ends as a process: safe standard descriptors and
// signals before anything is opened, and no success reported when its results
// could not be written to standard output.
#include <string>

namespace coupilo::cli {

// Fills closed standard descriptors with the null device and ignores SIGPIPE
// and SIGXFSZ, so writes fail with an error instead of killing the tool.
void PrepareProcess();

// Writes `text` to standard output at once; the first failure is kept for
// FinishStandardOutput, with its reason.
void PrintResult(const std::string& text);

// Flushes standard output; when that or any earlier write to it failed (a
// closed pipe, a full disk, an I/O error) says why on stderr and answers 1,
// otherwise `exitCode`. Errors on stderr itself never change the outcome.
int FinishStandardOutput(int exitCode);

}  // namespace coupilo::cli
