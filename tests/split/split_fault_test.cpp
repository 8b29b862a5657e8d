// A split under failing files: injected errors (every read, write, create,
// seek, open and close in turn, once or from then on), a real file-size limit
// on the split's own copy path, a destination folder that goes away, a source cut
// short or replaced during the run. Whatever happens, the run never claims
// success after a failure, leaves no descriptor open, no partial track and
// nothing outside its folder, and never changes the source.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "harden/fault_support.h"
#include "mp3/stream_analysis.h"
#include "split/split_messages.h"
#include "split/split_worker.h"
#include "support/fake_page.h"
#include "support/mp3_builder.h"
#include "support/scratch_dir.h"

namespace coupilo::split {
namespace {

namespace fs = std::filesystem;
using app::RunOutcome;
using test::Bytes;
using test::FakePage;
using test::FaultCase;
using test::FaultPlan;
using test::FileOp;
using test::ShownMessage;

ShownMessage Message(SplitMessageId id) {
    const SplitMessage message = SplitMessageFor(id);
    return {message.text, message.icon};
}

using Tracks = std::map<std::string, Bytes>;  // file name -> bytes

// A source as people have them: an ID3v2 tag, a LAME Info frame, 400 frames at
// 128 kbps (10.4 s) and an ID3v1 trailer, cut at 2, 5 and 8 s: four tracks.
class SplitFaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(musicDir);
        test::HeaderFields cbr;
        Bytes bytes = test::Id3v2Tag(test::Id3v2Utf16TitleBody("Concert", 40));
        test::Append(bytes, test::InfoFrame(cbr));
        test::Append(bytes, test::CbrStream(cbr, 400, true));
        test::Append(bytes, test::Id3v1TagBytes("Concert", "Groupe"));
        sourceBytes = bytes;
        test::WriteFileBytes(source, bytes);

        reference = RunClean(dir / "reference");
        ASSERT_EQ(reference.size(), 4u);
    }

    // A request as the split page builds it after choosing the source and
    // listing the cuts, with `folder` as the destination.
    SplitRequest Prepare(const fs::path& folder) const {
        SplitRequest request;
        request.source = source;
        request.stream = test::AnalysedStreamFacts(source);
        EXPECT_TRUE(request.stream.has_value());
        request.nameTemplate = "%file% - %track%";
        request.folder = folder.string() + "/";
        request.lines = test::DurationLines({"0:00", "0:02", "0:05", "0:08"});
        return request;
    }

    // A run without faults; `counter`, when given, sees its file operations.
    Tracks RunClean(const fs::path& folder, FaultPlan* counter = nullptr) {
        fs::create_directories(folder);
        FakePage page(kSplitIdleCaption);
        const SplitRequest request = Prepare(folder);
        std::optional<test::ScopedFaultPlan> hook;
        if (counter != nullptr) {
            hook.emplace(*counter);
        }
        EXPECT_EQ(SplitWorker(request, page), RunOutcome::Completed);
        EXPECT_EQ(page.Messages(), std::vector<ShownMessage>{Message(SplitMessageId::Completed)});
        return Files(folder);
    }

    static Tracks Files(const fs::path& folder) {
        Tracks tracks;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error)) {
            tracks[entry.path().filename().string()] = test::ReadFileBytes(entry.path());
        }
        return tracks;
    }

    // Whole tracks only, and only the first ones: track k is there exactly as
    // a clean run writes it, and so is every track before it.
    void ExpectWholeFirstTracks(const Tracks& written, std::size_t atLeast = 0) const {
        std::size_t k = 0;
        for (const auto& [name, bytes] : reference) {
            const auto found = written.find(name);
            if (found == written.end()) {
                break;
            }
            EXPECT_EQ(found->second, bytes) << name << " differs from a clean run's";
            ++k;
        }
        EXPECT_EQ(written.size(), k) << "a track is missing before a later one, or an extra file";
        EXPECT_GE(k, atLeast);
    }

    void ExpectEndedWithCreationError(const FakePage& page, RunOutcome outcome) const {
        EXPECT_EQ(outcome, RunOutcome::Failed);
        EXPECT_EQ(page.Messages(), std::vector<ShownMessage>{Message(SplitMessageId::CreationError)});
        EXPECT_EQ(page.CurrentCaption(), kSplitIdleCaption);
        EXPECT_TRUE(page.ChildrenEnabled());
        EXPECT_EQ(page.WorkerDoneCount(), 1);
    }

    test::ScratchDir dir;
    fs::path musicDir = dir / "music";
    fs::path source = musicDir / "concert.mp3";
    Bytes sourceBytes;
    Tracks reference;
};

// ---------------------------------------------------------------- injected errors

class SplitFileFault : public SplitFaultTest, public ::testing::WithParamInterface<FaultCase> {};

