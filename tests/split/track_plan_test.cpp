// The plan of a split's tracks, worked out on a stream of known frames.
#include "split/track_plan.h"

#include <gtest/gtest.h>

#include <ostream>

#include "mp3/cbr_time_map.h"
#include "support/mp3_builder.h"
#include "support/scratch_dir.h"

namespace coupilo::test {
namespace {

// 128 kbps at 48000 Hz: every frame is 384 bytes (24 ms); one block is 160 bytes.
constexpr std::uint64_t kFrameBytes = 384;
constexpr std::uint64_t kFrames = 250;  // 6 s
constexpr std::uint64_t kLead = 1000;    // bytes before the first frame

struct PlanCase {
    const char* name;
    bool equal;
    std::vector<std::int32_t> positions;
    std::vector<std::uint64_t> boundaryFrames;  // track starts, then the end, in frames
    std::vector<std::int32_t> beyond;
};
void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

class TrackPlanCase : public ::testing::TestWithParam<PlanCase> {};

TEST_P(TrackPlanCase, CutsOnTheFirstHeaderAtOrAfterEachTime) {
    const PlanCase& c = GetParam();
    ScratchDir dir;
    HeaderFields fields;
    fields.samplingIndex = 1;
    Bytes bytes = Filler(kLead);
    Append(bytes, CbrStream(fields, kFrames));
    WriteFileBytes(dir / "s.mp3", bytes);
    std::optional<app::File> source = app::File::OpenForReading(dir / "s.mp3");
    ASSERT_TRUE(source);
    mp3::AudioExtent audio;
    audio.firstFrameBytes = kLead;
    audio.startBytes = kLead;
    audio.searchEndBytes = bytes.size();
    audio.endBytes = bytes.size();
    const mp3::CbrTimeMap map(audio, mp3::FactsOfHeader(HeaderWord(fields), kLead));  // 160-byte blocks
    split::TrackPlanInputs in;
    in.equalSegments = c.equal;
    in.positions = c.positions;

    const split::TrackPlan plan = split::PlanTracks(*source, map, in);

    ASSERT_EQ(plan.status, split::TrackPlanStatus::Planned);
    ASSERT_EQ(plan.tracks.size() + 1, c.boundaryFrames.size());
    for (std::size_t t = 0; t < plan.tracks.size(); ++t) {
        EXPECT_EQ(plan.tracks[t].startBytes, kLead + c.boundaryFrames[t] * kFrameBytes) << t;
        EXPECT_EQ(plan.tracks[t].endBytes, kLead + c.boundaryFrames[t + 1] * kFrameBytes) << t;
    }
    EXPECT_EQ(split::CutsAtOrBeyondEnd(map, in), c.beyond);
}

INSTANTIATE_TEST_SUITE_P(
    TrackPlan, TrackPlanCase,
    ::testing::Values(
        // 0.50 s is 8000 bytes, frame 20.8: the cut moves on to frame 21, each cut
        // counted from the audio start, not from where the track before ended.
        PlanCase{"ZeroEntryAlone", false, {0}, {0, kFrames}, {}},
        PlanCase{"Listed", false, {0, 50, 120}, {0, 21, 50, kFrames}, {}},
        PlanCase{"OnFrameBoundaries", false, {0, 24, 48}, {0, 10, 20, kFrames}, {}},
        // The audio is 6 s: a cut at 6 s or later gives no track.
        PlanCase{"CutsAtAndBeyondTheEnd", false, {0, 300, 600, 700}, {0, 125, kFrames}, {600, 700}},
        // 0.70 s is 29.2 frames: every track takes 30, counted from its own start.
        PlanCase{"Equal", true, {0, 70, 150}, {0, 30, 60, 90, 120, 150, 180, 210, 240, kFrames}, {}},
        PlanCase{"EqualAsLongAsTheAudio", true, {0, 600}, {0, kFrames}, {600}}));

}  // namespace
}  // namespace coupilo::test
