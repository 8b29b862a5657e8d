#include <unistd.h>

#include <csignal>

#include "cli/console.h"

namespace coupilo::cli {

namespace {

volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void OnInterrupt(int) { g_interrupted = 1; }

}  // namespace

void InstallStopOnInterrupt() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // Restart interrupted system calls, so a copy in progress finishes its unit;
    // the handler is then reset, so a second Ctrl-C ends the tool at once.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
}

bool InterruptReceived() { return g_interrupted != 0; }

bool ErrorsGoToTerminal() { return ::isatty(STDERR_FILENO) == 1; }

void PrepareConsole() {}

}  // namespace coupilo::cli