// Every operation of the case's kind that a clean run makes is failed in turn.
TEST_P(SplitFileFault, EndsWithCreationErrorAndLeavesWholeTracksOnly) {
    const FaultCase c = GetParam();
    FaultPlan counter = FaultPlan::CountOnly(c.copyCalls);
    RunClean(dir / "counted", &counter);
    const int total = counter.Seen(c.op);
    ASSERT_GT(total, 0);

    const fs::path out = dir / "out";
    for (int n = 1; n <= total; ++n) {
        SCOPED_TRACE(std::string(test::OpName(c.op)) + " " + std::to_string(n) + " of " +
                     std::to_string(total) + (c.sticky ? " and every later one" : " alone") + " fails");
        fs::remove_all(out);
        fs::create_directories(out);
        const test::TreeSnapshot outside = test::Snapshot(dir.Path(), {"out"});
        const int descriptors = test::OpenDescriptorCount();
        FakePage page(kSplitIdleCaption);
        const SplitRequest request = Prepare(out);
        FaultPlan plan(c, n);
        RunOutcome outcome;
        {
            test::ScopedFaultPlan hook(plan);
            outcome = SplitWorker(request, page);
        }
        ASSERT_TRUE(plan.Fired());
        // A copy the kernel cannot make goes on another way, to the same tracks.
        if (c.completes) {
            EXPECT_EQ(outcome, RunOutcome::Completed);
            EXPECT_EQ(page.Messages(), std::vector<ShownMessage>{Message(SplitMessageId::Completed)});
            EXPECT_EQ(Files(out), reference);
        } else {
            ExpectEndedWithCreationError(page, outcome);
            ExpectWholeFirstTracks(Files(out));
        }
        EXPECT_EQ(test::OpenDescriptorCount(), descriptors);
        EXPECT_EQ(test::Snapshot(dir.Path(), {"out"}), outside);
    }
}

INSTANTIATE_TEST_SUITE_P(
    SplitWorker, SplitFileFault,
    ::testing::ValuesIn(test::kFileFaultCases), test::FaultCaseName);

// ---------------------------------------------------------------- a real size limit

// Where the limit falls, from the sizes of a clean run's tracks (each holds its
// audio, then the 128-byte tag copy).
struct LimitCase {
    const char* name;
    int fullTrack;            // the limit lets this many tracks be written whole...
    std::int64_t extraBytes;  // ...and the next one up to its size plus this (< 0)
};
void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }

class SplitSizeLimit : public SplitFaultTest, public ::testing::WithParamInterface<LimitCase> {};

// No faults injected here: the tracks go through the way a split copies (the
// read and write loop), which must report the limit as a failure too.
TEST_P(SplitSizeLimit, FullDiskEndsWithCreationError) {
    const LimitCase c = GetParam();
    std::vector<std::uint64_t> sizes;
    for (const auto& [name, bytes] : reference) {
        sizes.push_back(bytes.size());
    }
    ASSERT_LT(sizes[0], sizes[1]);  // track 2 (3 s) is longer than track 1 (2 s)
    const std::uint64_t limit = sizes[static_cast<std::size_t>(c.fullTrack)] + c.extraBytes;
    ASSERT_GE(limit, c.fullTrack > 0 ? sizes[0] : 0);

    const fs::path out = dir / "out";
    fs::create_directories(out);
    const test::TreeSnapshot outside = test::Snapshot(dir.Path(), {"out"});
    FakePage page(kSplitIdleCaption);
    const SplitRequest request = Prepare(out);
    const int status = test::RunWithFileSizeLimit(limit, [&] {
        const int descriptors = test::OpenDescriptorCount();
        const RunOutcome outcome = SplitWorker(request, page);
        int faults = 0;
        faults |= outcome == RunOutcome::Failed ? 0 : 1;
        faults |= page.Messages() == std::vector<ShownMessage>{Message(SplitMessageId::CreationError)} ? 0 : 2;
        faults |= page.ChildrenEnabled() && page.CurrentCaption() == kSplitIdleCaption ? 0 : 4;
        faults |= test::OpenDescriptorCount() == descriptors ? 0 : 8;
        return faults;
    });
    EXPECT_EQ(status, 0) << "1: not Failed, 2: not the creation error alone, 4: page not idle, 8: descriptor left open";
    const Tracks written = Files(out);
    ExpectWholeFirstTracks(written);
    EXPECT_EQ(written.size(), static_cast<std::size_t>(c.fullTrack));
    EXPECT_EQ(test::Snapshot(dir.Path(), {"out"}), outside);
}

