// The tool's UTF-8 texts in a console of its own, whatever the console's code
// page: each character arrives as itself; a file gets the UTF-8 bytes.
#include "app/win32.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "cli/terminal_text.h"

namespace coupilo::cli {
namespace {

const char kText[] = "Accès refusé : « Été » — 日本";
const wchar_t kShown[] = L"Accès refusé : « Été » — 日本";

TEST(TerminalText, AConsoleShowsTheCharactersWhateverItsCodePage) {
    ::FreeConsole();
    if (::AllocConsole() == 0) {
        GTEST_SKIP() << "no console can be made here";
    }
    ASSERT_NE(::SetConsoleOutputCP(850), 0);
    // Read and write: the test reads back what the console shows.
    const HANDLE handle = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    std::FILE* console = _fdopen(_open_osfhandle(reinterpret_cast<intptr_t>(handle), 0), "wb");
    ASSERT_NE(console, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO before{};
    ASSERT_NE(::GetConsoleScreenBufferInfo(handle, &before), 0);

    ASSERT_TRUE(WriteText(console, kText));

    std::wstring shown(std::wcslen(kShown), L'\0');
    DWORD read = 0;
    ASSERT_NE(::ReadConsoleOutputCharacterW(handle, shown.data(), static_cast<DWORD>(shown.size()),
                                            before.dwCursorPosition, &read),
              0);
    shown.resize(read);
    EXPECT_EQ(shown, kShown);
    std::fclose(console);
    ::FreeConsole();
}

TEST(TerminalText, AFileGetsTheUtf8Bytes) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(WriteText(file, std::string(kText) + "\r\n"));
    std::rewind(file);
    char bytes[128] = {};
    const std::size_t count = std::fread(bytes, 1, sizeof bytes, file);
    EXPECT_EQ(std::string(bytes, count), std::string(kText) + "\r\n");
    std::fclose(file);
}

}  // namespace
}  // namespace coupilo::cli
