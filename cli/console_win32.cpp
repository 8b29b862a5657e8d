#include "app/win32.h"

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "cli/console.h"
#include "cli/run_tool.h"
#include "cli/terminal_text.h"

namespace coupilo::cli {

namespace {

std::atomic<bool> g_interrupted{false};

// The exit status of a run ended by a second Ctrl-C, as a POSIX shell reports
// a program killed by SIGINT.
constexpr UINT kInterruptedStatus = 130;

// Called by the system on a thread of its own. Returning TRUE keeps the process
// alive; for a close, log-off or shut-down the system ends it once the handler
// returns (or after a few seconds), so the handler waits there and the run
// ends the process itself after its stop test.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        if (g_interrupted.exchange(true)) {
            ::TerminateProcess(::GetCurrentProcess(), kInterruptedStatus);
        }
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        g_interrupted = true;
        ::Sleep(INFINITE);
        return TRUE;
    default:
        return FALSE;
    }
}

bool IsConsole(HANDLE handle) {
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

void InstallStopOnInterrupt() { ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

bool InterruptReceived() { return g_interrupted; }

bool ErrorsGoToTerminal() {
    const HANDLE errors = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (!IsConsole(errors) || !::GetConsoleMode(errors, &mode)) {
        return false;
    }
    // Windows 10 and later draw "\r...\x1b[K" as a terminal does; an older
    // console refuses the mode and gets plain lines.
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
           ::SetConsoleMode(errors, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

void PrepareConsole() {
    // The texts go out with the line ends they hold: in text mode the runtime
    // would put a CR before every LF, one more before a cue sheet's own CR LF.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    // The console's code page is left as it is: the texts reach a console as
    // UTF-16 (WriteText), and a file or a pipe gets their UTF-8 bytes.
}

namespace {

// The arguments Windows gives wmain, as UTF-8, with the Windows way of asking
// for the help taken as --help.
std::vector<std::string> Utf8Arguments(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    arguments.reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i) {
        const int wideChars = static_cast<int>(std::wcslen(argv[i]));
        const int bytes =
            ::WideCharToMultiByte(CP_UTF8, 0, argv[i], wideChars, nullptr, 0, nullptr, nullptr);
        std::string text(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
        if (bytes > 0) {
            ::WideCharToMultiByte(CP_UTF8, 0, argv[i], wideChars, text.data(), bytes, nullptr,
                                  nullptr);
        }
        // "/?" and "-?" ask for the help, as with every Windows command; neither
        // can be a path ('?' is no character of a Windows name) nor a value.
        if (i > 0 && (text == "/?" || text == "-?")) {
            text = "--help";
        }
        arguments.push_back(std::move(text));
    }
    return arguments;
}

// Started by a double click in Explorer: no arguments, and a console made for
// this process alone, which closes with it.
bool StartedFromExplorer(int argc) {
    DWORD processes[2] = {};
    return argc == 1 && ::GetConsoleProcessList(processes, 2) == 1;
}

// Keeps the console open until Enter (or until its input ends).
void WaitForEnter() {
    WriteText(stdout, "\nAppuyez sur Entrée pour fermer cette fenêtre.\n");
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    wchar_t typed[64];
    DWORD count = 0;
    while (::ReadConsoleW(input, typed, 64, &count, nullptr) != 0 && count > 0) {
        if (std::wmemchr(typed, L'\r', count) != nullptr || std::wmemchr(typed, L'\n', count) != nullptr) {
            return;
        }
    }
}

}  // namespace

}  // namespace coupilo::cli

// wmain takes the arguments as UTF-16, whatever the ANSI code page is.
int wmain(int argc, wchar_t** wideArgv) {
    std::vector<std::string> arguments = coupilo::cli::Utf8Arguments(argc, wideArgv);
    // A double click shows the help, which stays on screen until Enter.
    const bool fromExplorer = coupilo::cli::StartedFromExplorer(argc);
    if (fromExplorer) {
        arguments.emplace_back("--help");
        ++argc;
    }
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    coupilo::cli::PrepareConsole();
    const int status = coupilo::cli::RunTool(argc, argv.data());
    if (fromExplorer) {
        coupilo::cli::WaitForEnter();
    }
    return status;
}
