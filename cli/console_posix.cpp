#include <unistd.h>

#include <csignal>

#include "app/output_file.h"
#include "cli/console.h"
#include "cli/run_tool.h"

namespace coupilo::cli {

namespace {

volatile std::sig_atomic_t g_interrupted = 0;

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The status of a run ended by Ctrl-C, whichever stop signal ended it.
constexpr int kStoppedStatus = 130;

// A second stop signal (a second Ctrl-C, a SIGTERM while the first stop cleans
// up) ends the tool at once, but not before the hidden files of the outputs
// still being written are removed: with unlinkat through their folders only,
// all that a signal handler may call.
extern "C" void OnSecondInterrupt(int) {
    coupilo::app::RemoveStagedOutputsNow();
    ::_exit(kStoppedStatus);
}

// The first stop signal asks for the stop, which the run sees within one copy
// piece; any stop signal after it ends the tool.
extern "C" void OnInterrupt(int) {
    g_interrupted = 1;
    struct sigaction second {};
    second.sa_handler = OnSecondInterrupt;
    sigemptyset(&second.sa_mask);
    for (const int signal : kStopSignals) {
        sigaddset(&second.sa_mask, signal);
    }
    for (const int signal : kStopSignals) {
        sigaction(signal, &second, nullptr);
    }
}

}  // namespace

void InstallStopOnInterrupt() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    for (const int signal : kStopSignals) {
        sigaddset(&action.sa_mask, signal);
    }
    // Interrupted system calls restart: the stop is seen after the copy piece.
    action.sa_flags = SA_RESTART;
    for (const int signal : kStopSignals) {
        sigaction(signal, &action, nullptr);
    }
}

bool InterruptReceived() { return g_interrupted != 0; }

bool ErrorsGoToTerminal() { return ::isatty(STDERR_FILENO) == 1; }

void PrepareConsole() {}

}  // namespace coupilo::cli

int main(int argc, char** argv) {
    coupilo::cli::PrepareConsole();
    return coupilo::cli::RunTool(argc, argv);
}
