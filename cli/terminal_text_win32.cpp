#include "app/win32.h"

#include <io.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

#include "cli/terminal_text.h"

namespace coupilo::cli {

namespace {

// The console behind `stream`, or null for a file, a pipe or the null device.
HANDLE ConsoleOf(std::FILE* stream) {
    const intptr_t os = _get_osfhandle(_fileno(stream));
    const HANDLE handle = reinterpret_cast<HANDLE>(os);
    DWORD mode = 0;
    if (os == -1 || handle == nullptr || ::GetConsoleMode(handle, &mode) == 0) {
        return nullptr;
    }
    return handle;
}

}  // namespace

bool WriteText(std::FILE* stream, std::string_view text) {
    if (std::fflush(stream) != 0) {
        return false;
    }
    const HANDLE console = ConsoleOf(stream);
    if (console == nullptr) {
        return std::fwrite(text.data(), 1, text.size(), stream) == text.size() && std::fflush(stream) == 0;
    }
    if (text.empty()) {
        return true;
    }
    // The tool's texts are valid UTF-8; a stray byte shows as U+FFFD.
    const int units = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(units > 0 ? units : 0), L'\0');
    if (units > 0) {
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), units);
    }
    // Older consoles take a limited buffer per call: the text goes in pieces.
    constexpr std::size_t kPiece = 8192;
    for (std::size_t at = 0; at < wide.size();) {
        std::size_t count = std::min(kPiece, wide.size() - at);
        if (count < wide.size() - at && IS_HIGH_SURROGATE(wide[at + count - 1])) {
            --count;  // a pair stays in one piece
        }
        DWORD written = 0;
        if (::WriteConsoleW(console, wide.data() + at, static_cast<DWORD>(count), &written, nullptr) == 0 || written == 0) {
            errno = EIO;
            return false;
        }
        at += written;
    }
    return true;
}

int ErrorColumns() {
    const HANDLE console = ConsoleOf(stderr);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (console == nullptr || ::GetConsoleScreenBufferInfo(console, &info) == 0) {
        return 0;
    }
    return info.srWindow.Right - info.srWindow.Left + 1;
}

}  // namespace coupilo::cli
