#include "app/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <chrono>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>

#include "support/scratch_dir.h"

namespace coupilo::app {
namespace {

using test::Bytes;
using test::ScratchDir;

constexpr std::uint64_t kFiveGiB = std::uint64_t{5} << 30;

// Bytes whose value depends on their offset, so a copy from the wrong place or
// in the wrong order shows.
Bytes Pattern(std::size_t count, std::size_t start = 0) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = start + i;
        bytes[i] = static_cast<std::uint8_t>((at * 131u) ^ (at >> 8));
    }
    return bytes;
}

// Clears the hook whatever way a test ends.
struct HookGuard {
    explicit HookGuard(FileFaultHook hook) { SetFileFaultHook(std::move(hook)); }
    ~HookGuard() { SetFileFaultHook(nullptr); }
};

TEST(File, ReadsWritesAndSeeksBeyondFourGiB) {
    ScratchDir dir;
    const auto path = dir / "sparse.bin";
    {
        auto out = File::Create(path);
        ASSERT_TRUE(out);
        ASSERT_TRUE(out->Write("head", 4));
        ASSERT_TRUE(out->Seek(kFiveGiB));  // the gap stays a hole
        ASSERT_EQ(out->Position(), kFiveGiB);
        ASSERT_TRUE(out->Write("tail", 4));
        EXPECT_EQ(out->Position(), kFiveGiB + 4);
        EXPECT_EQ(out->Size(), kFiveGiB + 4);
        ASSERT_TRUE(out->Close());
        EXPECT_FALSE(out->IsOpen());
    }
    auto in = File::OpenForReading(path);
    ASSERT_TRUE(in);
    EXPECT_EQ(in->Size(), kFiveGiB + 4);
    ASSERT_TRUE(in->Seek(kFiveGiB - 2));
    char got[8] = {};
    EXPECT_EQ(in->Read(got, sizeof got), 6u);  // 2 hole bytes, "tail", then the end
    EXPECT_EQ(std::memcmp(got, "\0\0tail", 6), 0);
    EXPECT_EQ(in->Read(got, sizeof got), 0u);
    ASSERT_TRUE(in->Seek(0));
    EXPECT_EQ(in->Read(got, 4), 4u);
    EXPECT_EQ(std::memcmp(got, "head", 4), 0);

    // A range beyond 4 GiB copies from the right place.
    auto copy = File::Create(dir / "copy.bin");
    ASSERT_TRUE(copy);
    EXPECT_EQ(CopyRange(*in, kFiveGiB, 100, *copy), 4u);
    EXPECT_EQ(in->Position(), kFiveGiB + 4);
    ASSERT_TRUE(copy->Close());
    EXPECT_EQ(test::ReadFileBytes(dir / "copy.bin"), (Bytes{'t', 'a', 'i', 'l'}));
}

TEST(File, CreateEmptiesAnExistingFile) {
    ScratchDir dir;
    const auto path = dir / "old.bin";
    test::WriteFileBytes(path, Pattern(1000));
    auto out = File::Create(path);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->Size(), 0u);
    ASSERT_TRUE(out->Close());
    EXPECT_FALSE(File::Create(dir / "no-such-folder" / "x.bin"));
}

TEST(File, MovedFromFileIsClosedAndReadsNothing) {
    ScratchDir dir;
    test::WriteFileBytes(dir / "a.bin", Pattern(10));
    auto in = File::OpenForReading(dir / "a.bin");
    ASSERT_TRUE(in);
    File moved = std::move(*in);
    EXPECT_FALSE(in->IsOpen());
    char byte;
    EXPECT_FALSE(in->Read(&byte, 1));
    EXPECT_FALSE(in->Close());
    EXPECT_EQ(moved.Read(&byte, 1), 1u);
}

// Only regular files are read: nothing else has a size that says what a read
// gives, and a FIFO without a writer would hold the open for ever.
TEST(File, OpenForReadingTakesOnlyARegularFileAndNeverWaits) {
    ScratchDir dir;
    test::WriteFileBytes(dir / "real.bin", Pattern(10));
    std::filesystem::create_symlink("real.bin", dir / "link.bin");
    EXPECT_TRUE(File::OpenForReading(dir / "link.bin"));  // a link to a file is that file

    ASSERT_EQ(::mkfifo((dir / "fifo.mp3").c_str(), 0600), 0);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    struct Refused {
        std::filesystem::path path;
        int error;
    };
    const Refused refused[] = {
        {dir / "fifo.mp3", ENODEV},
        {"/proc/self/fd/" + std::to_string(ends[0]), ENODEV},
        {"/dev/zero", ENODEV},
        {"/dev/null", ENODEV},
        {"/proc/self/status", ENODEV},
        {dir.Path(), EISDIR},
        {dir / "missing.bin", ENOENT},
    };
    for (const Refused& r : refused) {
        errno = 0;
        EXPECT_FALSE(File::OpenForReading(r.path)) << r.path;
        EXPECT_EQ(errno, r.error) << r.path;
    }
    ::close(ends[0]);
    ::close(ends[1]);
}

