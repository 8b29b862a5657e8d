#include "support/host_command.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/path_text.h"

namespace coupilo::test {

namespace {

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
    const std::filesystem::path status = std::filesystem::temp_directory_path() /
        ("coupilo-host-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++runs));
    std::filesystem::path partial = status;
    partial += ".part";
    const std::string script = "(" + command + "); echo $? >" + HostShellPath(partial) + " && mv " +
                               HostShellPath(partial) + " " + HostShellPath(status);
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
    while (!std::filesystem::exists(status, error) && ::GetTickCount64() < deadline) {
        ::Sleep(5);
    }
    std::ifstream in(status);
    int code = -1;
    in >> code;
    in.close();
    std::filesystem::remove(status, error);
    return code;
#else
    return std::system(command.c_str());
#endif
}

}  // namespace coupilo::test
