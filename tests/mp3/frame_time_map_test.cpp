// The time map of streams whose bit rate changes: cuts on the frame boundary
// nearest each time, times as the sum of the frames' durations, a rate that
// changes late, a stream of one frame and a last frame cut short.
#include "mp3/frame_time_map.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "mp3/audio_extent.h"
#include "mp3/cbr_time_map.h"
#include "mp3/time_map.h"
#include "support/file_faults.h"
#include "support/mp3_builder.h"
#include "support/scratch_dir.h"

namespace coupilo::mp3 {
namespace {

using test::Append;
using test::Bytes;
using test::HeaderFields;

// A source built frame by frame, so the test knows where each frame starts.
struct Built {
    Bytes bytes;
    std::vector<std::uint64_t> frameStarts;
    std::uint64_t framesEnd = 0;
};

// `count` frames whose bit-rate index goes round `rates`; an encoder's "Xing"
// frame first (whose fields are filler: a header that lies) when `xing`.
Built Mixed(HeaderFields fields, const std::vector<int>& rates, std::size_t count, bool xing) {
    Built b;
    if (xing) {
        Append(b.bytes, test::InfoFrame(fields, "Xing"));
    }
    for (std::size_t k = 0; k < count; ++k) {
        HeaderFields frame = fields;
        frame.bitRateIndex = rates[k % rates.size()];
        frame.padding = k % 3 == 1;
        b.frameStarts.push_back(b.bytes.size());
        Append(b.bytes, test::Frame(frame, k));
    }
    b.framesEnd = b.bytes.size();
    return b;
}

class Source {
public:
    explicit Source(const Bytes& bytes, std::uint64_t firstFrame = 0) {
        test::WriteFileBytes(m_dir / "s.mp3", bytes);
        file = app::File::OpenForReading(m_dir / "s.mp3");
        if (file) {
            extent = FindAudioExtent(*file, firstFrame);
        }
    }
    TimeMapBuild Map(bool accept) { return BuildTimeMap(*file, *extent, *extent->facts, accept); }

    test::ScratchDir m_dir;
    std::optional<app::File> file;
    std::optional<AudioExtent> extent;
};

// Both formats have frames of 26.122 ms (1152 samples at 44100 Hz, 576 at 22050).
struct FormatCase {
    const char* name;
    HeaderFields fields;
    std::vector<int> rates;
    bool xing;
};
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class FrameTimeMapTest : public ::testing::TestWithParam<FormatCase> {};

constexpr std::size_t kFrames = 300;  // 7836.7 ms

TEST_P(FrameTimeMapTest, CutsOnTheNearestFrameBoundary) {
    const FormatCase& c = GetParam();
    const Built b = Mixed(c.fields, c.rates, kFrames, c.xing);
    Source s(b.bytes);
    ASSERT_TRUE(s.extent && s.extent->facts);
    ASSERT_EQ(s.extent->startBytes, b.frameStarts[0]);
    TimeMapBuild built = s.Map(true);
    ASSERT_EQ(built.status, TimeMapStatus::Built);
    const TimeMap& map = *built.map;
    ASSERT_NE(dynamic_cast<const FrameTimeMap*>(&map), nullptr);
    EXPECT_EQ(map.Duration(), 784);

    const std::uint64_t start = b.frameStarts[0];
    struct Cut {
        Hundredths time;
        std::optional<std::size_t> frame;  // empty: the end of the audio
    };
    // A frame boundary every 2.6122 hundredths; 64 lies halfway between 24 and
    // 25 and goes to the later; 170 is past the first index entry.
    const Cut cuts[] = {{-5, 1}, {0, 1}, {1, 1},   {13, 5},   {64, 25},         {100, 38},
                        {170, 65}, {500, 191}, {782, 299}, {783, std::nullopt}, {5000, std::nullopt}};
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.time);
        const FrameBoundary got = map.CutAt(*s.file, cut.time, start);
        if (cut.frame) {
            EXPECT_EQ(got, (FrameBoundary{BoundaryOutcome::Found, b.frameStarts[*cut.frame]}));
            EXPECT_FALSE(map.IsAtOrBeyondEnd(cut.time));
        } else {
            EXPECT_EQ(got, (FrameBoundary{BoundaryOutcome::EndOfAudio, b.framesEnd}));
            EXPECT_TRUE(map.IsAtOrBeyondEnd(cut.time));
        }
    }
    // After a track's start, never at or before it.
    EXPECT_EQ(map.CutAt(*s.file, 100, b.frameStarts[150]),
              (FrameBoundary{BoundaryOutcome::Found, b.frameStarts[151]}));
    // A length from a frame: frame 10 + 10 s is 48.28 frames on.
    EXPECT_EQ(map.CutAfter(*s.file, b.frameStarts[10], 100),
              (FrameBoundary{BoundaryOutcome::Found, b.frameStarts[48]}));
    EXPECT_EQ(map.CutAfter(*s.file, b.frameStarts[290], 100),
              (FrameBoundary{BoundaryOutcome::EndOfAudio, b.framesEnd}));

