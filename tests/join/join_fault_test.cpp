// A join under failing files: injected errors (every read, write, create, seek,
// open and close in turn, once or from then on), a real file-size limit on the
// kernel's copy path, an input removed or cut short during the run. Whatever
// happens, the run never claims success after a failure, leaves no descriptor
// open, leaves the destination exactly as it was before the run (here an
// earlier join of other files) with no hidden part of the new one beside it,
// and never changes an input.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/path_text.h"
#include "harden/fault_support.h"
#include "join/join_messages.h"
#include "join/join_worker.h"
#include "support/fake_page.h"
#include "support/mp3_builder.h"
#include "support/scratch_dir.h"

namespace coupilo::join {
namespace {

namespace fs = std::filesystem;
using app::RunOutcome;
using test::Bytes;
using test::FakePage;
using test::FaultCase;
using test::FaultPlan;
using test::FileOp;
using test::ShownMessage;

ShownMessage Message(JoinMessageId id, const std::string& path = {}) {
    const JoinMessage message = JoinMessageFor(id, path);
    return {message.text, message.icon};
}

// Five inputs of every kind the join treats apart: tags at both ends with an
// Info frame, a bare stream, a file shorter than a trailer, a Xing frame with a
// trailer, an MPEG-2 stream with a trailer.
class JoinFaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(inDir);
        fs::create_directories(prefixDir);
        test::HeaderFields cbr;
        test::HeaderFields mpeg2;
        mpeg2.version = mp3::MpegVersion::Mpeg2;
        mpeg2.bitRateIndex = 5;
        std::vector<Bytes> contents(5);
        contents[0] = test::Id3v2Tag(test::Id3v2Utf16TitleBody("Un", 30));
        test::Append(contents[0], test::InfoFrame(cbr));
        test::Append(contents[0], test::CbrStream(cbr, 60, true));
        test::Append(contents[0], test::Id3v1TagBytes("Un"));
        contents[1] = test::CbrStream(cbr, 40, true);
        contents[2] = test::Filler(100, 3);
        contents[3] = test::InfoFrame(cbr, "Xing");
        test::Append(contents[3], test::CbrStream(cbr, 30));
        test::Append(contents[3], test::Id3v1TagBytes("Quatre"));
        contents[4] = test::CbrStream(mpeg2, 30);
        test::Append(contents[4], test::Id3v1TagBytes("Cinq"));
        for (std::size_t i = 0; i < contents.size(); ++i) {
            inputs.push_back((inDir / ("piste" + std::to_string(i + 1) + ".mp3")).string());
            test::WriteFileBytes(inputs.back(), contents[i]);
        }
        inputBytes = contents;
        // What a clean join of the first k inputs writes, k = 0 to 5.
        prefixes.push_back({});
        for (std::size_t k = 1; k <= inputs.size(); ++k) {
            const fs::path joined = prefixDir / ("first" + std::to_string(k) + ".mp3");
            FakePage page(kJoinIdleCaption);
            const JoinRequest request = Prepare(joined, k);
            ASSERT_EQ(JoinWorker(request, page), RunOutcome::Completed);
            prefixes.push_back(test::ReadFileBytes(joined));
        }
        ASSERT_LT(prefixes[1].size(), prefixes[2].size());
    }

    JoinRequest Prepare(const fs::path& destination, std::size_t count = 5) const {
        JoinRequest request;
        request.destination = destination;
        request.inputs.assign(inputs.begin(), inputs.begin() + static_cast<long>(count));
        return request;
    }

    // The out folder as a run found it: an earlier destination of that name.
    void PutPreviousDestination() const {
        fs::remove_all(outDir);
        fs::create_directories(outDir);
        test::WriteFileBytes(destination, previous);
    }

