// What Windows would write under another name than the one given, refused
// before anything is written; and the system's reasons in UTF-8 whatever the
// ANSI code page.
#include "app/win32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/output_file.h"
#include "app/path_text.h"
#include "support/scratch_dir.h"

namespace coupilo::app {
namespace {

namespace fs = std::filesystem;

// Win32 opens "aux.mp3" as the device AUX and writes "fin." as "fin": an output
// under such a name would be reported as a file that is not there.
TEST(WindowsNames, NamesWindowsWouldChangeAreRefusedWithNothingWritten) {
    const char* const names[] = {"aux.mp3",  "nul.mp3",  "con.cue",       "com1.txt", "LPT9.mp3",
                                 "Prn .mp3", "com\xC2\xB9.mp3", "fin.",   "fin ",     "fin. . ",
                                 "pistes./a.mp3", "aux/a.mp3", "con",     "nul.mp3/a.mp3"};
    for (const OutputName kind : {OutputName::Given, OutputName::Made}) {
        for (const char* name : names) {
            test::ScratchDir dir;
            fs::create_directory(dir / "pistes");
            const OutputCreation creation = OutputFile::Create(dir.Path() / TextPath(name), kind);
            EXPECT_EQ(creation.status, OutputStatus::CannotCreate) << name;
            EXPECT_EQ(creation.error.value(), ERROR_INVALID_NAME) << name;
            EXPECT_FALSE(creation.file.has_value()) << name;
            std::size_t entries = 0;
            for (const auto& entry : fs::recursive_directory_iterator(dir.Path())) {
                entries += entry.is_regular_file() ? 1 : 0;
            }
            EXPECT_EQ(entries, 0u) << name;
        }
    }
}

TEST(WindowsNames, NamesWindowsKeepAreWritten) {
    test::ScratchDir dir;
    fs::create_directory(dir / "pistes.d");
    for (const char* name : {"auxiliaire.mp3", "nul_.mp3", "com10.mp3", ".cache.mp3", "pistes.d/a. b.mp3",
                             "./x.mp3", "pistes.d/../y.mp3"}) {
        OutputCreation creation = OutputFile::Create(dir.Path() / TextPath(name), OutputName::Given);
        ASSERT_EQ(creation.status, OutputStatus::Ready) << name << ": " << creation.error.message();
        ASSERT_TRUE(creation.file->Commit()) << name;
        EXPECT_TRUE(fs::is_regular_file(dir.Path() / TextPath(name))) << name;
    }
}

// NUL alone is the discard device, asked for by that name: written directly.
TEST(WindowsNames, NulAloneIsTheDiscardDevice) {
    test::ScratchDir dir;
    for (const fs::path& path : {fs::path(L"NUL"), dir.Path() / L"nul"}) {
        OutputCreation creation = OutputFile::Create(path, OutputName::Given);
        ASSERT_EQ(creation.status, OutputStatus::Ready) << path;
        EXPECT_TRUE(creation.file->IsDirect());
        const char bytes[] = "discarded";
        EXPECT_TRUE(creation.file->Stream().Write(bytes, sizeof bytes));
        EXPECT_TRUE(creation.file->Commit());
    }
    EXPECT_TRUE(fs::is_empty(dir.Path()));
}

bool IsUtf8(const std::string& text) {
    const int wide = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                           static_cast<int>(text.size()), nullptr, 0);
    return text.empty() || wide > 0;
}

// The runtime's category words the reasons in the ANSI code page; ours says the
// same words in UTF-8, without the ".\r\n" at their end.
TEST(WindowsNames, SystemReasonsAreTheSystemsWordsInUtf8) {
    for (const DWORD code : {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED,
                             ERROR_SHARING_VIOLATION, ERROR_DISK_FULL, ERROR_INVALID_NAME}) {
        const std::string ours = SystemCategory().message(static_cast<int>(code));
        EXPECT_TRUE(IsUtf8(ours)) << code;
        EXPECT_FALSE(ours.empty());
        EXPECT_NE(ours.back(), '\n');
        EXPECT_NE(ours.back(), '.');
        const std::error_code reason(static_cast<int>(code), SystemCategory());
        EXPECT_EQ(reason.default_error_condition(),
                  std::error_code(static_cast<int>(code), std::system_category()).default_error_condition());
    }
    EXPECT_EQ(std::error_code(ERROR_FILE_EXISTS, SystemCategory()), std::errc::file_exists);
    // Where the runtime's words are plain ASCII (an English system), they are ours.
    for (int code = 1; code < 300; ++code) {
        const std::string runtime = std::system_category().message(code);
        const bool ascii = std::all_of(runtime.begin(), runtime.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (ascii && runtime != "Unknown error code") {
            EXPECT_EQ(SystemCategory().message(code), runtime) << code;
        }
    }
}

}  // namespace
}  // namespace coupilo::app
