#include "cuts/level_envelope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "mp3/header_search.h"
#include "mp3/stream_analysis.h"
#include "support/mp3_builder.h"
#include "support/scratch_dir.h"
#include "support/silence_fixture.h"

namespace coupilo::cuts {
namespace {

using test::ScratchDir;

struct Decoded {
    EnvelopeReport report;
    std::vector<double> levels;
};

// The envelope of a whole file.
Decoded DecodeFile(const std::filesystem::path& path, const DecodeProgress& progress = {}) {
    Decoded decoded;
    std::optional<app::File> file = app::File::OpenForReading(path);
    EXPECT_TRUE(file);
    if (!file) {
        return decoded;
    }
    // From the first audio frame on, as the split counts its times.
    const std::uint64_t size = *file->Size();
    const std::uint64_t first =
        mp3::FindAudioStart(*file, mp3::ScanForFirstFrame(*file).facts.firstFrameOffset, size)->offsetBytes;
    decoded.report = DecodeLevelEnvelope(*file, first, size,
                                         [&](double levelDb) { decoded.levels.push_back(levelDb); },
                                         progress);
    return decoded;
}

double MeanOf(const std::vector<double>& levels, double fromSeconds, double toSeconds) {
    const auto from = static_cast<std::size_t>(fromSeconds * kLevelBlocksPerSecond);
    const auto to = static_cast<std::size_t>(toSeconds * kLevelBlocksPerSecond);
    double power = 0.0;
    for (std::size_t i = from; i < to; ++i) {
        power += std::pow(10.0, levels.at(i) / 10.0);
    }
    return 10.0 * std::log10(power / static_cast<double>(to - from));
}

struct RateCase {
    int sampleRateHz;
    int bitRateKbps;
    const char* lameOptions;
    int channels;
};

class LevelEnvelopeOfFixture : public ::testing::TestWithParam<RateCase> {};

// The levels of the fixture's parts as sox wrote them, on one block a hundredth
// of a second from the first frame, at rates whose 10 ms are no whole number of
// samples too; lame's encoding moves them by a fraction of a dB at most.
TEST_P(LevelEnvelopeOfFixture, MeasuresEachPartAtItsLevelAndPlace) {
    ScratchDir dir;
    const auto fixture = test::MakeSilenceFixture(dir.Path(), {.sampleRateHz = GetParam().sampleRateHz,
                                                               .bitRateKbps = GetParam().bitRateKbps,
                                                               .lameOptions = GetParam().lameOptions});
    ASSERT_TRUE(fixture);
    const Decoded decoded = DecodeFile(fixture->path);
    ASSERT_EQ(decoded.report.outcome, DecodeOutcome::Completed) << decoded.report.reason;
    EXPECT_EQ(decoded.report.sampleRateHz, GetParam().sampleRateHz);
    EXPECT_EQ(decoded.report.channels, GetParam().channels);
    EXPECT_EQ(decoded.report.blocks, decoded.levels.size());

    // 13.9 s of sox audio, the delay, and lame's padding to a whole frame.
    const double seconds = static_cast<double>(decoded.levels.size()) / kLevelBlocksPerSecond;
    EXPECT_GT(seconds, 13.9 + fixture->delaySeconds);
    EXPECT_LT(seconds, 13.9 + fixture->delaySeconds + 0.15);

    // Each part away from its edges: tone -12, noise -60 (less where lame drops
    // noise it deems inaudible), quiet -40, all as RMS against full scale. A sine
    // at its peak volume 0.35566 has an RMS of -12 dBFS.
    const double delay = fixture->delaySeconds;
    EXPECT_NEAR(MeanOf(decoded.levels, delay + 0.2, delay + 1.8), -12.0, 0.5);
    EXPECT_NEAR(MeanOf(decoded.levels, delay + 6.0, delay + 6.8), -40.0, 0.5);
    const double noise = MeanOf(decoded.levels, delay + 10.6, delay + 12.2);
    EXPECT_LT(noise, -59.0);
    EXPECT_GT(noise, -75.0);

    // The edges of the 2 s gap lie within a frame and a block of where sox put
    // them: an encoded edge smears over the frame that holds it.
    const double frameBlocks = (GetParam().sampleRateHz >= 32000 ? 1152.0 : 576.0) /
                               GetParam().sampleRateHz * kLevelBlocksPerSecond;
    int firstQuiet = -1;
    int lastQuiet = -1;
    for (int k = static_cast<int>((delay + 10.0) * 100); k < static_cast<int>((delay + 13.0) * 100); ++k) {
        if (decoded.levels[static_cast<std::size_t>(k)] < -48.0) {
            lastQuiet = k;
            if (firstQuiet < 0) {
                firstQuiet = k;
            }
        }
    }
    EXPECT_NEAR(firstQuiet, (delay + 10.4) * 100, frameBlocks + 1);
    EXPECT_NEAR(lastQuiet + 1, (delay + 12.4) * 100, frameBlocks + 1);
}

INSTANTIATE_TEST_SUITE_P(LevelEnvelope, LevelEnvelopeOfFixture,
                         ::testing::Values(RateCase{44100, 128, "", 2}, RateCase{22050, 32, "", 2},
                                           RateCase{44100, 64, "-m m", 1}),
                         [](const auto& info) {
                             return std::to_string(info.param.sampleRateHz) + "Hz_" +
                                    std::to_string(info.param.channels) + "ch";
                         });

TEST(LevelEnvelope, DigitalSilenceSitsOnTheFloor) {
    ScratchDir dir;
    // lame scales the tone to nothing: every sample decodes to zero.
    const auto path = test::MakeLameMp3(dir.Path(), {.name = "zero.mp3", .seconds = 1.0,
                                                     .lameOptions = "--scale 0"});
    ASSERT_TRUE(path);
    const Decoded decoded = DecodeFile(*path);
    ASSERT_EQ(decoded.report.outcome, DecodeOutcome::Completed);
    ASSERT_GT(decoded.levels.size(), 100u);
    for (double level : decoded.levels) {
        EXPECT_EQ(level, kLevelFloorDb);
    }
}

// A stop asked at the first progress report ends the decoding before any block.
TEST(LevelEnvelope, StopsWhenTheProgressAsks) {
    ScratchDir dir;
    const auto path = test::MakeLameMp3(dir.Path(), {.seconds = 3.0, .lameOptions = ""});
    ASSERT_TRUE(path);
    std::vector<std::uint64_t> reports;
    const Decoded decoded = DecodeFile(*path, [&](std::uint64_t done, std::uint64_t total) {
        reports.push_back(done);
        EXPECT_GT(total, 0u);
        return false;
    });
    EXPECT_EQ(decoded.report.outcome, DecodeOutcome::Stopped);
    EXPECT_EQ(reports, std::vector<std::uint64_t>{0});
    EXPECT_TRUE(decoded.levels.empty());
}

// Progress runs from 0 to the whole range, never backwards.
TEST(LevelEnvelope, ReportsProgressUpToTheWholeRange) {
    ScratchDir dir;
    const auto path = test::MakeLameMp3(dir.Path(), {.seconds = 40.0, .lameOptions = ""});
    ASSERT_TRUE(path);
    std::vector<std::uint64_t> reports;
    std::uint64_t whole = 0;
    const Decoded decoded = DecodeFile(*path, [&](std::uint64_t done, std::uint64_t total) {
        reports.push_back(done);
        whole = total;
        return true;
    });
    ASSERT_EQ(decoded.report.outcome, DecodeOutcome::Completed);
    ASSERT_GE(reports.size(), 3u);
    EXPECT_EQ(reports.front(), 0u);
    EXPECT_EQ(reports.back(), whole);
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
}

// Bytes with no MPEG audio in them: the decoder finds nothing to decode.
TEST(LevelEnvelope, RefusesARangeWithoutAudio) {
    ScratchDir dir;
    test::Bytes text;
    for (int i = 0; i < 20000; ++i) {
        text.push_back(static_cast<std::uint8_t>("Pas de son ici.\n"[i % 16]));
    }
    test::WriteFileBytes(dir / "texte.mp3", text);
    std::optional<app::File> file = app::File::OpenForReading(dir / "texte.mp3");
    ASSERT_TRUE(file);
    int blocks = 0;
    const EnvelopeReport report =
        DecodeLevelEnvelope(*file, 0, text.size(), [&](double) { ++blocks; }, {});
    EXPECT_EQ(report.outcome, DecodeOutcome::Refused);
    EXPECT_EQ(blocks, 0);
    EXPECT_EQ(report.sampleRateHz, 0);
}

}  // namespace
}  // namespace coupilo::cuts