    // The earlier destination and nothing else, hidden files included: what a
    // join that did not complete must leave.
    bool DestinationAsBefore() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(outDir)) {
            names.push_back(entry.path().filename().string());
        }
        return names == std::vector<std::string>{"joined.mp3"} &&
               test::ReadFileBytes(destination) == previous;
    }

    static void ExpectEndedWithoutSuccess(const FakePage& page, RunOutcome outcome) {
        EXPECT_EQ(outcome, RunOutcome::Failed);
        EXPECT_LE(page.Messages().size(), 1u);
        for (const ShownMessage& shown : page.Messages()) {
            EXPECT_NE(shown, Message(JoinMessageId::Completed));
            EXPECT_EQ(shown.icon, app::MessageIcon::Warning);
        }
        EXPECT_EQ(page.CurrentCaption(), kJoinIdleCaption);
        EXPECT_TRUE(page.ChildrenEnabled());
        EXPECT_EQ(page.WorkerDoneCount(), 1);
    }

    void ExpectInputsUnchanged() const {
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            EXPECT_EQ(test::ReadFileBytes(inputs[i]), inputBytes[i]) << inputs[i];
        }
    }

    test::ScratchDir dir;
    fs::path inDir = dir / "in";
    fs::path prefixDir = dir / "prefix";
    fs::path outDir = dir / "out";
    fs::path destination = outDir / "joined.mp3";
    std::vector<std::string> inputs;
    std::vector<Bytes> inputBytes;
    std::vector<Bytes> prefixes;
    const Bytes previous = test::Filler(700, 9);
};

// ---------------------------------------------------------------- injected errors

class JoinFileFault : public JoinFaultTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(JoinFileFault, EndsWithoutSuccessAndKeepsWholeInputsOnly) {
    const FaultCase c = GetParam();
    FaultPlan counter = FaultPlan::CountOnly(c.copyCalls);
    {
        test::ScopedFaultPlan hook(counter);
        FakePage page(kJoinIdleCaption);
        const JoinRequest request = Prepare(dir / "counted.mp3");
        ASSERT_EQ(JoinWorker(request, page), RunOutcome::Completed);
    }
    const int total = counter.Seen(c.op);
    ASSERT_GT(total, 0);

    for (int n = 1; n <= total; ++n) {
        SCOPED_TRACE(std::string(test::OpName(c.op)) + " " + std::to_string(n) + " of " +
                     std::to_string(total) + (c.sticky ? " and every later one" : " alone") + " fails");
        PutPreviousDestination();
        const test::TreeSnapshot outside = test::Snapshot(dir.Path(), {"out"});
        const int descriptors = test::OpenDescriptorCount();
        FakePage page(kJoinIdleCaption);
        const JoinRequest request = Prepare(destination);
        FaultPlan plan(c, n);
        RunOutcome outcome;
        {
            test::ScopedFaultPlan hook(plan);
            outcome = JoinWorker(request, page);
        }
        ASSERT_TRUE(plan.Fired());
        if (c.completes) {
            // The kernel cannot copy these files: the copy goes on another way.
            EXPECT_EQ(outcome, RunOutcome::Completed);
            EXPECT_EQ(page.Messages(), std::vector<ShownMessage>{Message(JoinMessageId::Completed)});
            EXPECT_EQ(test::ReadFileBytes(destination), prefixes.back());
        } else {
            ExpectEndedWithoutSuccess(page, outcome);
            EXPECT_TRUE(DestinationAsBefore());
            if (c.op == FileOp::Create) {
                EXPECT_TRUE(page.Messages().empty())
                    << "the page stays silent on a destination it cannot create";
            } else if (c.op == FileOp::Rename) {
                EXPECT_EQ(page.Messages(), std::vector<ShownMessage>{Message(
                                               JoinMessageId::DestinationNotWritten, app::PathText(destination))});
            } else {
                EXPECT_EQ(page.Messages().size(), 1u);
            }
        }
        EXPECT_EQ(test::OpenDescriptorCount(), descriptors);
        EXPECT_EQ(test::Snapshot(dir.Path(), {"out"}), outside);
    }
}

INSTANTIATE_TEST_SUITE_P(
    JoinWorker, JoinFileFault,
    ::testing::ValuesIn(test::kFileFaultCases), test::FaultCaseName);

// ---------------------------------------------------------------- a real size limit
#ifndef _WIN32  // POSIX-only: file-size limits (setrlimit) and a small disk mounted in a namespace

struct JoinLimitCase {
    const char* name;
    std::size_t wholeInputs;  // the limit lets this many inputs in whole...
    std::uint64_t moreBytes;  // ...and this many bytes of the next
};
void PrintTo(const JoinLimitCase& c, std::ostream* out) { *out << c.name; }