INSTANTIATE_TEST_SUITE_P(
    SplitWorker, SplitSizeLimit,
    ::testing::Values(LimitCase{"DuringTheFirstTrack", 0, -1000},
                      LimitCase{"DuringTheSecondTracksAudio", 1, -1000},
                      // The audio of track 2 fits exactly; its tag copy does not.
                      LimitCase{"DuringTheTagCopy", 1, -128},
                      LimitCase{"OneByteShortOfTheTag", 1, -1}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

// A real full disk: the destination is a small file system of its own, and the
// split's copy meets ENOSPC during track 2.
TEST_F(SplitFaultTest, RealFullDiskEndsWithCreationErrorAndKeepsTheTracksThatFit) {
    const fs::path out = dir / "small-disk";
    fs::create_directories(out);
    constexpr std::uint64_t kPage = 4096;
    auto pages = [&](std::uint64_t bytes) { return (bytes + kPage - 1) / kPage * kPage; };
    std::vector<std::uint64_t> sizes;
    for (const auto& [name, bytes] : reference) {
        sizes.push_back(bytes.size());
    }
    const std::uint64_t disk = pages(sizes[0]) + 2 * kPage;
    ASSERT_LT(disk, pages(sizes[0]) + pages(sizes[1]));
    FakePage page(kSplitIdleCaption);
    const SplitRequest request = Prepare(out);
    const test::TreeSnapshot outside = test::Snapshot(dir.Path(), {"small-disk"});
    const Tracks firstOnly = {*reference.begin()};
    const int status = test::RunOnSmallDisk(out, disk, [&] {
        const int descriptors = test::OpenDescriptorCount();
        const RunOutcome outcome = SplitWorker(request, page);
        int faults = 0;
        faults |= outcome == RunOutcome::Failed ? 0 : 1;
        faults |= page.Messages() == std::vector<ShownMessage>{Message(SplitMessageId::CreationError)} ? 0 : 2;
        faults |= page.ChildrenEnabled() && page.CurrentCaption() == kSplitIdleCaption ? 0 : 4;
        faults |= test::OpenDescriptorCount() == descriptors ? 0 : 8;
        faults |= Files(out) == firstOnly ? 0 : 16;
        return faults;
    });
    if (status == test::kNoSmallDisk) {
        GTEST_SKIP() << "no right to mount a small file system here; SplitSizeLimit covers a full disk";
    }
    EXPECT_EQ(status, 0) << "1: not Failed, 2: not the creation error alone, 4: page not idle, 8: descriptor left open, "
                            "16: not track 1 alone and whole";
    EXPECT_EQ(test::Snapshot(dir.Path(), {"small-disk"}), outside);
}

// The command-line tool as a batch job runs it, under a file-size limit
// (ulimit -f) with the signal at its default: the limit must end the run with
// the creation error and exit code 1, like a full disk, not kill the tool mid-track and leave a
// cut-off track behind.
TEST_F(SplitFaultTest, CommandLineToolUnderAFileSizeLimitEndsWithCreationError) {
    const fs::path cli = test::CommandLineTool();
    if (cli.empty()) {
        GTEST_SKIP() << "the command-line tool is not built beside the tests";
    }
    const fs::path out = dir / "out";
    fs::create_directories(out);
    const fs::path errors = dir / "stderr.txt";
    std::vector<std::uint64_t> sizes;
    for (const auto& [name, bytes] : reference) {
        sizes.push_back(bytes.size());
    }
    const std::uint64_t limit = sizes[1] - 1000;  // track 1 fits, track 2 does not
    const test::ProgramEnd end = test::RunProgramUnderFileSizeLimit(
        cli, {"split", source.string(), "--at", "0:02", "--at", "0:05", "--at", "0:08", "--dir", out.string()},
        limit, errors);
    ASSERT_TRUE(end.exited) << "killed by signal " << end.signal;
    EXPECT_EQ(end.code, 1);
    const Bytes said = test::ReadFileBytes(errors);
    EXPECT_NE(std::string(said.begin(), said.end()).find(SplitMessageFor(SplitMessageId::CreationError).text),
              std::string::npos);
    const Tracks written = Files(out);
    ExpectWholeFirstTracks(written, 1);
    EXPECT_EQ(written.size(), 1u);
    EXPECT_EQ(test::ReadFileBytes(source), sourceBytes);
}

// ---------------------------------------------------------------- files changed under the run

TEST_F(SplitFaultTest, DestinationFolderGoneBetweenTwoTracksEndsWithCreationError) {
    const fs::path out = dir / "out";
    const fs::path moved = dir / "moved";
    fs::create_directories(out);
    const int descriptors = test::OpenDescriptorCount();
    FakePage page(kSplitIdleCaption);
    const SplitRequest request = Prepare(out);
    page.OnStatus([&](const std::string& status) {
        if (status == SplitStatusText(2)) {
            fs::rename(out, moved);
        }
    });
    ExpectEndedWithCreationError(page, SplitWorker(request, page));
    EXPECT_FALSE(fs::exists(out)) << "the run made the folder again";
    const Tracks earlier = Files(moved);
    ExpectWholeFirstTracks(earlier, 1);
    EXPECT_EQ(earlier.size(), 1u);
    EXPECT_EQ(test::OpenDescriptorCount(), descriptors);
    EXPECT_EQ(test::ReadFileBytes(source), sourceBytes);
}

TEST_F(SplitFaultTest, DestinationFolderMadeReadOnlyBetweenTwoTracksEndsWithCreationError) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "running as root, whose writes a read-only folder does not stop; "
                        "SplitFileFault.CreateFailsN covers a track that cannot be created";
    }
    const fs::path out = dir / "out";
    fs::create_directories(out);
    FakePage page(kSplitIdleCaption);
    const SplitRequest request = Prepare(out);
    page.OnStatus([&](const std::string& status) {
        if (status == SplitStatusText(2)) {
            fs::permissions(out, fs::perms::owner_read | fs::perms::owner_exec);
        }
    });
    ExpectEndedWithCreationError(page, SplitWorker(request, page));
    fs::permissions(out, fs::perms::owner_all);
    ExpectWholeFirstTracks(Files(out), 1);
    EXPECT_EQ(Files(out).size(), 1u);
}

