#include <unistd.h>

#include <csignal>

#include "cli/console.h"
#include "cli/run_tool.h"

namespace coupilo::cli {

namespace {

volatile std::sig_atomic_t g_interrupted = 0;

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The first stop signal asks for the stop; it also gives every stop signal its
// default action back, so a second one ends the tool at once.
extern "C" void OnInterrupt(int) {
    g_interrupted = 1;
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    for (const int signal : kStopSignals) {
        sigaction(signal, &fallback, nullptr);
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
