#pragma once
// What both programs do first, before they open any file.
namespace coupilo::app {

// Opens the null device onto each of the standard descriptors 0, 1 and 2 that
// is closed, so no file the program opens later can get one of those numbers
// (a track or joined file on descriptor 2 would take every status line), and
// ignores SIGPIPE, so a write to a closed pipe fails with EPIPE instead of
// ending the program mid-run. False when a closed descriptor cannot be filled.
bool ProtectStandardStreams();

}  // namespace coupilo::app
