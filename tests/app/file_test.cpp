#include "app/file.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/system_calls.h"
#include "support/file_faults.h"
#include "support/scratch_dir.h"

namespace coupilo::app {
namespace {

using test::Bytes;
using test::CopyCalls;
using test::FileOp;
using test::ScopedFileFaults;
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

// Puts `replaced` in place of the system's calls for the scope.
class ScopedSystemCalls {
public:
    explicit ScopedSystemCalls(const SystemCalls& replaced) : m_previous(SetSystemCallsForTest(replaced)) {}
    ~ScopedSystemCalls() { SetSystemCallsForTest(m_previous); }
    ScopedSystemCalls(const ScopedSystemCalls&) = delete;
    ScopedSystemCalls& operator=(const ScopedSystemCalls&) = delete;

private:
    SystemCalls m_previous;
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

#ifndef _WIN32  // POSIX-only: FIFOs, pipes, devices and /proc files, symbolic links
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

// A read call may give less than asked: a pipe gives only what has arrived. No
// pipe is opened as a file any more, so the file's reads are served from one.
// Here one piece of 1000 bytes arrives before each read call, and the writing
// end closes before the fifth; with `interrupted`, a signal cuts the first call
// short before any byte.
struct PipeFeed {
    int readEnd = -1;
    int writeEnd = -1;
    const Bytes* sent = nullptr;
    std::size_t piecesSent = 0;
    bool interrupt = false;
};
PipeFeed* g_feed = nullptr;

ssize_t ReadAsPiecesArrive(int, void* buffer, std::size_t bytes) {
    PipeFeed& feed = *g_feed;
    if (feed.interrupt) {
        feed.interrupt = false;
        errno = EINTR;
        return -1;
    }
    if (feed.piecesSent < 4) {
        const std::uint8_t* piece = feed.sent->data() + feed.piecesSent++ * 1000;
        if (::write(feed.writeEnd, piece, 1000) != 1000) {
            return -1;
        }
    } else if (feed.writeEnd >= 0) {
        ::close(std::exchange(feed.writeEnd, -1));
    }
    return RealSystemCalls().read(feed.readEnd, buffer, bytes);
}

class PipeRead : public ::testing::TestWithParam<bool> {};

TEST_P(PipeRead, WaitsForEveryPieceOfAPipe) {
    ScratchDir dir;
    test::WriteFileBytes(dir / "any.bin", Pattern(10));
    auto in = File::OpenForReading(dir / "any.bin");
    ASSERT_TRUE(in);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const Bytes sent = Pattern(4000);
    PipeFeed feed{ends[0], ends[1], &sent, 0, GetParam()};
    g_feed = &feed;
    SystemCalls calls = RealSystemCalls();
    calls.read = ReadAsPiecesArrive;
    Bytes got(5000);
    {
        ScopedSystemCalls replaced(calls);
        EXPECT_EQ(in->Read(got.data(), got.size()), 4000u);
    }
    g_feed = nullptr;
    ::close(ends[0]);
    EXPECT_EQ(feed.piecesSent, 4u);
    EXPECT_EQ(feed.writeEnd, -1) << "the read ended before the writing end closed";
    if (feed.writeEnd >= 0) {
        ::close(feed.writeEnd);
    }
    got.resize(4000);
    EXPECT_EQ(got, sent);
}

INSTANTIATE_TEST_SUITE_P(File, PipeRead, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "Interrupted" : "OnePiecePerCall");
});
#endif

// CopyRange over a 3 MiB source, so the buffer loop goes round several times.
constexpr std::size_t kSourceBytes = (3u << 20) + 123;

struct CopyCase {
    const char* name;
    std::uint64_t offsetBytes;
    std::uint64_t lengthBytes;
    std::uint64_t expectedBytes;  // what ends up copied
};
void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

// A source of kSourceBytes and an empty file to copy it to, both open.
struct CopyFiles {
    CopyFiles() {
        test::WriteFileBytes(dir / "from.bin", source);
        from = File::OpenForReading(dir / "from.bin");
        to = File::Create(dir / "to.bin");
    }
    Bytes Copied() const { return test::ReadFileBytes(dir / "to.bin"); }

