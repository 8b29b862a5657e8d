#include "cuts/level_bins.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "support/mp3_builder.h"
#include "support/scratch_dir.h"
#include "support/silence_fixture.h"

namespace coupilo::cuts {
namespace {

// Bins always cover the envelope in order, without gaps; a bin is never empty.
TEST(LevelBins, BinsCoverEveryBlockInOrder) {
    const std::vector<std::pair<std::size_t, std::size_t>> cases = {
        {1, 1}, {3, 10}, {7, 360000}, {1000, 1001}, {10, 3}, {1000, 1},
    };
    for (const auto& [binCount, blocks] : cases) {
        SCOPED_TRACE(testing::Message() << binCount << " bins over " << blocks << " blocks");
        std::size_t next = 0;
        for (std::size_t i = 0; i < binCount; ++i) {
            const BinSpan span = BinBlocks(i, binCount, blocks);
            ASSERT_GE(span.count, 1u);
            ASSERT_LE(span.first + span.count, blocks);
            if (binCount <= blocks) {
                ASSERT_EQ(span.first, next);  // contiguous
            } else {
                ASSERT_LE(span.first, next);  // repeats, never skips
            }
            next = span.first + span.count;
        }
        EXPECT_EQ(next, blocks);
    }
}

// The peak is the loudest block; the RMS averages power, so a silent block halves it.
TEST(LevelBins, PeakIsTheLoudestBlockAndRmsAveragesPower) {
    const std::vector<float> blocks = {-20.0f, static_cast<float>(kLevelFloorDb), -6.0f, -6.0f, -140.0f};
    const std::vector<LevelBin> two = ReduceLevels(blocks, 2);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_DOUBLE_EQ(two[0].peakDb, -20.0);
    EXPECT_NEAR(two[0].rmsDb, -20.0 - 10.0 * std::log10(2.0), 1e-6);
    EXPECT_DOUBLE_EQ(two[1].peakDb, -6.0);
    EXPECT_NEAR(two[1].rmsDb, -6.0 - 10.0 * std::log10(1.5), 1e-5);

    const std::vector<LevelBin> silent = ReduceLevels({-140.0f, -140.0f}, 4);
    ASSERT_EQ(silent.size(), 4u);
    EXPECT_DOUBLE_EQ(silent[3].rmsDb, kLevelFloorDb);
    EXPECT_TRUE(ReduceLevels({}, 10).empty());
    EXPECT_EQ(AmplitudeOf(kLevelFloorDb), 0.0);
    EXPECT_NEAR(AmplitudeOf(-6.0206), 0.5, 1e-4);
    EXPECT_EQ(AmplitudeOf(3.0), 1.0);
}

class LevelReading : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new test::ScratchDir;
        fixture = new std::optional<test::EncodedFixture>(test::MakeSilenceFixture(
            folder->Path(), {.name = "tone-silence-tone.mp3",
                             .segments = {{test::SegmentKind::Tone, 2.0},
                                          {test::SegmentKind::Silence, 2.0},
                                          {test::SegmentKind::Tone, 2.0}}}));
    }
    static void TearDownTestSuite() {
        delete fixture;
        delete folder;
    }
    static inline test::ScratchDir* folder = nullptr;
    static inline std::optional<test::EncodedFixture>* fixture = nullptr;
};

// A tone, two seconds of silence, a tone: in half-second bins, the silence is
// where it was made and the tones keep their level.
TEST_F(LevelReading, BinsShowTheSilenceWhereItIs) {
    ASSERT_TRUE(*fixture);
    const LevelRead read = ReadLevels((*fixture)->path, nullptr);
    ASSERT_EQ(read.status, SilenceSearchStatus::Found);
    EXPECT_EQ(read.sampleRateHz, 44100);
    // Six seconds and the decoder's lag, and the last frame's padding.
    ASSERT_GE(read.blockLevelsDb.size(), 600u);
    ASSERT_LE(read.blockLevelsDb.size(), 610u);
    const std::vector<LevelBin> bins = ReduceLevels(read.blockLevelsDb, 12);
    ASSERT_EQ(bins.size(), 12u);
    // Bins 4 and 8 hold the edges, moved by the decoder's lag.
    for (std::size_t i : {0u, 1u, 2u, 3u, 9u, 10u}) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(bins[i].rmsDb, -12.0, 1.0);
        EXPECT_GE(bins[i].peakDb, bins[i].rmsDb);
    }
    for (std::size_t i : {5u, 6u, 7u}) {
        SCOPED_TRACE(i);
        EXPECT_LT(bins[i].peakDb, -55.0);
        EXPECT_GT(bins[i].rmsDb, -66.0);  // the made noise, not digital silence
    }
}

