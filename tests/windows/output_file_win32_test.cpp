// Windows' rename onto a name that is held open for a moment, as another run's
// rename of its output onto the same name holds it: the commit waits for the
// name, a bounded time, and then puts the whole output under it.
#include "app/win32.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>
#include <vector>

#include "app/output_file.h"
#include "app/system_calls.h"
#include "support/mp3_builder.h"
#include "support/scratch_dir.h"

namespace coupilo::app {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

const Bytes kOld{'o', 'l', 'd'};
const Bytes kNew{'n', 'e', 'w', '!'};

// The final name opened as MoveFileExW opens the file it renames: for deletion,
// sharing everything, so the file can still be read, written and renamed.
HANDLE HoldAsARenameDoes(const fs::path& path) {
    return ::CreateFileW(path.c_str(), DELETE | SYNCHRONIZE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Each try of the commit's rename, through the table of system calls, and the
// hold that the first refused try ends (the other rename finishing), unless the
// hold is for good. The waits between tries are counted, not slept: what ends
// the hold is the refusal, never the clock.
struct RenameTries {
    std::vector<DWORD> refusals;  // GetLastError of each refused try
    std::vector<DWORD> waitsMs;
    int tries = 0;
    HANDLE hold = INVALID_HANDLE_VALUE;
    bool releaseAfterFirstRefusal = true;
    DWORD forcedRefusal = 0;  // when set, every try is refused so, without renaming
};
RenameTries* g_tries = nullptr;

BOOL WINAPI CountedMove(LPCWSTR from, LPCWSTR to, DWORD flags) {
    ++g_tries->tries;
    if (g_tries->forcedRefusal != 0) {
        g_tries->refusals.push_back(g_tries->forcedRefusal);
        ::SetLastError(g_tries->forcedRefusal);
        return FALSE;
    }
    if (RealSystemCalls().MoveFileExW(from, to, flags)) {
        return TRUE;
    }
    const DWORD error = ::GetLastError();
    g_tries->refusals.push_back(error);
    if (g_tries->releaseAfterFirstRefusal && g_tries->hold != INVALID_HANDLE_VALUE) {
        ::CloseHandle(g_tries->hold);
        g_tries->hold = INVALID_HANDLE_VALUE;
    }
    ::SetLastError(error);
    return FALSE;
}

VOID WINAPI CountedSleep(DWORD milliseconds) { g_tries->waitsMs.push_back(milliseconds); }

class HeldNameTest : public ::testing::Test {
protected:
    HeldNameTest() {
        test::WriteFileBytes(final, kOld);
        g_tries = &tries;
        SystemCalls calls = RealSystemCalls();
        calls.MoveFileExW = CountedMove;
        calls.Sleep = CountedSleep;
        m_previous = SetSystemCallsForTest(calls);
    }
    ~HeldNameTest() override {
        SetSystemCallsForTest(m_previous);
        if (tries.hold != INVALID_HANDLE_VALUE) {
            ::CloseHandle(tries.hold);
        }
        g_tries = nullptr;
    }

    // The output, written and ready to commit over `final`.
    OutputFile Written() {
        OutputCreation creation = OutputFile::Create(final, OutputName::Made, OutputReplace::Replace);
        EXPECT_EQ(creation.status, OutputStatus::Ready) << creation.error.message();
        EXPECT_TRUE(creation.file->Stream().Write(kNew.data(), kNew.size()));
        return std::move(*creation.file);
    }

    test::ScratchDir dir;
    const fs::path final = dir / "same.mp3";
    RenameTries tries;

private:
    SystemCalls m_previous{};
};

TEST_F(HeldNameTest, TwoRenamesOntoOneNameTheSecondWaitsForTheFirst) {
    OutputFile out = Written();
    tries.hold = HoldAsARenameDoes(final);
    ASSERT_NE(tries.hold, INVALID_HANDLE_VALUE) << ::GetLastError();

    ASSERT_TRUE(out.Commit()) << out.Error().message();
    // The first try met the held name, as a second run's rename does; the next
    // one, after the hold ended, put the output there.
    ASSERT_EQ(tries.refusals.size(), 1u);
    EXPECT_TRUE(tries.refusals[0] == ERROR_ACCESS_DENIED || tries.refusals[0] == ERROR_SHARING_VIOLATION)
        << tries.refusals[0];
    EXPECT_EQ(tries.tries, 2);
    EXPECT_EQ(tries.waitsMs.size(), 1u);
    EXPECT_EQ(test::ReadFileBytes(final), kNew);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator{}), 1);
}

TEST_F(HeldNameTest, ANameHeldForGoodFailsTheCommitAfterBoundedTries) {
    OutputFile out = Written();
    tries.hold = HoldAsARenameDoes(final);
    ASSERT_NE(tries.hold, INVALID_HANDLE_VALUE) << ::GetLastError();
    tries.releaseAfterFirstRefusal = false;

    EXPECT_FALSE(out.Commit());
    EXPECT_EQ(out.Error().value(), static_cast<int>(tries.refusals.back()));
    EXPECT_GT(tries.tries, 1);
    EXPECT_LE(tries.tries, 30);
    EXPECT_EQ(static_cast<int>(tries.refusals.size()), tries.tries);
    // A wait between each two tries, all of them together a bounded time.
    EXPECT_EQ(static_cast<int>(tries.waitsMs.size()), tries.tries - 1);
    EXPECT_LE(std::accumulate(tries.waitsMs.begin(), tries.waitsMs.end(), DWORD{0}), 5000u);
    ::CloseHandle(tries.hold);
    tries.hold = INVALID_HANDLE_VALUE;
    // The name keeps what it had, and the hidden file is gone.
    EXPECT_EQ(test::ReadFileBytes(final), kOld);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator{}), 1);
}

TEST_F(HeldNameTest, AnotherRefusalIsNotTriedAgain) {
    OutputFile out = Written();
    tries.forcedRefusal = ERROR_DISK_FULL;  // not a name that another rename holds

    EXPECT_FALSE(out.Commit());
    EXPECT_EQ(out.Error().value(), ERROR_DISK_FULL);
    EXPECT_EQ(tries.tries, 1);
    EXPECT_TRUE(tries.waitsMs.empty());
    EXPECT_EQ(test::ReadFileBytes(final), kOld);
}

}  // namespace
}  // namespace coupilo::app
