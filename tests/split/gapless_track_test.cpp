#include "split/gapless_track.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "mp3/side_info.h"
#include "support/mp3_builder.h"
#include "support/scratch_dir.h"

namespace coupilo::split {
namespace {

using test::Bytes;
using test::HeaderFields;

// A stream of `frameCount` frames, padded in an irregular pattern, whose
// main_data_begin reaches back up to two frames; with the frames as a walk of
// it finds them.
struct Stream {
    Bytes bytes;
    std::vector<mp3::WalkedFrame> frames;
};

Stream MakeStream(const HeaderFields& base, std::size_t frameCount) {
    Stream s;
    for (std::size_t i = 0; i < frameCount; ++i) {
        HeaderFields fields = base;
        fields.padding = ((i * 2654435761u) >> 11) % 5 < 2;
        Bytes frame = test::Frame(fields, i);
        const mp3::FrameHeader w = test::HeaderWord(fields);
        // main_data_begin: MPEG-1 reads 9 bits, the others 8.
        const std::uint32_t reach = static_cast<std::uint32_t>((i * 97) % (mp3::MaxMainDataBegin(w) + 1));
        const std::size_t at = mp3::SideInfoOffset(w);
        const int shift = mp3::GranulesPerFrame(w) == 2 ? 7 : 8;
        frame[at] = static_cast<std::uint8_t>((reach << shift) >> 8);
        frame[at + 1] = static_cast<std::uint8_t>((reach << shift) & 0xFF);
        s.frames.push_back({s.bytes.size(), w, static_cast<std::uint32_t>(frame.size()),
                            mp3::MainDataBegin(frame.data(), frame.size()).value_or(0)});
        EXPECT_EQ(s.frames.back().mainDataBegin, reach);
        test::Append(s.bytes, frame);
    }
    return s;
}

struct TrackRunCase {
    const char* name;
    HeaderFields fields;
    std::vector<std::size_t> trackFrames;  // the frames of each track but the last, in order
};
void PrintTo(const TrackRunCase& c, std::ostream* out) { *out << c.name; }

HeaderFields Mpeg2Mono() {
    HeaderFields f;
    f.version = mp3::MpegVersion::Mpeg2;
    f.bitRateIndex = 3;  // 24 kbps at 22.05 kHz
    f.channelMode = 3;
    return f;
}

class GaplessTrackRun : public ::testing::TestWithParam<TrackRunCase> {};

// Track after track, each plan is the one made from the frames right before the
// track (over as many short tracks as it takes) and its own first frames.
TEST_P(GaplessTrackRun, PlansEachTrackFromTheFramesAroundItsCut) {
    const TrackRunCase& c = GetParam();
    std::size_t total = 30;
    for (const std::size_t n : c.trackFrames) {
        total += n;
    }
    const Stream s = MakeStream(c.fields, total);
    test::ScratchDir dir;
    test::WriteFileBytes(dir / "s.mp3", s.bytes);
    std::optional<app::File> file = app::File::OpenForReading(dir / "s.mp3");
    ASSERT_TRUE(file);
    std::optional<GaplessTracks> tracks = GaplessTracks::Begin(*file, 0, 0, s.bytes.size());
    ASSERT_TRUE(tracks);
    GaplessStream stream;
    stream.header = s.frames[0].header;

    std::size_t first = 0;
    std::uint64_t start = 0;
    for (std::size_t k = 0; k <= c.trackFrames.size(); ++k) {
        const bool last = k == c.trackFrames.size();
        const std::size_t end = last ? s.frames.size() : first + c.trackFrames[k];
        SCOPED_TRACE("track " + std::to_string(k) + ": frames " + std::to_string(first) + " to " +
                     std::to_string(end));
        // A stop inside the track's last frame: the walk goes on to the next frame.
        const std::uint64_t stopAt = last ? s.bytes.size() : s.frames[end - 1].offsetBytes + 1;
        const GaplessTracks::Walked walked = tracks->Walk(*file, start, stopAt);
        ASSERT_FALSE(walked.readError);
        EXPECT_EQ(walked.lastTrack, last);
        EXPECT_EQ(walked.startBytes, s.frames[first].offsetBytes);
        EXPECT_EQ(walked.endBytes, last ? s.bytes.size() : s.frames[end].offsetBytes);
        EXPECT_EQ(walked.frameCount, end - first);
        ASSERT_EQ(walked.offsets.Count(), end - first);

        const std::size_t kept = kPlanContextFrames;
        TrackFrames frames;
        frames.firstFrame = first;
        frames.endFrame = end;
        frames.before = std::span(s.frames).subspan(first - std::min(first, kept), std::min(first, kept));
        frames.leading = std::span(s.frames).subspan(first, std::min(end - first, kept));
        frames.startBytes = s.frames[first].offsetBytes;
        const GaplessTrackPlan expected = PlanGaplessTrack(stream, frames);
        const GaplessTrackPlan& plan = walked.plan;
        EXPECT_EQ(std::tie(plan.carrierFrames, plan.warmupFrames, plan.copyFromBytes, plan.frameCount,
                           plan.reservoirBytes, plan.delaySamples, plan.paddingSamples, plan.exact),
                  std::tie(expected.carrierFrames, expected.warmupFrames, expected.copyFromBytes,
                           expected.frameCount, expected.reservoirBytes, expected.delaySamples,
                           expected.paddingSamples, expected.exact));
        ASSERT_EQ(plan.reservoir.size(), expected.reservoir.size());
        for (std::size_t i = 0; i < plan.reservoir.size(); ++i) {
            EXPECT_EQ(plan.reservoir[i].fromBytes, expected.reservoir[i].fromBytes) << "range " << i;
            EXPECT_EQ(plan.reservoir[i].toBytes, expected.reservoir[i].toBytes) << "range " << i;
        }
        start = walked.endBytes;
        first = end;
    }
}

// Tracks shorter than the frames a plan looks back at, so that the frames before
// a cut come from several tracks; one exactly as long; longer ones between.
INSTANTIATE_TEST_SUITE_P(
    GaplessTracks, GaplessTrackRun,
    ::testing::Values(TrackRunCase{"ShortTracksMpeg1", HeaderFields{}, {1, 2, 5, 1, 23, 24, 25, 3, 60, 1}},
                      TrackRunCase{"ShortTracksMpeg2Mono", Mpeg2Mono(), {1, 1, 1, 7, 24, 2, 48, 11}},
                      TrackRunCase{"LongTracks", HeaderFields{}, {100, 250, 30}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace coupilo::split