TEST_F(LevelReading, StopKeepsWhatWasReadAndRefusalsSayWhy) {
    ASSERT_TRUE(*fixture);
    int asked = 0;
    const LevelRead stopped = ReadLevels((*fixture)->path, [&asked](std::uint64_t, std::uint64_t) {
        return ++asked < 2;  // the first step decodes, the second stops
    });
    EXPECT_EQ(stopped.status, SilenceSearchStatus::Stopped);
    EXPECT_FALSE(stopped.blockLevelsDb.empty());
    EXPECT_LT(stopped.blockLevelsDb.size(), 600u);

    EXPECT_EQ(ReadLevels(folder->Path() / "absent.mp3", nullptr).status, SilenceSearchStatus::CannotOpen);
    test::WriteFileBytes(folder->Path() / "text.mp3", test::Bytes(3000, 'a'));
    EXPECT_EQ(ReadLevels(folder->Path() / "text.mp3", nullptr).status, SilenceSearchStatus::NotSplittable);
}

// The levels decoded in stretches on several threads are the serial decode's,
// block for block, and so are the bins; the live picture only ever sees a
// growing prefix of the final envelope, never a block out of its place.
TEST(LevelReadingInStretches, GivesTheSerialBlocksInStreamOrder) {
    test::ScratchDir dir;
    const std::optional<test::EncodedFixture> source = test::MakeSilenceFixture(
        dir.Path(), {.name = "stretched.mp3",
                     .segments = {{test::SegmentKind::Tone, 9.0},
                                  {test::SegmentKind::Silence, 1.3},
                                  {test::SegmentKind::Quiet, 6.0},
                                  {test::SegmentKind::Silence, 0.7},
                                  {test::SegmentKind::Hiss, 5.0},
                                  {test::SegmentKind::Tone, 8.0}}});
    ASSERT_TRUE(source);
    const LevelRead serial = ReadLevels(source->path, nullptr, false, {.threads = 1});
    ASSERT_EQ(serial.status, SilenceSearchStatus::Found);
    ASSERT_GE(serial.blockLevelsDb.size(), 3000u);

    std::vector<std::vector<float>> shown;
    const LevelRead stretched = ReadLevelsLive(
        source->path,
        [&shown](const std::vector<float>& blocks, std::uint64_t, std::uint64_t) {
            shown.push_back(blocks);
            return true;
        },
        false, {.threads = 4, .stretchBytes = 16384});
    ASSERT_EQ(stretched.status, SilenceSearchStatus::Found);
    EXPECT_EQ(stretched.sampleRateHz, serial.sampleRateHz);
    ASSERT_EQ(stretched.blockLevelsDb, serial.blockLevelsDb);  // bit for bit

    for (const std::size_t binCount : {1u, 37u, 1000u, 5000u}) {
        SCOPED_TRACE(binCount);
        const std::vector<LevelBin> a = ReduceLevels(stretched.blockLevelsDb, binCount);
        const std::vector<LevelBin> b = ReduceLevels(serial.blockLevelsDb, binCount);
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i) {
            ASSERT_EQ(a[i].peakDb, b[i].peakDb) << "bin " << i;
            ASSERT_EQ(a[i].rmsDb, b[i].rmsDb) << "bin " << i;
        }
    }

    // More than one step showed something short of the whole (the stretches
    // were merged as they ended, not all at the end).
    const auto partial = std::count_if(shown.begin(), shown.end(), [&](const std::vector<float>& blocks) {
        return !blocks.empty() && blocks.size() < serial.blockLevelsDb.size();
    });
    EXPECT_GE(partial, 2);
    std::size_t previous = 0;
    for (const std::vector<float>& blocks : shown) {
        ASSERT_GE(blocks.size(), previous);
        ASSERT_LE(blocks.size(), serial.blockLevelsDb.size());
        ASSERT_TRUE(std::equal(blocks.begin(), blocks.end(), serial.blockLevelsDb.begin()));
        previous = blocks.size();
    }
}

}  // namespace
}  // namespace coupilo::cuts