class JoinSizeLimit : public JoinFaultTest, public ::testing::WithParamInterface<JoinLimitCase> {};

TEST_P(JoinSizeLimit, FullDiskEndsWithTheErrorMessage) {
    const JoinLimitCase c = GetParam();
    PutPreviousDestination();
    const std::uint64_t limit = prefixes[c.wholeInputs].size() + c.moreBytes;
    ASSERT_LT(limit, prefixes[c.wholeInputs + 1].size());
    FakePage page(kJoinIdleCaption);
    const JoinRequest request = Prepare(destination);
    const std::string failing = inputs[c.wholeInputs];
    const int status = test::RunWithFileSizeLimit(limit, [&] {
        const int descriptors = test::OpenDescriptorCount();
        const RunOutcome outcome = JoinWorker(request, page);
        int faults = 0;
        faults |= outcome == RunOutcome::Failed ? 0 : 1;
        faults |= page.Messages() == std::vector<ShownMessage>{Message(JoinMessageId::InputCopyFailed, failing)} ? 0 : 2;
        faults |= page.ChildrenEnabled() && page.CurrentCaption() == kJoinIdleCaption ? 0 : 4;
        faults |= test::OpenDescriptorCount() == descriptors ? 0 : 8;
        return faults;
    });
    EXPECT_EQ(status, 0) << "1: not Failed, 2: not the copy error naming the input, 4: page not idle, "
                            "8: descriptor left open";
    EXPECT_TRUE(DestinationAsBefore());
    ExpectInputsUnchanged();
}

INSTANTIATE_TEST_SUITE_P(JoinWorker, JoinSizeLimit,
                         ::testing::Values(JoinLimitCase{"DuringTheFirstInput", 0, 500},
                                           JoinLimitCase{"DuringTheSecondInput", 1, 1000},
                                           JoinLimitCase{"OneByteShortOfTheSecond", 1, 0}),
                         [](const ::testing::TestParamInfo<JoinLimitCase>& info) {
                             return std::string(info.param.name);
                         });

// A real full disk: the destination is a small file system of its own, and the
// kernel's copy meets ENOSPC during input 2; the earlier destination stays.
TEST_F(JoinFaultTest, RealFullDiskEndsWithTheErrorMessage) {
    fs::create_directories(outDir);
    constexpr std::uint64_t kPage = 4096;
    const std::uint64_t disk = (prefixes[1].size() + kPage - 1) / kPage * kPage + 2 * kPage;
    ASSERT_LT(disk, prefixes[2].size());
    FakePage page(kJoinIdleCaption);
    const JoinRequest request = Prepare(destination);
    const std::string failing = inputs[1];
    const int status = test::RunOnSmallDisk(outDir, disk, [&] {
        test::WriteFileBytes(destination, previous);  // on the small disk itself
        const int descriptors = test::OpenDescriptorCount();
        const RunOutcome outcome = JoinWorker(request, page);
        int faults = 0;
        faults |= outcome == RunOutcome::Failed ? 0 : 1;
        faults |= page.Messages() == std::vector<ShownMessage>{Message(JoinMessageId::InputCopyFailed, failing)} ? 0 : 2;
        faults |= page.ChildrenEnabled() && page.CurrentCaption() == kJoinIdleCaption ? 0 : 4;
        faults |= test::OpenDescriptorCount() == descriptors ? 0 : 8;
        faults |= DestinationAsBefore() ? 0 : 16;
        return faults;
    });
    if (status == test::kNoSmallDisk) {
        GTEST_SKIP() << "no right to mount a small file system here; JoinSizeLimit covers a full disk";
    }
    EXPECT_EQ(status, 0) << "1: not Failed, 2: not the copy error naming the input, 4: page not idle, "
                            "8: descriptor left open, 16: the destination is not the earlier one";
    ExpectInputsUnchanged();
}