    ScratchDir dir;
    const Bytes source = Pattern(kSourceBytes);
    std::optional<File> from;
    std::optional<File> to;
};

// Every way of copying: copy_file_range (Linux as it is), sendfile alone, and
// the read and write loop of a system without either.
class CopyRangeTest : public ::testing::TestWithParam<std::tuple<CopyCase, CopyCalls>> {};

TEST_P(CopyRangeTest, AppendsTheRangeAndLeavesTheSourceAfterIt) {
    const auto& [c, copyCalls] = GetParam();
    ScopedFileFaults faults(nullptr, copyCalls);
    CopyFiles files;
    ASSERT_TRUE(files.from && files.to);
    File& from = *files.from;
    File& to = *files.to;
    ASSERT_TRUE(to.Write("prefix", 6));  // the copy goes after what was written

    EXPECT_EQ(CopyRange(from, c.offsetBytes, c.lengthBytes, to), c.expectedBytes);
    EXPECT_EQ(from.Position(), c.offsetBytes + c.expectedBytes);
    EXPECT_EQ(to.Position(), 6 + c.expectedBytes);
    ASSERT_TRUE(to.Close());

    Bytes expected{'p', 'r', 'e', 'f', 'i', 'x'};
    const auto begin = files.source.begin() + static_cast<std::ptrdiff_t>(std::min(c.offsetBytes, kSourceBytes));
    expected.insert(expected.end(), begin, begin + static_cast<std::ptrdiff_t>(c.expectedBytes));
    EXPECT_EQ(files.Copied(), expected);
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
        ::testing::Values(CopyCalls::Kernel, CopyCalls::SendfileOnly, CopyCalls::BufferOnly)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_" + test::CopyCallsName(std::get<1>(info.param));
    });

#ifndef _WIN32  // Windows has no kernel copy between two files to answer for
// What copy_file_range answers, call after call; sendfile and the loop are the
// system's own. Only a real error may fail the copy: every other answer leaves
// the rest to the next way, from the right offset.
enum class KernelAnswer { Refuses, MovesNothing, MovesAPieceThenRefuses, InterruptedOnce, Fails };
struct KernelAnswerCase {
    const char* name;
    KernelAnswer answer;
    bool copies;
};
void PrintTo(const KernelAnswerCase& c, std::ostream* os) { *os << c.name; }

KernelAnswer g_answer = KernelAnswer::Refuses;
int g_kernelCalls = 0;

ssize_t ScriptedCopyFileRange(int in, off_t* inOffset, int out, off_t* outOffset, std::size_t bytes,
                              unsigned flags) {
    const int call = ++g_kernelCalls;
    const auto real = RealSystemCalls().copy_file_range;
    switch (g_answer) {
    case KernelAnswer::Refuses:
        errno = EXDEV;
        return -1;
    case KernelAnswer::MovesNothing:
        return 0;  // as for a file whose size the kernel does not know
    case KernelAnswer::MovesAPieceThenRefuses:
        if (call == 1) {
            return real(in, inOffset, out, outOffset, std::min<std::size_t>(bytes, 1000), flags);
        }
        errno = EXDEV;
        return -1;
    case KernelAnswer::InterruptedOnce:
        if (call == 1) {
            errno = EINTR;
            return -1;
        }
        return real(in, inOffset, out, outOffset, bytes, flags);
    case KernelAnswer::Fails:
        errno = EIO;
        return -1;
    }
    return -1;
}

class KernelCopyAnswer : public ::testing::TestWithParam<KernelAnswerCase> {};

TEST_P(KernelCopyAnswer, FallsBackOrFailsAsTheAnswerSays) {
    const KernelAnswerCase c = GetParam();
    if (RealSystemCalls().copy_file_range == nullptr) {
        GTEST_SKIP() << "this system has no copy_file_range";
    }
    CopyFiles files;
    ASSERT_TRUE(files.from && files.to);
    g_answer = c.answer;
    g_kernelCalls = 0;
    SystemCalls calls = RealSystemCalls();
    calls.copy_file_range = ScriptedCopyFileRange;
    std::optional<std::uint64_t> copied;
    {
        ScopedSystemCalls replaced(calls);
        copied = CopyRange(*files.from, 100, kSourceBytes - 200, *files.to);
    }
    EXPECT_GE(g_kernelCalls, 1);
    ASSERT_TRUE(files.to->Close());
    if (!c.copies) {
        EXPECT_FALSE(copied);
        return;
    }
    EXPECT_EQ(copied, kSourceBytes - 200);
    EXPECT_EQ(files.from->Position(), kSourceBytes - 100);
    EXPECT_EQ(files.Copied(), Bytes(files.source.begin() + 100, files.source.end() - 100));
}

