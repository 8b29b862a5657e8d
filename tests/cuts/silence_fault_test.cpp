// The silence search under failing files: every open, read and seek of the
// source in turn fails, once or from then on. The search then says so, or (when
// the decoder could do without the call) finds exactly what it finds without the
// fault; it never finds something else, and it leaves no descriptor open.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "harden/fault_support.h"
#include "cuts/silence_detector.h"
#include "support/scratch_dir.h"
#include "support/silence_fixture.h"

namespace coupilo::cuts {
namespace {

using test::FaultCase;
using test::FaultPlan;
using test::FileOp;

// The flag after the operation makes each call from the nth on fail, rather than the nth alone.
// Opening is tried with a single failure only, as if the file were missing; reads and seeks fail
// with an I/O error.
const FaultCase kSearchFaults[] = {
    {"OpenFails", FileOp::Open, false, ENOENT, test::CopyCalls::Kernel},
    {"ReadErrorN", FileOp::Read, false, EIO, test::CopyCalls::Kernel},
    {"ReadErrorsFromN", FileOp::Read, true, EIO, test::CopyCalls::Kernel},
    {"SeekFailsN", FileOp::Seek, false, EIO, test::CopyCalls::Kernel},
    {"SeekFailsFromN", FileOp::Seek, true, EIO, test::CopyCalls::Kernel},
};

// One encoded file serves the whole suite; the searches only read it, so no case can disturb the
// next.
class SilenceFault : public ::testing::TestWithParam<FaultCase> {
protected:
    static void SetUpTestSuite() {
        folder = new test::ScratchDir;
        const auto fixture = test::MakeSilenceFixture(folder->Path(), {});
        ASSERT_TRUE(fixture);
        source = fixture->path;
    }
    static void TearDownTestSuite() {
        delete folder;
        folder = nullptr;
    }
    static inline test::ScratchDir* folder = nullptr;
    static inline std::filesystem::path source;
};

TEST_P(SilenceFault, EndsWithAFailureOrTheSameResult) {
    const SilenceSearch clean = FindSilences(source, {}, {});
    ASSERT_EQ(clean.status, SilenceSearchStatus::Found);
    // Without this count, a reference that held no cuts would make the comparisons below prove
    // little.
    ASSERT_EQ(clean.result.cuts.size(), 3u);

    // This plan lets the calls through and counts them, which gives the number of places where a
    // fault can strike.
    FaultPlan counting = FaultPlan::CountOnly();
    {
        test::ScopedFaultPlan scoped(counting);
        ASSERT_EQ(FindSilences(source, {}, {}).status, SilenceSearchStatus::Found);
    }
    const int calls = counting.Seen(GetParam().op);
    // With no call of this kind the loop would not run and the test would pass without testing
    // anything.
    ASSERT_GT(calls, 0);

    const int descriptors = test::OpenDescriptorCount();
    for (int n = 1; n <= calls; ++n) {
        SCOPED_TRACE("failing call " + std::to_string(n) + " of " + std::to_string(calls));
        FaultPlan plan(GetParam(), n);
        // Declared outside the inner scope so that the result is examined once the fault plan is
        // no longer in force.
        SilenceSearch search;
        {
            test::ScopedFaultPlan scoped(plan);
            search = FindSilences(source, {}, {});
        }
        // Up to the nth call the search runs as it did when counted, so the fault must have
        // struck.
        EXPECT_TRUE(plan.Fired());
        if (search.status == SilenceSearchStatus::Found) {
            EXPECT_EQ(search.result.cuts, clean.result.cuts);
            EXPECT_EQ(search.result.lengthPositions, clean.result.lengthPositions);
        } else {
            // A decoder refusal is not accepted: a failing disk must not be reported as a file
            // without sound.
            EXPECT_TRUE(search.status == SilenceSearchStatus::CannotOpen ||
                        search.status == SilenceSearchStatus::ReadFailed ||
                        search.status == SilenceSearchStatus::NotSplittable)
                << static_cast<int>(search.status);
            EXPECT_TRUE(search.result.cuts.empty());
            EXPECT_FALSE(SilenceSearchMessage(search).text.empty());
        }
        // Compared after each round, so a leaked descriptor is traced to the call whose failure
        // caused it.
        EXPECT_EQ(test::OpenDescriptorCount(), descriptors);
    }
}

INSTANTIATE_TEST_SUITE_P(SilenceDetector, SilenceFault, ::testing::ValuesIn(kSearchFaults),
                         test::FaultCaseName);

}  // namespace
}  // namespace coupilo::cuts
