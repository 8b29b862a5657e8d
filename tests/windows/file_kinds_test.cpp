// Windows' counterpart of the regular-file rule: only a file on a disk is read;
// a device, a named pipe, a folder or a missing name is refused at once.
#include "app/win32.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/file.h"
#include "support/scratch_dir.h"

namespace coupilo::test {
namespace {

namespace fs = std::filesystem;

TEST(WindowsFile, OpenForReadingTakesOnlyAFileOnADisk) {
    ScratchDir dir;
    WriteFileBytes(dir / "real.bin", Bytes(10, 'x'));
    EXPECT_TRUE(app::File::OpenForReading(dir / "real.bin"));

    const std::wstring pipeName =
        L"\\\\.\\pipe\\coupilo-test-" + std::to_wstring(::GetCurrentProcessId());
    const HANDLE pipe = ::CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE, 1, 4096,
                                           4096, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    const fs::path refused[] = {L"NUL", L"CON", fs::path(pipeName), dir.Path(), dir / "missing.bin"};
    for (const fs::path& path : refused) {
        EXPECT_FALSE(app::File::OpenForReading(path)) << path;
    }
    ::CloseHandle(pipe);
}

}  // namespace
}  // namespace coupilo::test
