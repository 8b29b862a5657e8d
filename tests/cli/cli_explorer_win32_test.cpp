// The tool started as Explorer starts it on a double click: no arguments, in a
// console made for it alone. It shows the help and waits for Enter, instead of
// a window flashing closed; in a console it shares, no arguments stay a usage
// error, at once.
#include "app/win32.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::wstring kToolPath = [] { std::string p = COUPILO_CLI_PATH; return std::wstring(p.begin(), p.end()); }();
const wchar_t* const kTool = kToolPath.c_str();

struct Child {
    PROCESS_INFORMATION info{};
    ~Child() {
        if (info.hProcess != nullptr) {
            if (::WaitForSingleObject(info.hProcess, 0) == WAIT_TIMEOUT) {
                ::TerminateProcess(info.hProcess, 99);
            }
            ::CloseHandle(info.hProcess);
            ::CloseHandle(info.hThread);
        }
    }
};

bool Start(Child& child, DWORD flags) {
    std::wstring commandLine = L"\"" + std::wstring(kTool) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    return ::CreateProcessW(kTool, commandLine.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr,
                            &startup, &child.info) != 0;
}

// The text of the console attached to, from its first line.
std::wstring ScreenText() {
    const HANDLE screen = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    std::wstring text;
    if (screen != INVALID_HANDLE_VALUE && ::GetConsoleScreenBufferInfo(screen, &info) != 0) {
        text.resize(static_cast<std::size_t>(info.dwSize.X) * static_cast<std::size_t>(info.dwCursorPosition.Y + 1));
        DWORD read = 0;
        ::ReadConsoleOutputCharacterW(screen, text.data(), static_cast<DWORD>(text.size()), COORD{0, 0}, &read);
        text.resize(read);
    }
    if (screen != INVALID_HANDLE_VALUE) {
        ::CloseHandle(screen);
    }
    return text;
}

void PressEnter() {
    const HANDLE input = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    INPUT_RECORD keys[2]{};
    for (int i = 0; i < 2; ++i) {
        keys[i].EventType = KEY_EVENT;
        keys[i].Event.KeyEvent.bKeyDown = i == 0;
        keys[i].Event.KeyEvent.wRepeatCount = 1;
        keys[i].Event.KeyEvent.wVirtualKeyCode = VK_RETURN;
        keys[i].Event.KeyEvent.uChar.UnicodeChar = L'\r';
    }
    DWORD written = 0;
    ::WriteConsoleInputW(input, keys, 2, &written);
    ::CloseHandle(input);
}

TEST(CliExplorer, ADoubleClickShowsTheHelpAndWaitsForEnter) {
    Child child;
    ASSERT_TRUE(Start(child, CREATE_NEW_CONSOLE)) << ::GetLastError();
    ::FreeConsole();
    // The console exists once the child runs; the help is on it once the
    // prompt is.
    bool attached = false;
    std::wstring screen;
    for (int i = 0; i < 600 && screen.find(L"Entrée") == std::wstring::npos; ++i) {
        if (::WaitForSingleObject(child.info.hProcess, 50) != WAIT_TIMEOUT) {
            break;
        }
        attached = attached || ::AttachConsole(child.info.dwProcessId) != 0;
        if (attached) {
            screen = ScreenText();
        }
    }
    if (!attached) {
        GTEST_SKIP() << "the child's console cannot be reached here";
    }
    EXPECT_NE(screen.find(L"Utilisation"), std::wstring::npos);
    EXPECT_NE(screen.find(L"Appuyez sur Entrée"), std::wstring::npos);
    // Still waiting, until Enter.
    ASSERT_EQ(::WaitForSingleObject(child.info.hProcess, 500), static_cast<DWORD>(WAIT_TIMEOUT));
    PressEnter();
    ASSERT_EQ(::WaitForSingleObject(child.info.hProcess, 60000), static_cast<DWORD>(WAIT_OBJECT_0));
    DWORD status = 99;
    ::GetExitCodeProcess(child.info.hProcess, &status);
    EXPECT_EQ(status, 0u);
    ::FreeConsole();
}

TEST(CliExplorer, NoArgumentsInASharedConsoleAreAUsageError) {
    ::FreeConsole();
    if (::AllocConsole() == 0) {
        GTEST_SKIP() << "no console can be made here";
    }
    Child child;
    ASSERT_TRUE(Start(child, 0)) << ::GetLastError();
    ASSERT_EQ(::WaitForSingleObject(child.info.hProcess, 60000), static_cast<DWORD>(WAIT_OBJECT_0));
    DWORD status = 99;
    ::GetExitCodeProcess(child.info.hProcess, &status);
    EXPECT_EQ(status, 2u);
    ::FreeConsole();
}

}  // namespace
