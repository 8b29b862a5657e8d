#pragma once
// The platform's side of the terminal: the stop request from Ctrl-C (on Windows
// also from closing the console), whether standard error takes the redrawn
// progress bar, and the tool's arguments and texts as UTF-8.
namespace coupilo::cli {

// Makes SIGINT, SIGTERM and SIGHUP ask the run to stop, within one copy piece;
// a second one of them ends the tool at once with status 130, after removing
// the hidden files of the outputs not yet whole (only SIGKILL, or a crash,
// leaves one behind, and never a partial file under a final name). On
// Windows Ctrl-C and Ctrl-Break do the same, a second one ending the tool with
// the status a shell gives a run ended by Ctrl-C; closing the console, logging
// off or shutting down asks the same stop and lets the run end it.
void InstallStopOnInterrupt();
bool InterruptReceived();

// True when standard error is a terminal that takes a redrawn line (on Windows,
// a console that understands the ANSI erase sequence); false for a file, a pipe
// or the null device, which get plain lines.
bool ErrorsGoToTerminal();

// Readies the standard streams for the tool's UTF-8 texts (on Windows, binary
// mode, so that each text keeps its own line ends, and the console's code page,
// put back at the end); nothing on POSIX.
void PrepareConsole();

}  // namespace coupilo::cli
