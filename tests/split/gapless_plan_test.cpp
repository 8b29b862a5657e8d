#include "split/gapless_plan.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "mp3/side_info.h"
#include "support/mp3_builder.h"

namespace coupilo::split {
namespace {

using test::HeaderFields;

constexpr auto V1 = mp3::MpegVersion::Mpeg1;
constexpr auto V2 = mp3::MpegVersion::Mpeg2;
constexpr std::uint32_t kFrameBytes = 417;

// `count` frames of one length in a row, the first at `fromBytes`, each with a
// main_data_begin of `mainDataBegin`.
std::vector<mp3::WalkedFrame> Frames(const HeaderFields& fields, std::size_t count,
                                     std::uint64_t fromBytes, std::uint32_t mainDataBegin = 0) {
    std::vector<mp3::WalkedFrame> frames;
    for (std::size_t i = 0; i < count; ++i) {
        frames.push_back({fromBytes + i * kFrameBytes, test::HeaderWord(fields), kFrameBytes, mainDataBegin});
    }
    return frames;
}

struct PlanCase {
    const char* name;
    HeaderFields fields;
    SourceGaps gaps;
    std::uint64_t firstFrame;
    std::uint64_t endFrame;
    int carriers;
    int warmup;
    int delay;
    int padding;
    bool exact;
};
void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

class GaplessPlanTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(GaplessPlanTest, DropsExactlyWhatTheTrackCarriesBeyondItsSpan) {
    const PlanCase& c = GetParam();
    const std::vector<mp3::WalkedFrame> before =
        Frames(c.fields, std::min<std::uint64_t>(c.firstFrame, kPlanContextFrames), 100000);
    const std::vector<mp3::WalkedFrame> leading = Frames(c.fields, 8, 100000 + before.size() * kFrameBytes);
    const GaplessTrackPlan plan =
        PlanGaplessTrack({test::HeaderWord(c.fields), c.gaps},
                         {c.firstFrame, c.endFrame, before, leading, leading.front().offsetBytes});
    EXPECT_EQ(plan.carrierFrames, c.carriers);
    EXPECT_EQ(plan.warmupFrames, c.warmup);
    EXPECT_EQ(plan.delaySamples, c.delay);
    EXPECT_EQ(plan.paddingSamples, c.padding);
    EXPECT_EQ(plan.exact, c.exact);
    EXPECT_EQ(plan.frameCount, c.carriers + c.warmup + (c.endFrame - c.firstFrame));
    EXPECT_EQ(plan.copyFromBytes, leading.front().offsetBytes - c.warmup * kFrameBytes);
    EXPECT_TRUE(plan.reservoir.empty());  // nothing reaches back here
}

const SourceGaps kLame{true, 576, 1008, 300};
const SourceGaps kNoTag{};
const HeaderFields kMpeg1{V1, 3, 9, 0};
const HeaderFields kMpeg1Mono{V1, 3, 9, 0, false, false, 3};
const HeaderFields kMpeg2{V2, 3, 9, 0};
const HeaderFields kMpeg2Mono{V2, 3, 9, 0, false, false, 3};

// Raw decoder samples: a track of frames [a, b) with c silent frames and w
// warm-up frames before a decodes (c + w + b - a) x spf samples; its delay field
// makes the decoder drop the first (c + w) x spf (plus, for the first track, the
// source's own delay), its padding the source's padding on the last track only.
INSTANTIATE_TEST_SUITE_P(
    GaplessPlan, GaplessPlanTest,
    ::testing::Values(
        PlanCase{"FirstTrackKeepsTheSourceDelay", kMpeg1, kLame, 0, 100, 0, 0, 576, 529, true},
        PlanCase{"InnerTrackDropsItsSilenceAndWarmUp", kMpeg1, kLame, 100, 200, 1, 1, 2 * 1152 - 529, 529, true},
        PlanCase{"LastTrackKeepsTheSourcePadding", kMpeg1, kLame, 200, 300, 1, 1, 1775, 1008, true},
        PlanCase{"UntaggedFirstTrackStartsAfterSilence", kMpeg1, kNoTag, 0, 100, 1, 0, 1152 - 529, 529, true},
        PlanCase{"UntaggedLastTrackDropsNothingAtItsEnd", kMpeg1, kNoTag, 200, 300, 1, 1, 1775, 529, true},
        // Mono keeps the granule count before the cut at the source's modulo 4.
        PlanCase{"Mpeg1MonoEvenCut", kMpeg1Mono, kLame, 100, 150, 1, 1, 1775, 529, true},
        PlanCase{"Mpeg1MonoOddCut", kMpeg1Mono, kLame, 101, 150, 2, 1, 3 * 1152 - 529, 529, true},
        // MPEG-2: one granule a frame, two warm-up frames, the parity kept.
        PlanCase{"Mpeg2EvenCut", kMpeg2, kLame, 100, 150, 2, 2, 4 * 576 - 529, 529, true},
        PlanCase{"Mpeg2OddCut", kMpeg2, kLame, 101, 150, 1, 2, 3 * 576 - 529, 529, true},
        PlanCase{"Mpeg2MonoCut", kMpeg2Mono, kLame, 101, 150, 3, 2, 5 * 576 - 529, 529, true},
        PlanCase{"UntaggedMpeg2MonoFirstTrack", kMpeg2Mono, kNoTag, 0, 50, 4, 0, 4 * 576 - 529, 529, true},
        // A first track shorter than what the decoder drops from the source's
        // start: it plays nothing, and the next one starts where the source does.
        PlanCase{"TrackInsideTheSourceDelay", kMpeg2, kLame, 0, 1, 0, 0, 576, 0, true},
        PlanCase{"TrackAfterOneInsideTheDelay", kMpeg2, kLame, 1, 50, 0, 1, 576, 529, true},
        // A last track inside the source's padding plays nothing either.
        PlanCase{"TrackInsideTheSourcePadding", kMpeg1, SourceGaps{true, 576, 4000, 300}, 299, 300, 1, 1,
                 1775, 1152 + 529, true},
        // A tag that counts fewer frames than the stream has: more to drop at the
        // end than the field holds.
        PlanCase{"TagCountsTooFewFrames", kMpeg1, SourceGaps{true, 576, 1008, 250}, 200, 300, 1, 1, 1775,
                 4095, false}),
    [](const ::testing::TestParamInfo<PlanCase>& info) { return std::string(info.param.name); });

TEST(GaplessPlan, TheLastSilentFrameCarriesTheReservoirTheCopiedFramesReachBackTo) {
    // 381 bytes of main data a frame. The warm-up frame reaches 500 bytes back:
    // the last 119 of the frame two before it and all 381 of the one before.
    std::vector<mp3::WalkedFrame> before = Frames(kMpeg1, 5, 0);
    before.back().mainDataBegin = 500;
    std::vector<mp3::WalkedFrame> leading = Frames(kMpeg1, 4, 5 * kFrameBytes, 200);
    const GaplessTrackPlan plan =
        PlanGaplessTrack({test::HeaderWord(kMpeg1), kLame}, {5, 40, before, leading});
    ASSERT_EQ(plan.reservoir.size(), 2u);
    EXPECT_EQ(plan.reservoirBytes, 500u);
    EXPECT_EQ(plan.reservoir[0].fromBytes, 3 * kFrameBytes - 119);
    EXPECT_EQ(plan.reservoir[0].toBytes, 3 * kFrameBytes);
    EXPECT_EQ(plan.reservoir[1].fromBytes, 3 * kFrameBytes + 36);
    EXPECT_EQ(plan.reservoir[1].toBytes, 4 * kFrameBytes);
    EXPECT_EQ(plan.copyFromBytes, 4 * kFrameBytes);
}

TEST(GaplessPlan, AFrameAfterTheCutCanReachFurtherBackThanTheWarmUp) {
    std::vector<mp3::WalkedFrame> before = Frames(kMpeg1, 5, 0);
    std::vector<mp3::WalkedFrame> leading = Frames(kMpeg1, 4, 5 * kFrameBytes);
    leading[0].mainDataBegin = 511;  // 381 bytes of the warm-up frame, 130 before it
    const GaplessTrackPlan plan =
        PlanGaplessTrack({test::HeaderWord(kMpeg1), kLame}, {5, 40, before, leading});
    ASSERT_EQ(plan.reservoir.size(), 1u);
    EXPECT_EQ(plan.reservoirBytes, 130u);
    EXPECT_EQ(plan.reservoir[0].toBytes, 4 * kFrameBytes);
}

TEST(GaplessPlan, AReservoirBeforeTheStreamIsTakenAsFarAsItGoes) {
    // The copied frames begin at frame 1; frame 0 holds only 381 bytes.
    std::vector<mp3::WalkedFrame> before = Frames(kMpeg1, 2, 0);
    before[1].mainDataBegin = 511;
    const std::vector<mp3::WalkedFrame> leading = Frames(kMpeg1, 4, 2 * kFrameBytes);
    const GaplessTrackPlan plan =
        PlanGaplessTrack({test::HeaderWord(kMpeg1), kLame}, {2, 40, before, leading});
    EXPECT_EQ(plan.reservoirBytes, 381u);
    EXPECT_EQ(plan.carrierFrames, 1);
}

}  // namespace
}  // namespace coupilo::split