// The source is cut short at each of the run's reads in turn (before the read
// is made): the run may only complete when it had read everything already.
TEST_F(SplitFaultTest, SourceTruncatedDuringTheRunNeverEndsAsSuccess) {
    FaultPlan counter = FaultPlan::CountOnly();
    RunClean(dir / "counted", &counter);
    const int reads = counter.Seen(FileOp::Read);
    const fs::path out = dir / "out";
    for (int n = 1; n <= reads; ++n) {
        SCOPED_TRACE("source truncated before read " + std::to_string(n) + " of " + std::to_string(reads));
        test::WriteFileBytes(source, sourceBytes);
        fs::remove_all(out);
        fs::create_directories(out);
        const int descriptors = test::OpenDescriptorCount();
        FakePage page(kSplitIdleCaption);
        const SplitRequest request = Prepare(out);
        FaultPlan plan = FaultPlan::CountOnly();
        plan.OnOperation([&](FileOp op, int seen) {
            if (op == FileOp::Read && seen == n) {
                fs::resize_file(source, sourceBytes.size() / 2);
            }
        });
        RunOutcome outcome;
        {
            test::ScopedFaultPlan hook(plan);
            outcome = SplitWorker(request, page);
        }
        if (outcome == RunOutcome::Completed) {
            EXPECT_EQ(Files(out), reference) << "a success with tracks that differ from the source";
        } else {
            ExpectEndedWithCreationError(page, outcome);
            ExpectWholeFirstTracks(Files(out));
        }
        EXPECT_EQ(test::OpenDescriptorCount(), descriptors);
    }
}

TEST_F(SplitFaultTest, SourceTruncatedBetweenTwoTracksEndsWithCreationError) {
    const fs::path out = dir / "out";
    fs::create_directories(out);
    FakePage page(kSplitIdleCaption);
    const SplitRequest request = Prepare(out);
    const std::uint64_t firstTrackBytes = reference.begin()->second.size();
    page.OnStatus([&](const std::string& status) {
        if (status == SplitStatusText(2)) {
            fs::resize_file(source, firstTrackBytes + 3000);
        }
    });
    ExpectEndedWithCreationError(page, SplitWorker(request, page));
    const Tracks written = Files(out);
    ExpectWholeFirstTracks(written, 1);
    EXPECT_EQ(written.size(), 1u);
}

// A new file put in the source's place (as a tag editor saves) leaves the run
// on the file it opened: the tracks are the original's, all of them.
TEST_F(SplitFaultTest, SourceReplacedBetweenTwoTracksSplitsTheFileItOpened) {
    const fs::path out = dir / "out";
    fs::create_directories(out);
    FakePage page(kSplitIdleCaption);
    const SplitRequest request = Prepare(out);
    const fs::path replacement = musicDir / "concert.mp3.new";
    page.OnStatus([&](const std::string& status) {
        if (status == SplitStatusText(2)) {
            test::WriteFileBytes(replacement, test::CbrStream(test::HeaderFields{}, 20));
            fs::rename(replacement, source);
        }
    });
    EXPECT_EQ(SplitWorker(request, page), RunOutcome::Completed);
    EXPECT_EQ(page.Messages(), std::vector<ShownMessage>{Message(SplitMessageId::Completed)});
    EXPECT_EQ(Files(out), reference);
}

}  // namespace
}  // namespace coupilo::split