// The command-line tool under `ulimit -f`, the signal at its default: the limit
// ends the join with its error message and exit code 1; the destination, which
// --force allowed it to replace, is the earlier one still.
TEST_F(JoinFaultTest, CommandLineToolUnderAFileSizeLimitEndsWithTheErrorMessage) {
    const fs::path cli = test::CommandLineTool();
    if (cli.empty()) {
        GTEST_SKIP() << "the command-line tool is not built beside the tests";
    }
    PutPreviousDestination();
    const fs::path errors = dir / "stderr.txt";
    // The inputs are of mixed formats on purpose: --mixed lets them past the
    // tool's format check, --force lets it replace the earlier destination. The
    // one with no frame at all would be refused whatever the options.
    std::vector<std::string> args = {"join", "--force", "--mixed", "-o", destination.string(),
                                     inputs[0], inputs[1], inputs[3], inputs[4]};
    const test::ProgramEnd end =
        test::RunProgramUnderFileSizeLimit(cli, args, prefixes[1].size() + 1000, errors);
    ASSERT_TRUE(end.exited) << "killed by signal " << end.signal;
    EXPECT_EQ(end.code, 1);
    const Bytes said = test::ReadFileBytes(errors);
    EXPECT_NE(std::string(said.begin(), said.end()).find(Message(JoinMessageId::InputCopyFailed, inputs[1]).text),
              std::string::npos)
        << std::string(said.begin(), said.end());
    EXPECT_TRUE(DestinationAsBefore());
    ExpectInputsUnchanged();
}

#endif

// ---------------------------------------------------------------- files changed under the run

TEST_F(JoinFaultTest, InputRemovedBeforeItsTurnEndsWithAWarningNamingIt) {
    PutPreviousDestination();
    const int descriptors = test::OpenDescriptorCount();
    FakePage page(kJoinIdleCaption);
    const JoinRequest request = Prepare(destination);
    page.OnStatus([&](const std::string& status) {
        if (status == JoinStatusText(2)) {
            fs::remove(inputs[3]);
        }
    });
    ExpectEndedWithoutSuccess(page, JoinWorker(request, page));
    EXPECT_EQ(page.Messages(), std::vector<ShownMessage>{Message(JoinMessageId::InputNotOpened, inputs[3])});
    EXPECT_TRUE(DestinationAsBefore());
    EXPECT_EQ(test::OpenDescriptorCount(), descriptors);
}

// Each input in turn is cut short at each of the run's reads (before the read
// is made): the run may only complete when it had read that input already.
TEST_F(JoinFaultTest, InputTruncatedDuringItsCopyNeverEndsAsSuccess) {
    FaultPlan counter = FaultPlan::CountOnly();
    {
        test::ScopedFaultPlan hook(counter);
        FakePage page(kJoinIdleCaption);
        const JoinRequest request = Prepare(dir / "counted.mp3");
        ASSERT_EQ(JoinWorker(request, page), RunOutcome::Completed);
    }
    const int reads = counter.Seen(FileOp::Read);
    for (int n = 1; n <= reads; ++n) {
        SCOPED_TRACE("current input truncated before read " + std::to_string(n) + " of " +
                     std::to_string(reads));
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            test::WriteFileBytes(inputs[i], inputBytes[i]);
        }
        PutPreviousDestination();
        const int descriptors = test::OpenDescriptorCount();
        FakePage page(kJoinIdleCaption);
        const JoinRequest request = Prepare(destination);
        std::size_t current = 0;
        page.OnStatus([&](const std::string& status) {
            for (std::size_t i = 0; i < inputs.size(); ++i) {
                if (status == JoinStatusText(static_cast<int>(i + 1))) {
                    current = i;
                }
            }
        });
        FaultPlan plan = FaultPlan::CountOnly();
        plan.OnOperation([&](FileOp op, int seen) {
            if (op == FileOp::Read && seen == n) {
                fs::resize_file(inputs[current], inputBytes[current].size() / 2);
            }
        });
        RunOutcome outcome;
        {
            test::ScopedFaultPlan hook(plan);
            outcome = JoinWorker(request, page);
        }
        if (outcome == RunOutcome::Completed) {
            EXPECT_EQ(test::ReadFileBytes(destination), prefixes.back())
                << "a success with a copy that differs from the inputs";
        } else {
            ExpectEndedWithoutSuccess(page, outcome);
            EXPECT_EQ(page.Messages(),
                      std::vector<ShownMessage>{Message(JoinMessageId::InputCopyFailed, inputs[current])});
            EXPECT_TRUE(DestinationAsBefore());
        }
        EXPECT_EQ(test::OpenDescriptorCount(), descriptors);
    }
}

}  // namespace
}  // namespace coupilo::join