INSTANTIATE_TEST_SUITE_P(
    File, KernelCopyAnswer,
    ::testing::Values(KernelAnswerCase{"Refuses", KernelAnswer::Refuses, true},
                      KernelAnswerCase{"MovesNothing", KernelAnswer::MovesNothing, true},
                      KernelAnswerCase{"MovesAPieceThenRefuses", KernelAnswer::MovesAPieceThenRefuses, true},
                      KernelAnswerCase{"InterruptedOnce", KernelAnswer::InterruptedOnce, true},
                      KernelAnswerCase{"Fails", KernelAnswer::Fails, false}),
    [](const auto& info) { return std::string(info.param.name); });
#endif

#ifndef _WIN32  // the read and copy calls of POSIX, counted
// CopyRangeInPieces takes the way measured fastest for its use: for a split
// the loop in 256 KiB reads, for a join the kernel's copy. Whichever way, the
// bytes are the range's, piece after piece.
struct WayCase {
    const char* name;
    CopyUse use;
    bool kernelCopies;
    std::size_t largestReadBytes;  // 0: no read at all
};
void PrintTo(const WayCase& c, std::ostream* os) { *os << c.name; }

int g_copyFileRangeCalls = 0;
std::size_t g_largestReadBytes = 0;

ssize_t ReadMeasured(int fd, void* buffer, std::size_t bytes) {
    g_largestReadBytes = std::max(g_largestReadBytes, bytes);
    return RealSystemCalls().read(fd, buffer, bytes);
}
ssize_t CopyFileRangeCounted(int in, off_t* inOffset, int out, off_t* outOffset, std::size_t bytes,
                             unsigned flags) {
    ++g_copyFileRangeCalls;
    return RealSystemCalls().copy_file_range(in, inOffset, out, outOffset, bytes, flags);
}

class CopyWayChoice : public ::testing::TestWithParam<WayCase> {};

TEST_P(CopyWayChoice, TakesTheMeasuredWayForItsUse) {
    const WayCase c = GetParam();
    if (RealSystemCalls().copy_file_range == nullptr) {
        GTEST_SKIP() << "this system has no copy_file_range";
    }
    CopyFiles files;
    ASSERT_TRUE(files.from && files.to);
    g_copyFileRangeCalls = 0;
    g_largestReadBytes = 0;
    SystemCalls calls = RealSystemCalls();
    calls.read = ReadMeasured;
    calls.copy_file_range = CopyFileRangeCounted;
    std::vector<std::uint64_t> reached;
    PieceCopy copied = PieceCopy::Failed;
    {
        ScopedSystemCalls replaced(calls);
        copied = CopyRangeInPieces(*files.from, 100, kSourceBytes - 100, *files.to, c.use,
                                   [&](std::uint64_t at) {
                                       reached.push_back(at);
                                       return true;
                                   });
    }
    EXPECT_EQ(copied, PieceCopy::Copied);
    EXPECT_EQ(g_copyFileRangeCalls > 0, c.kernelCopies);
    EXPECT_EQ(g_largestReadBytes, c.largestReadBytes);
    EXPECT_EQ(reached, std::vector<std::uint64_t>{kSourceBytes - 100});  // one piece
    ASSERT_TRUE(files.to->Close());
    EXPECT_EQ(files.Copied(), Bytes(files.source.begin() + 100, files.source.end() - 100));
}

