/*
 * Silence detection is checked here at two depths. Hand-made runs of block levels go straight into
 * the detector, which fixes the rules on threshold, minimum length, cut place, trim and cut limit
 * to the exact block. Encoded files in a scratch folder then go through the whole search, from
 * path to status, result and message, where encoding blurs the edges and the checks need
 * tolerances. Between the two, positions are moved onto a given list of silences without any
 * audio. Positions count hundredths of a second throughout, one to a block.
 */
#include "cuts/silence_detector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "mp3/frame_header.h"
#include "mp3/stream_analysis.h"
#include "support/mp3_builder.h"
#include "support/scratch_dir.h"
#include "support/silence_fixture.h"
#include "support/posix_only.h"

namespace coupilo::cuts {
namespace {

using test::ScratchDir;

// A stretch of blocks at one level.
struct Stretch {
    double levelDb;
    // A block lasts a hundredth of a second, so 50 of them just reach the default minimum of 0.5
    // s.
    int blocks;
};

// The default threshold is -48 dB, as the cases at -48.0 and -48.01 show. These two levels stand
// 28 dB above and 12 dB below it, so runs made from them test lengths and places, not the
// threshold.
constexpr double kLoud = -20.0;
constexpr double kHush = -60.0;

// Finish comes after the last block, because a silence that lasts to the end has no loud block
// behind it to close it.
SilenceResult Detect(const std::vector<Stretch>& runs, const SilenceParameters& parameters) {
    SilenceDetector detector(parameters);
    for (const Stretch& run : runs) {
        for (int i = 0; i < run.blocks; ++i) {
            detector.AddBlock(run.levelDb);
        }
    }
    return detector.Finish();
}

struct DetectCase {
    const char* name;
    std::vector<Stretch> runs;
    SilenceParameters parameters;
    // In order of position, each as the cut followed by its silence: start, end and level.
    std::vector<SilenceCut> cuts;
};

// Threshold and minimum length keep their defaults. An empty maxCuts sets no limit, whereas 0
// allows no cut at all.
SilenceParameters With(CutPlace place, std::optional<int> maxCuts = std::nullopt, bool trim = false) {
    SilenceParameters parameters;
    parameters.place = place;
    parameters.maxCuts = maxCuts;
    parameters.trim = trim;
    return parameters;
}

class SilenceDetection : public ::testing::TestWithParam<DetectCase> {};

TEST_P(SilenceDetection, CutsInEachLongEnoughInnerSilence) {
    const DetectCase& c = GetParam();
    const SilenceResult result = Detect(c.runs, c.parameters);
    EXPECT_EQ(result.cuts, c.cuts);
    int blocks = 0;
    for (const Stretch& run : c.runs) {
        blocks += run.blocks;
    }
    // The length counts loud and silent blocks alike, whether or not a cut came out.
    EXPECT_EQ(result.lengthPositions, blocks);
}

// The end is exclusive: blocks 100 to 149 are silent and 150 is loud again. Cuts at the start,
// middle and end thus fall on 100, 125 and 150.
const Silence kHalfSecond{100, 150, -60.0};

// Worked numbers: 51 silent blocks from 100 give (100 + 151) / 2 = 125, rounded down. Equal
// stretches at -60 and -70 dB have a mean power of 5.5e-7, which is -62.6 dB, where averaging the
// decibels would give -65. Trimming cuts a leading silence at its end (80) and a trailing one at
// its start (340), whatever the chosen place, which still rules the inner one (210). With two cuts
// allowed, silences of 60, 200 and 100 blocks lose the first, and the rest stay in order of
// position.
INSTANTIATE_TEST_SUITE_P(
    SilenceDetector, SilenceDetection,
    ::testing::Values(
        DetectCase{"MiddleOfHalfSecond", {{kLoud, 100}, {kHush, 50}, {kLoud, 100}}, {}, {{125, kHalfSecond}}},
        DetectCase{"AtItsStart", {{kLoud, 100}, {kHush, 50}, {kLoud, 100}}, With(CutPlace::Start),
                   {{100, kHalfSecond}}},
        DetectCase{"AtItsEnd", {{kLoud, 100}, {kHush, 50}, {kLoud, 100}}, With(CutPlace::End),
                   {{150, kHalfSecond}}},
        DetectCase{"MiddleRoundsDown", {{kLoud, 100}, {kHush, 51}, {kLoud, 100}}, {},
                   {{125, {100, 151, -60.0}}}},
        DetectCase{"OneBlockShortOfTheMinimum", {{kLoud, 100}, {kHush, 49}, {kLoud, 100}}, {}, {}},
        DetectCase{"ThresholdItselfIsNotSilent", {{kLoud, 100}, {-48.0, 80}, {kLoud, 100}}, {}, {}},
        DetectCase{"JustBelowTheThreshold", {{kLoud, 100}, {-48.01, 80}, {kLoud, 100}}, {},
                   {{140, {100, 180, -48.01}}}},
        // The level is the mean power, not the mean of the decibels.
        DetectCase{"LevelIsTheMeanPower",
                   {{kLoud, 10}, {-60.0, 30}, {-70.0, 30}, {kLoud, 10}}, {},
                   {{40, {10, 70, -62.6}}}},
        DetectCase{"NoSilence", {{kLoud, 300}}, {}, {}},
        DetectCase{"AllSilence", {{kHush, 300}}, {}, {}},
        DetectCase{"AllSilenceTrimmed", {{kHush, 300}}, With(CutPlace::Middle, std::nullopt, true), {}},
        DetectCase{"SilencesAtTheEdgesGiveNoCut", {{kHush, 80}, {kLoud, 100}, {kHush, 80}}, {}, {}},
        DetectCase{"TrimCutsAroundTheAudio",
                   {{kHush, 80}, {kLoud, 100}, {kHush, 60}, {kLoud, 100}, {kHush, 80}},
                   With(CutPlace::Middle, std::nullopt, true),
                   {{80, {0, 80, -60.0}}, {210, {180, 240, -60.0}}, {340, {340, 420, -60.0}}}},
        DetectCase{"MaxCutsKeepsTheLongest",
                   {{kLoud, 10}, {kHush, 60}, {kLoud, 10}, {kHush, 200}, {kLoud, 10}, {kHush, 100}, {kLoud, 10}},
                   With(CutPlace::Start, 2),
                   {{80, {80, 280, -60.0}}, {290, {290, 390, -60.0}}}},
        DetectCase{"MaxCutsOfTwoEqualKeepsTheEarlier",
                   {{kLoud, 10}, {kHush, 60}, {kLoud, 10}, {kHush, 60}, {kLoud, 10}},
                   With(CutPlace::Start, 1), {{10, {10, 70, -60.0}}}},
        DetectCase{"MaxCutsZero", {{kLoud, 100}, {kHush, 50}, {kLoud, 100}}, With(CutPlace::Middle, 0), {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The two cuts of a trim mark where the audio begins and ends; no trim, no marks.
TEST(SilenceDetector, TrimMarksWhereTheAudioBeginsAndEnds) {
    const std::vector<Stretch> runs = {{kHush, 80}, {kLoud, 100}, {kHush, 80}};
    SilenceResult result = Detect(runs, With(CutPlace::Middle, std::nullopt, true));
    EXPECT_EQ(result.audioStartPosition, 80);
    EXPECT_EQ(result.audioEndPosition, 180);
    result = Detect(runs, {});
    EXPECT_EQ(result.audioStartPosition, std::nullopt);
    EXPECT_EQ(result.audioEndPosition, std::nullopt);
    // Both edge silences are still listed without a trim; they merely give no cut.
    EXPECT_EQ(result.silences.size(), 2u);
}

struct AdjustCase {
    const char* name;
    std::int32_t position;
    std::int32_t window;
    CutPlace place;
    // Empty when no silence is to be taken and the position stays as it is.
    std::optional<std::int32_t> adjusted;
};

class SilenceAdjust : public ::testing::TestWithParam<AdjustCase> {};

TEST_P(SilenceAdjust, MovesToTheNearestSilenceInTheWindow) {
    const std::vector<Silence> silences = {{1000, 1100, -60.0}, {3000, 3200, -55.0}};
    const AdjustCase& c = GetParam();
    EXPECT_EQ(AdjustToSilence(c.position, c.window, silences, c.place), c.adjusted);
}

// The window is measured to the silence's nearer edge, that edge included: 1400 - 300 reaches the
// end at 1100, 1401 - 300 misses it. Among silences within reach, the distance to the cut place
// decides. From 2060 the middles 1050 and 3100 are 1010 and 1040 away, so the first wins although
// its middle lies beyond the window of 1000; the starts 1000 and 3000 are 1060 and 940 away, so
// the second wins. Position 0 never moves, even with a silence in reach.
INSTANTIATE_TEST_SUITE_P(
    SilenceDetector, SilenceAdjust,
    ::testing::Values(AdjustCase{"InsideASilence", 1010, 0, CutPlace::Middle, 1050},
                      AdjustCase{"BeforeASilence", 800, 300, CutPlace::Middle, 1050},
                      AdjustCase{"AfterItTouchingTheWindow", 1400, 300, CutPlace::Middle, 1050},
                      AdjustCase{"OutOfReach", 1401, 300, CutPlace::Middle, std::nullopt},
                      AdjustCase{"NearestOfTwo", 2060, 1000, CutPlace::Middle, 1050},
                      AdjustCase{"NearestOfTwoByItsPlace", 2060, 1000, CutPlace::Start, 3000},
                      AdjustCase{"ZeroStays", 0, 2000, CutPlace::Middle, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct FixtureCase {
    int sampleRateHz;
    int bitRateKbps;
    double minSeconds;
};

class SilencesOfFixture : public ::testing::TestWithParam<FixtureCase> {};

// Every silence of at least the minimum is found, and no other: not the shorter
// gap, not the quiet passage. Each cut lies within one frame of the silence's
// middle, as the decoded file holds it.
TEST_P(SilencesOfFixture, FindsEverySilenceOfTheMinimumLength) {
    COUPILO_NEEDS_DECODER();
    ScratchDir dir;
    const FixtureCase& c = GetParam();
    const auto fixture =
        test::MakeSilenceFixture(dir.Path(), {.sampleRateHz = c.sampleRateHz, .bitRateKbps = c.bitRateKbps});
    ASSERT_TRUE(fixture);
    SilenceParameters parameters;
    parameters.minLengthSeconds = c.minSeconds;
    const SilenceSearch search = FindSilences(fixture->path, parameters, {});
    ASSERT_EQ(search.status, SilenceSearchStatus::Found) << search.reason;

    // The delay shifts the expected times onto the decoded file, which starts with the encoder's
    // own silence before the first segment.
    const auto expected =
        test::ExpectedSilences(test::SilenceFixtureSegments(), c.minSeconds, fixture->delaySeconds);
    ASSERT_EQ(search.result.cuts.size(), expected.size());
    // A Layer III frame holds 1152 samples from 32 kHz up and 576 below, so both rates used here
    // give about 26 ms.
    const double frameSeconds = (c.sampleRateHz >= 32000 ? 1152.0 : 576.0) / c.sampleRateHz;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const SilenceCut& cut = search.result.cuts[i];
        const double middle = (expected[i].startSeconds + expected[i].endSeconds) / 2;
        EXPECT_NEAR(cut.position / 100.0, middle, frameSeconds) << "cut " << i;
        // The edges get one block more than the middle, as they can only fall on whole hundredths
        // of a second.
        EXPECT_NEAR(cut.silence.startPosition / 100.0, expected[i].startSeconds, frameSeconds + 0.01);
        EXPECT_NEAR(cut.silence.endPosition / 100.0, expected[i].endSeconds, frameSeconds + 0.01);
        EXPECT_LT(cut.silence.levelDb, -55.0);
        EXPECT_EQ(cut.silence.levelDb, std::round(cut.silence.levelDb * 100) / 100);
    }
    // A silence at the edge of the file would give no cut and pass the checks above; this count
    // would reveal it.
    EXPECT_EQ(search.result.silences.size(), expected.size());
}

INSTANTIATE_TEST_SUITE_P(SilenceDetector, SilencesOfFixture,
                         ::testing::Values(FixtureCase{44100, 128, 0.5}, FixtureCase{22050, 32, 0.5},
                                           FixtureCase{44100, 128, 0.25}, FixtureCase{22050, 32, 0.25}),
                         [](const auto& info) {
                             // Test names take no decimal point, so the minimum appears in
                             // hundredths: 0.25 s becomes min25.
                             return std::to_string(info.param.sampleRateHz) + "Hz_min" +
                                    std::to_string(static_cast<int>(info.param.minSeconds * 100));
                         });

// Files of one kind throughout: nothing to cut, and the search says so.
TEST(SilenceDetector, FindsNoCutInAFileOfOneKind) {
    COUPILO_NEEDS_DECODER();
    ScratchDir dir;
    const auto silent = test::MakeSilenceFixture(
        dir.Path(), {.name = "silent.mp3", .segments = {{test::SegmentKind::Silence, 3.0}}});
    const auto tone = test::MakeSilenceFixture(
        dir.Path(), {.name = "tone.mp3", .segments = {{test::SegmentKind::Tone, 3.0}}});
    ASSERT_TRUE(silent && tone);

    SilenceSearch search = FindSilences(silent->path, {}, {});
    ASSERT_EQ(search.status, SilenceSearchStatus::Found);
    EXPECT_TRUE(search.result.cuts.empty());
    // The one silence touches both ends of the file, so it is reported but has no audio on either
    // side to separate.
    ASSERT_EQ(search.result.silences.size(), 1u);
    EXPECT_EQ(search.result.silences[0].startPosition, 0);
    EXPECT_EQ(search.result.silences[0].endPosition, search.result.lengthPositions);

    search = FindSilences(tone->path, {}, {});
    ASSERT_EQ(search.status, SilenceSearchStatus::Found);
    EXPECT_TRUE(search.result.cuts.empty());
    // Only the start can be quiet: the encoder's delay, far shorter than 0.5 s.
    EXPECT_TRUE(search.result.silences.empty());
}

// The level counts every channel: hiss of its own in each channel, about -46 dBFS
// once encoded, is no silence at -48 dBFS, though a mix of the two channels would
// be 3 dB lower. Under a threshold of -42 dBFS the same hiss is one.
TEST(SilenceDetector, HissInBothChannelsIsMeasuredOnBoth) {
    COUPILO_NEEDS_DECODER();
    ScratchDir dir;
    const auto hiss = test::MakeSilenceFixture(
        dir.Path(), {.segments = {{test::SegmentKind::Tone, 1.5},
                                  {test::SegmentKind::Hiss, 1.5},
                                  {test::SegmentKind::Tone, 1.5}},
                      // Left and right coded apart, so that each keeps its own noise.
                      .lameOptions = "-m s"});
    ASSERT_TRUE(hiss);
    SilenceParameters parameters;
    SilenceSearch search = FindSilences(hiss->path, parameters, {});
    ASSERT_EQ(search.status, SilenceSearchStatus::Found);
    EXPECT_TRUE(search.result.cuts.empty());

    parameters.thresholdDb = -42.0;
    search = FindSilences(hiss->path, parameters, {});
    ASSERT_EQ(search.status, SilenceSearchStatus::Found);
    ASSERT_EQ(search.result.cuts.size(), 1u);
    // The margin also tells the two ways of measuring apart: a mix of the channels would read
    // about -49 dB and fail.
    EXPECT_NEAR(search.result.cuts[0].silence.levelDb, -46.0, 1.0);
}

TEST(SilenceDetector, TellsWhyAFileCannotBeSearched) {
    COUPILO_NEEDS_DECODER();
    ScratchDir dir;
    test::Bytes text(5000, 'a');
    test::WriteFileBytes(dir / "texte.mp3", text);
    // One frame that ends the file: a stream, of no sound the decoder can find.
    test::Bytes lone = test::HeaderBytes(test::HeaderFields{});
    // The header takes 4 bytes of the frame's length, so the filler makes the file end exactly
    // where the frame does.
    test::Append(lone, test::Bytes(*mp3::LayerIIIFrameBytes(test::HeaderWord(test::HeaderFields{})) - 4, 'a'));
    test::WriteFileBytes(dir / "seul.mp3", lone);

    SilenceSearch search = FindSilences(dir / "absent.mp3", {}, {});
    EXPECT_EQ(search.status, SilenceSearchStatus::CannotOpen);

    search = FindSilences(dir / "texte.mp3", {}, {});
    EXPECT_EQ(search.status, SilenceSearchStatus::NotSplittable);
    EXPECT_EQ(SilenceSearchMessage(search).text, mp3::AnalysisMessage(mp3::AnalysisOutcome::NoFrameFound).text);

    // The header is enough to pass the stream analysis, unlike the text above, so here it is the
    // decoder that gives up.
    search = FindSilences(dir / "seul.mp3", {}, {});
    EXPECT_EQ(search.status, SilenceSearchStatus::DecoderRefused);
    EXPECT_TRUE(search.result.cuts.empty());
    EXPECT_EQ(SilenceSearchMessage(search).text,
              "Le décodeur ne trouve aucun son dans ce fichier : il n'y a pas de silence à chercher .");
}

TEST(SilenceDetector, StopsWhenTheProgressAsks) {
    COUPILO_NEEDS_DECODER();
    ScratchDir dir;
    const auto fixture = test::MakeSilenceFixture(dir.Path(), {});
    ASSERT_TRUE(fixture);
    int asked = 0;
    const SilenceSearch search = FindSilences(fixture->path, {}, [&](std::uint64_t, std::uint64_t) {
        return ++asked < 2;
    });
    EXPECT_EQ(search.status, SilenceSearchStatus::Stopped);
    // The first report lets the search go on and the second ends it; a third call would mean the
    // answer was ignored.
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(search.result.cuts.empty());
}

}  // namespace
}  // namespace coupilo::cuts