// CopyRange over a 3 MiB source, so the buffer loop goes round several times.
constexpr std::size_t kSourceBytes = (3u << 20) + 123;

struct CopyCase {
    const char* name;
    std::uint64_t offsetBytes;
    std::uint64_t lengthBytes;
    std::uint64_t expectedBytes;  // what ends up copied
};
void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

// Both ways of copying: the kernel's (no hook) and the plain loop that a set
// hook forces, with a hook that lets everything through.
class CopyRangeTest : public ::testing::TestWithParam<std::tuple<CopyCase, bool>> {};

TEST_P(CopyRangeTest, AppendsTheRangeAndLeavesTheSourceAfterIt) {
    const auto& [c, plainLoop] = GetParam();
    HookGuard guard(plainLoop ? FileFaultHook([](FileOp) { return false; }) : nullptr);
    ScratchDir dir;
    const Bytes source = Pattern(kSourceBytes);
    test::WriteFileBytes(dir / "from.bin", source);
    auto from = File::OpenForReading(dir / "from.bin");
    auto to = File::Create(dir / "to.bin");
    ASSERT_TRUE(from && to);
    ASSERT_TRUE(to->Write("prefix", 6));  // the copy goes after what was written

    EXPECT_EQ(CopyRange(*from, c.offsetBytes, c.lengthBytes, *to), c.expectedBytes);
    EXPECT_EQ(from->Position(), c.offsetBytes + c.expectedBytes);
    EXPECT_EQ(to->Position(), 6 + c.expectedBytes);
    ASSERT_TRUE(to->Close());

    Bytes expected{'p', 'r', 'e', 'f', 'i', 'x'};
    if (c.expectedBytes > 0) {
        expected.insert(expected.end(), source.begin() + static_cast<std::ptrdiff_t>(c.offsetBytes),
                        source.begin() + static_cast<std::ptrdiff_t>(c.offsetBytes + c.expectedBytes));
    }
    EXPECT_EQ(test::ReadFileBytes(dir / "to.bin"), expected);
}

INSTANTIATE_TEST_SUITE_P(
    File, CopyRangeTest,
    ::testing::Combine(
        ::testing::Values(CopyCase{"WholeFile", 0, kSourceBytes, kSourceBytes},
                          CopyCase{"Middle", 1000, (1u << 20) + 7, (1u << 20) + 7},
                          CopyCase{"RunningPastTheEnd", kSourceBytes - 500, 5000, 500},
                          CopyCase{"AtTheEnd", kSourceBytes, 10, 0},
                          CopyCase{"BeyondTheEnd", kSourceBytes + 10, 10, 0},
                          CopyCase{"Empty", 17, 0, 0}),
        ::testing::Bool()),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) ? "_PlainLoop" : "_Kernel");
    });

TEST(File, SameFileThroughAHardLinkAndASymlinkButNotACopy) {
    ScratchDir dir;
    test::WriteFileBytes(dir / "a.mp3", Pattern(10));
    test::WriteFileBytes(dir / "copy.mp3", Pattern(10));
    std::filesystem::create_hard_link(dir / "a.mp3", dir / "hard.mp3");
    std::filesystem::create_symlink(dir / "a.mp3", dir / "soft.mp3");
    EXPECT_TRUE(IsSameFile(dir / "a.mp3", dir / "a.mp3"));
    EXPECT_TRUE(IsSameFile(dir / "a.mp3", dir / "hard.mp3"));
    EXPECT_TRUE(IsSameFile(dir / "soft.mp3", dir / "a.mp3"));
    EXPECT_TRUE(IsSameFile(dir / "a.mp3", dir.Path() / "." / "a.mp3"));
    EXPECT_FALSE(IsSameFile(dir / "a.mp3", dir / "copy.mp3"));
    EXPECT_FALSE(IsSameFile(dir / "a.mp3", dir / "missing.mp3"));
    EXPECT_FALSE(IsSameFile(dir / "missing.mp3", dir / "missing.mp3"));
}