INSTANTIATE_TEST_SUITE_P(File, CopyWayChoice,
                         ::testing::Values(WayCase{"Split", CopyUse::TrackOfSplit, false, 256u << 10},
                                           WayCase{"Join", CopyUse::InputOfJoin, true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A split's loop writes at multiples of its buffer in the track, whatever was
// written before the copy, and the bytes stay the range's; across pieces too.
std::vector<std::pair<std::uint64_t, std::size_t>> g_writes;  // position in the file, bytes

ssize_t WriteRecorded(int fd, const void* buffer, std::size_t bytes) {
    const off_t at = RealSystemCalls().lseek(fd, 0, SEEK_CUR);
    g_writes.emplace_back(static_cast<std::uint64_t>(at), bytes);
    return RealSystemCalls().write(fd, buffer, bytes);
}

class CopyLoopAlignment : public ::testing::TestWithParam<std::size_t> {};

TEST_P(CopyLoopAlignment, WritesAtMultiplesOfTheBufferAfterTheFirst) {
    constexpr std::uint64_t kBuffer = 256u << 10;
    const std::size_t headBytes = GetParam();
    CopyFiles files;
    ASSERT_TRUE(files.from && files.to);
    const Bytes head(headBytes, 0x5A);
    ASSERT_TRUE(headBytes == 0 || files.to->Write(head.data(), head.size()));
    // Pieces of 32 MiB: a range longer than one, so the second piece goes on aligned.
    test::WriteFileBytes(files.dir / "long.bin", Pattern((33u << 20) + 777));
    std::optional<File> from = File::OpenForReading(files.dir / "long.bin");
    ASSERT_TRUE(from);
    const std::uint64_t begin = 1001;
    const std::uint64_t end = (33u << 20) + 500;
    g_writes.clear();
    SystemCalls calls = RealSystemCalls();
    calls.write = WriteRecorded;
    PieceCopy copied = PieceCopy::Failed;
    {
        ScopedSystemCalls replaced(calls);
        copied = CopyRangeInPieces(*from, begin, end, *files.to, CopyUse::TrackOfSplit,
                                   [](std::uint64_t) { return true; }, headBytes);
    }
    ASSERT_EQ(copied, PieceCopy::Copied);
    ASSERT_GE(g_writes.size(), 2u);
    EXPECT_EQ(g_writes.front().first, headBytes);
    EXPECT_EQ(g_writes.front().second, std::min<std::uint64_t>(kBuffer - headBytes % kBuffer, end - begin));
    std::uint64_t next = headBytes;
    for (std::size_t i = 0; i < g_writes.size(); ++i) {
        SCOPED_TRACE("write " + std::to_string(i));
        EXPECT_EQ(g_writes[i].first, next);
        EXPECT_LE(g_writes[i].second, kBuffer);
        if (i > 0) {
            EXPECT_EQ(g_writes[i].first % kBuffer, 0u);
        }
        next += g_writes[i].second;
    }
    EXPECT_EQ(next, headBytes + (end - begin));
    ASSERT_TRUE(files.to->Close());
    const Bytes longBytes = test::ReadFileBytes(files.dir / "long.bin");
    Bytes expected = head;
    expected.insert(expected.end(), longBytes.begin() + begin, longBytes.begin() + end);
    EXPECT_EQ(files.Copied(), expected);
}

// Nothing before; a short tag; one byte short of the buffer; exactly one buffer.
INSTANTIATE_TEST_SUITE_P(File, CopyLoopAlignment,
                         ::testing::Values(std::size_t{0}, std::size_t{1045}, (std::size_t{256} << 10) - 1,
                                           std::size_t{256} << 10));
#endif

TEST(File, SameFileThroughAHardLinkAndASymlinkButNotACopy) {
    ScratchDir dir;
    test::WriteFileBytes(dir / "a.mp3", Pattern(10));
    test::WriteFileBytes(dir / "copy.mp3", Pattern(10));
    std::filesystem::create_hard_link(dir / "a.mp3", dir / "hard.mp3");
    EXPECT_TRUE(IsSameFile(dir / "a.mp3", dir / "a.mp3"));
    EXPECT_TRUE(IsSameFile(dir / "a.mp3", dir / "hard.mp3"));
#ifdef _WIN32
    // The file index decides, not the spelling: names differ in case and in
    // their separators. (Symbolic links need a privilege on Windows, and wine
    // makes none.)
    EXPECT_TRUE(IsSameFile(dir / "a.mp3", dir / "A.MP3"));
    EXPECT_TRUE(IsSameFile(dir / "a.mp3", std::filesystem::path(dir.Path().wstring() + L"/a.mp3")));
#else
    std::filesystem::create_symlink(dir / "a.mp3", dir / "soft.mp3");
    EXPECT_TRUE(IsSameFile(dir / "soft.mp3", dir / "a.mp3"));
    EXPECT_FALSE(IsSameFile(dir / "a.mp3", dir / "A.MP3"));  // another name: no such file
#endif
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

#ifdef _WIN32
    // Windows renames and removes no file that is open without delete sharing,
    // as every output is: its path goes on naming it until it is closed.
    std::error_code refused;
    std::filesystem::rename(dir / "out.mp3", dir / "moved.mp3", refused);
    EXPECT_TRUE(refused);
    EXPECT_FALSE(std::filesystem::remove(dir / "out.mp3", refused));
    EXPECT_TRUE(out->IsAt(dir / "out.mp3"));
    ASSERT_TRUE(out->Truncate(1000));
    EXPECT_EQ(out->Position(), 5000u);  // the position stays
    EXPECT_TRUE(out->Close());
    EXPECT_EQ(test::ReadFileBytes(dir / "out.mp3"), Bytes(bytes.begin(), bytes.begin() + 1000));
#else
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
#endif
}

class FileFaultTest : public ::testing::TestWithParam<FileOp> {};

// A call that fails fails its own operation only, each time, and the others go
// on working.
TEST_P(FileFaultTest, FailingCallFailsThatOperationAsTheSystemWould) {
    const FileOp failing = GetParam();
    ScratchDir dir;
    test::WriteFileBytes(dir / "in.bin", Pattern(3000));
    ScopedFileFaults faults([failing](FileOp op) { return op == failing ? EIO : 0; });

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
    // The kernel's copy reads and writes, and the source is placed after it.
    const bool copyFails = failing == FileOp::Read || failing == FileOp::Write ||
                           failing == FileOp::Seek || failing == FileOp::KernelCopy;
    EXPECT_EQ(!CopyRange(*in, 0, 2000, *out), copyFails);
    EXPECT_EQ(!out->Truncate(10), failing == FileOp::Truncate);
    EXPECT_TRUE(in->Close());  // only read: its close is never failed
    EXPECT_EQ(!out->Close(), failing == FileOp::Close);
    EXPECT_FALSE(in->IsOpen());  // closed either way
    EXPECT_FALSE(out->IsOpen());
}

constexpr FileOp kFailingOps[] = {FileOp::Open,  FileOp::Create, FileOp::Read,    FileOp::Write,
                                  FileOp::Seek,  FileOp::Close,  FileOp::Truncate,
#ifndef _WIN32  // Windows has no kernel copy to fail
                                  FileOp::KernelCopy,
#endif
};

INSTANTIATE_TEST_SUITE_P(File, FileFaultTest, ::testing::ValuesIn(kFailingOps),
                         [](const auto& info) { return std::string(test::OpName(info.param)); });

// A copy that fails part way reports failure, whichever of its reads or writes
// fails, on every way of copying.
class CopyFaultTest : public ::testing::TestWithParam<CopyCalls> {};

TEST_P(CopyFaultTest, CopyFailsWhenAnyReadOrWriteFails) {
    const CopyCalls copyCalls = GetParam();
    int total = 0;
    {
        CopyFiles files;
        ASSERT_TRUE(files.from && files.to);
        ScopedFileFaults counting(
            [&](FileOp op) {
                total += op == FileOp::Read || op == FileOp::Write;
                return 0;
            },
            copyCalls);
        ASSERT_EQ(CopyRange(*files.from, 0, kSourceBytes, *files.to), kSourceBytes);
    }
    // The loop reads and writes buffers of 256 KiB or less, in turn.
    ASSERT_GE(total, copyCalls == CopyCalls::BufferOnly ? 8 : 2);
    for (int failingCall = 1; failingCall <= total; ++failingCall) {
        SCOPED_TRACE("read or write " + std::to_string(failingCall) + " of " + std::to_string(total));
        CopyFiles files;
        ASSERT_TRUE(files.from && files.to);
        int calls = 0;
        ScopedFileFaults faults(
            [&](FileOp op) {
                return (op == FileOp::Read || op == FileOp::Write) && ++calls == failingCall ? EIO : 0;
            },
            copyCalls);
        EXPECT_FALSE(CopyRange(*files.from, 0, kSourceBytes, *files.to));
    }
}

INSTANTIATE_TEST_SUITE_P(File, CopyFaultTest,
                         ::testing::Values(CopyCalls::Kernel, CopyCalls::SendfileOnly,
                                           CopyCalls::BufferOnly),
                         [](const auto& info) { return std::string(test::CopyCallsName(info.param)); });

}  // namespace
}  // namespace coupilo::app
