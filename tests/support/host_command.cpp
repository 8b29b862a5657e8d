/*
 * Runs programs of the host machine for tests and quotes their paths and arguments so that they
 * arrive whole. Outside Windows a command goes straight to std::system, while a program with
 * arguments is spawned without a shell. On Windows the code first looks for wine's path function
 * in kernel32: when it is there, commands go to /bin/sh and their status comes back through a
 * temporary file. RunProgramToFiles splits there by name: a *.exe is started directly with
 * inherited handles, and anything else becomes a quoted command line for RunHostCommand.
 */
#include "support/host_command.h"

#ifdef _WIN32
#include "app/win32.h"
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. posix_spawnp is handed it so that the child gets
// the test's own environment.
extern char** environ;
#endif

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/path_text.h"

namespace coupilo::test {

namespace {

// Single quotes keep everything literal in a POSIX shell except a single quote, so that one closes
// the quotes, is written escaped and opens them again: it's becomes 'it'\''s'. Empty text gives
// '', which still counts as an argument.
std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

#ifdef _WIN32

// wine's own export that maps a Windows path to the Unix one; absent on Windows.
using UnixFileName = char*(CDECL*)(const wchar_t* path);

// Looked up at run time, since linking to the export would keep the tests from starting on
// Windows. RunHostCommand also takes a null answer as the sign that this is not wine.
UnixFileName WineUnixFileName() {
    const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    return kernel ? reinterpret_cast<UnixFileName>(
                        reinterpret_cast<void*>(::GetProcAddress(kernel, "wine_get_unix_file_name")))
                  : nullptr;
}

// One argument of a Windows command line, as CommandLineToArgvW reads it back:
// inside quotes, backslashes are literal except before a quote.
std::wstring CommandLineArgument(const std::wstring& argument) {
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // The backslashes are written only now that the character after them is known. Before a
        // quote, n of them become 2n + 1: the pairs read back as n and the odd one escapes the
        // quote, so one backslash and a quote become three and a quote.
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

#endif

}  // namespace

std::string HostShellPath(const std::filesystem::path& path) {
#ifdef _WIN32
    if (const UnixFileName unixName = WineUnixFileName()) {
        const std::wstring absolute = std::filesystem::absolute(path).wstring();
        if (char* name = unixName(absolute.c_str())) {
            // Copied first, because the buffer is freed on the next line. When wine gives no name,
            // the path's own text is used below.
            std::string text = name;
            ::HeapFree(::GetProcessHeap(), 0, name);
            return ShellQuoted(text);
        }
    }
#endif
    return ShellQuoted(app::PathText(path));
}

int RunHostCommand(const std::string& command) {
#ifdef _WIN32
    if (WineUnixFileName() == nullptr) {
        return std::system(command.c_str());
    }
    // wine starts a Unix program from CreateProcessW but cannot wait for it: its
    // process handle is signalled at once. The shell therefore leaves the
    // status in a file, renamed into place when whole, and that is awaited.
    static int runs = 0;
    // The process id keeps apart test programs that run at the same time, the counter the calls
    // within one of them.
    const std::filesystem::path status = std::filesystem::temp_directory_path() /
        ("coupilo-host-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++runs));
    std::filesystem::path partial = status;
    partial += ".part";
    // The parentheses make a subshell, so an exit inside the command ends only that and the echo
    // still runs. For the command false the file holds 1.
    const std::string script = "(" + command + "); echo $? >" + HostShellPath(partial) + " && mv " +
                               HostShellPath(partial) + " " + HostShellPath(status);
    // The whole script is one argument, as sh -c needs it. CreateProcessW may write into its
    // command line, hence a string of its own rather than a constant.
    std::wstring line = L"/bin/sh -c " + CommandLineArgument(app::TextPath(script).wstring());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                          &process)) {
        return -1;
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    // Generous, so that only a hung program ends the wait.
    const ULONGLONG deadline = ::GetTickCount64() + 600'000;
    std::error_code error;
    // With the error_code overload a failed look counts as not there yet instead of throwing.
    while (!std::filesystem::exists(status, error) && ::GetTickCount64() < deadline) {
        ::Sleep(5);
    }
    std::ifstream in(status);
    // Stays -1 when the wait ran out and there is no file to open.
    int code = -1;
    in >> code;
    // Closed before the removal, as Windows does not delete a file that a stream still holds open.
    in.close();
    std::filesystem::remove(status, error);
    return code;
#else
    // On POSIX this is a wait status, not an exit code: on Linux an exit with 1 arrives as 256.
    // Callers can rely on the comparison with 0 alone.
    return std::system(command.c_str());
#endif
}

#ifdef _WIN32

namespace {

// C:\a.mp3 and C:/a.mp3 pass; C:a.mp3, relative names and network paths do not, and so reach the
// program as they were given.
bool IsAbsoluteWindowsPath(const std::string& text) {
    return text.size() >= 3 && ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z')) &&
           text[1] == ':' && (text[2] == '\\' || text[2] == '/');
}

// A handle the child inherits, for one of its standard streams.
HANDLE InheritedFile(const std::filesystem::path& path, DWORD access, DWORD disposition) {
    // Handles are not inheritable by default; the TRUE here and the one given to CreateProcessW
    // are both needed for the child to get them.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         &inherit, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

int RunProgramToFiles(const std::string& program, const std::vector<std::string>& args,
                      const std::filesystem::path& outFile, const std::filesystem::path& errFile) {
    // The length test keeps size() - 4 from wrapping on short names. The match is case sensitive.
    const bool windowsProgram = program.size() > 4 && program.compare(program.size() - 4, 4, ".exe") == 0;
    if (!windowsProgram) {
        std::string command = ShellQuoted(program);
        for (const std::string& arg : args) {
            command += ' ';
            command += IsAbsoluteWindowsPath(arg) ? HostShellPath(app::TextPath(arg)) : ShellQuoted(arg);
        }
        command += " </dev/null >" + HostShellPath(outFile) + " 2>" + HostShellPath(errFile);
        return RunHostCommand(command);
    }
    std::wstring line = CommandLineArgument(app::TextPath(program).wstring());
    for (const std::string& arg : args) {
        line += L' ';
        line += CommandLineArgument(app::TextPath(arg).wstring());
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    // An empty input, so that a program that reads it meets the end at once instead of waiting.
    startup.hStdInput = InheritedFile(L"NUL", GENERIC_READ, OPEN_EXISTING);
    startup.hStdOutput = InheritedFile(outFile, GENERIC_WRITE, CREATE_ALWAYS);
    startup.hStdError = InheritedFile(errFile, GENERIC_WRITE, CREATE_ALWAYS);
    PROCESS_INFORMATION process{};
    int status = -1;
    if (::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                         &process)) {
        ::WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        if (::GetExitCodeProcess(process.hProcess, &code)) {
            // A crash code such as 0xC0000005 comes out negative, but still nonzero.
            status = static_cast<int>(code);
        }
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    }
    // These are the parent's own handles, closed whether or not the program started. A file that
    // could not be opened left INVALID_HANDLE_VALUE, which must not be closed.
    for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
        if (handle != INVALID_HANDLE_VALUE) {
            ::CloseHandle(handle);
        }
    }
    return status;
}

#else

int RunProgramToFiles(const std::string& program, const std::vector<std::string>& args,
                      const std::filesystem::path& outFile, const std::filesystem::path& errFile) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child opens both files itself before the program begins. Each has its own offset, so the
    // two paths must differ or the outputs overwrite each other. Standard input stays the test's
    // own.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    // The casts only suit the signature: the strings are not changed, and they outlive the call.
    // By convention the first entry is the program's name, and the null pointer ends the list.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    int status = -1;
    // Looks the program up on PATH when its name has no slash. Where the system notices a failed
    // start only in the child, that child exits with 127 instead.
    if (posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int waitStatus = 0;
        ::waitpid(pid, &waitStatus, 0);
        // Exit 3 gives 3; a program ended by signal 11 gives 139, as a shell would report it.
        status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
    }
    posix_spawn_file_actions_destroy(&actions);
    return status;
}

#endif

}  // namespace coupilo::test