// A run takes back what it wrote through its own handle, and checks that its
// path still names the file before it calls it written.
TEST(File, TruncateCutsTheOpenFileAndIsAtFollowsItsPath) {
    ScratchDir dir;
    auto out = File::Create(dir / "out.mp3");
    ASSERT_TRUE(out);
    const Bytes bytes = Pattern(5000);
    ASSERT_TRUE(out->Write(bytes.data(), bytes.size()));
    EXPECT_TRUE(out->IsAt(dir / "out.mp3"));

    std::filesystem::rename(dir / "out.mp3", dir / "moved.mp3");
    test::WriteFileBytes(dir / "out.mp3", Pattern(100));  // another file under the old name
    EXPECT_FALSE(out->IsAt(dir / "out.mp3"));
    EXPECT_TRUE(out->IsAt(dir / "moved.mp3"));
    ASSERT_TRUE(out->Truncate(1000));
    EXPECT_EQ(out->Position(), 5000u);  // the position stays
    EXPECT_EQ(test::ReadFileBytes(dir / "out.mp3"), Pattern(100));
    EXPECT_EQ(test::ReadFileBytes(dir / "moved.mp3"), Bytes(bytes.begin(), bytes.begin() + 1000));

    std::filesystem::remove(dir / "moved.mp3");
    EXPECT_FALSE(out->IsAt(dir / "moved.mp3"));
    EXPECT_TRUE(out->Close());
    EXPECT_FALSE(out->IsAt(dir / "out.mp3"));  // a closed file is nowhere
}

const char* OpName(FileOp op) {
    switch (op) {
        case FileOp::Open: return "Open";
        case FileOp::Create: return "Create";
        case FileOp::Read: return "Read";
        case FileOp::Write: return "Write";
        case FileOp::Seek: return "Seek";
        case FileOp::Close: return "Close";
        case FileOp::Truncate: return "Truncate";
    }
    return "?";
}

class FileFaultTest : public ::testing::TestWithParam<FileOp> {};

// The hook fails only the one kind of operation; each call of that kind then
// reports failure, and the others go on working.
TEST_P(FileFaultTest, HookFailsThatOperationAsTheSystemWould) {
    const FileOp failing = GetParam();
    ScratchDir dir;
    test::WriteFileBytes(dir / "in.bin", Pattern(3000));
    HookGuard guard([failing](FileOp op) { return op == failing; });

    auto in = File::OpenForReading(dir / "in.bin");
    auto out = File::Create(dir / "out.bin");
    EXPECT_EQ(!in, failing == FileOp::Open);
    EXPECT_EQ(!out, failing == FileOp::Create);
    if (!in || !out) {
        return;
    }
    char buffer[16];
    EXPECT_EQ(!in->Read(buffer, sizeof buffer), failing == FileOp::Read);
    EXPECT_EQ(!out->Write(buffer, sizeof buffer), failing == FileOp::Write);
    EXPECT_EQ(!in->Seek(100), failing == FileOp::Seek);
    // A copy touches Seek, Read and Write, so it fails with any of them.
    const bool copyFails = failing == FileOp::Read || failing == FileOp::Write || failing == FileOp::Seek;
    EXPECT_EQ(!CopyRange(*in, 0, 2000, *out), copyFails);
    EXPECT_EQ(!out->Truncate(10), failing == FileOp::Truncate);
    EXPECT_EQ(!in->Close(), failing == FileOp::Close);
    EXPECT_EQ(!out->Close(), failing == FileOp::Close);
    EXPECT_FALSE(in->IsOpen());  // closed either way
    EXPECT_FALSE(out->IsOpen());
}

INSTANTIATE_TEST_SUITE_P(File, FileFaultTest,
                         ::testing::Values(FileOp::Open, FileOp::Create, FileOp::Read, FileOp::Write,
                                           FileOp::Seek, FileOp::Close, FileOp::Truncate),
                         [](const auto& info) { return std::string(OpName(info.param)); });

// A copy that fails part way reports failure, whichever read or write fails.
class CopyFaultTest : public ::testing::TestWithParam<int> {};

TEST_P(CopyFaultTest, CopyFailsWhenTheNthReadOrWriteFails) {
    const int failingCall = GetParam();
    ScratchDir dir;
    test::WriteFileBytes(dir / "in.bin", Pattern(kSourceBytes));
    auto in = File::OpenForReading(dir / "in.bin");
    auto out = File::Create(dir / "out.bin");
    ASSERT_TRUE(in && out);
    int calls = 0;
    HookGuard guard([&](FileOp op) {
        return (op == FileOp::Read || op == FileOp::Write) && ++calls == failingCall;
    });
    EXPECT_FALSE(CopyRange(*in, 0, kSourceBytes, *out));
}

// Reads and writes alternate: 1 is the first read, 2 its write, ... 8 the last write.
INSTANTIATE_TEST_SUITE_P(File, CopyFaultTest, ::testing::Range(1, 9));

}  // namespace
}  // namespace coupilo::app