    // Times of boundaries, and of bytes inside a frame: its start's.
    for (const std::size_t k : {std::size_t{0}, std::size_t{1}, std::size_t{63}, std::size_t{64},
                                std::size_t{200}, kFrames - 1}) {
        const auto expected = static_cast<Hundredths>((k * 368'640 + kTicksPerHundredth / 2) / kTicksPerHundredth);
        EXPECT_EQ(map.TimeAt(*s.file, b.frameStarts[k]), expected) << k;
        EXPECT_EQ(map.TimeAt(*s.file, b.frameStarts[k] + 5), expected) << k;
    }
    EXPECT_EQ(map.TimeAt(*s.file, 0), 0);
    EXPECT_EQ(map.TimeAt(*s.file, b.framesEnd), map.Duration());
}

INSTANTIATE_TEST_SUITE_P(
    Formats, FrameTimeMapTest,
    ::testing::Values(FormatCase{"Mpeg1Stereo", {}, {9, 1, 14, 5, 11, 3}, false},
                      FormatCase{"Mpeg1BehindALyingXing", {}, {10, 12, 2}, true},
                      FormatCase{"Mpeg2Mono", {.version = MpegVersion::Mpeg2, .channelMode = 3}, {1, 8, 14, 4}, false}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

// A stream is constant only when every frame is: a change after the first
// frames the intake walk reads still gives the walked map, and the window's
// refusal without the option.
TEST(FrameTimeMapBuild, ALateRateChangeIsFoundAndAConstantStreamKeepsItsArithmetic) {
    Bytes late = test::CbrStream({}, 200);
    Append(late, test::CbrStream({.bitRateIndex = 11}, 100));
    Source s(late);
    ASSERT_TRUE(s.extent && s.extent->facts);
    EXPECT_EQ(s.Map(false).status, TimeMapStatus::VariableBitRate);
    const TimeMapBuild accepted = s.Map(true);
    ASSERT_EQ(accepted.status, TimeMapStatus::Built);
    ASSERT_NE(dynamic_cast<const FrameTimeMap*>(accepted.map.get()), nullptr);
    // Frame 250 is the 50th at 192 kbps (626 bytes), after 200 of 417.
    EXPECT_EQ(accepted.map->CutAt(*s.file, 653, 0),
              (FrameBoundary{BoundaryOutcome::Found, 200 * 417 + 50 * 626}));

    Source constant(test::CbrStream({}, 300));
    const TimeMapBuild cbr = constant.Map(true);
    ASSERT_EQ(cbr.status, TimeMapStatus::Built);
    EXPECT_NE(dynamic_cast<const CbrTimeMap*>(cbr.map.get()), nullptr);

    test::SetFileFaultHook([](test::FileOp op) { return op == test::FileOp::Read; });
    const TimeMapBuild failed = s.Map(true);
    test::SetFileFaultHook(nullptr);
    EXPECT_EQ(failed.status, TimeMapStatus::ReadError);
}

TEST(FrameTimeMapBuild, OneFrameAndATruncatedLastFrame) {
    // One frame of another rate than nothing: a Xing frame, then one frame.
    Bytes one = test::InfoFrame({}, "Xing");
    const std::uint64_t audio = one.size();
    Append(one, test::Frame({.bitRateIndex = 5}));
    Source single(one);
    ASSERT_TRUE(single.extent && single.extent->facts);
    ASSERT_EQ(single.extent->startBytes, audio);
    FrameMapWalk walk = FrameMapWalk::Of(*single.file, *single.extent);
    ASSERT_TRUE(walk.map);
    const FrameTimeMap& map = *walk.map;
    EXPECT_EQ(map.FrameCount(), 1u);
    EXPECT_EQ(map.Duration(), 3);
    EXPECT_EQ(map.CutAt(*single.file, 1, audio), (FrameBoundary{BoundaryOutcome::EndOfAudio, one.size()}));
    EXPECT_TRUE(map.IsAtOrBeyondEnd(2));
    EXPECT_FALSE(map.IsAtOrBeyondEnd(1));

    // Half a frame at the end is no frame: the time stops before it, and the
    // last track keeps its bytes.
    Built b = Mixed({}, {9, 12}, 100, false);
    Bytes cut = test::Frame({.bitRateIndex = 9});
    cut.resize(cut.size() / 2);
    Append(b.bytes, cut);
    Source truncated(b.bytes);
    FrameMapWalk t = FrameMapWalk::Of(*truncated.file, *truncated.extent);
    ASSERT_TRUE(t.map);
    EXPECT_EQ(t.map->FrameCount(), 100u);
    EXPECT_EQ(t.map->Duration(), 261);
    EXPECT_EQ(t.map->CutAt(*truncated.file, 258, 0), (FrameBoundary{BoundaryOutcome::Found, b.frameStarts[99]}));
    EXPECT_EQ(t.map->CutAt(*truncated.file, 261, 0), (FrameBoundary{BoundaryOutcome::EndOfAudio, b.bytes.size()}));
}

}  // namespace
}  // namespace coupilo::mp3
