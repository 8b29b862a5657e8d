// The time map of constant-bit-rate streams: cuts on the first frame of the
// stream at or after each time, times read back from offsets, the duration.
#include "mp3/cbr_time_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "mp3/audio_extent.h"
#include "mp3/time_map.h"
#include "support/file_faults.h"
#include "support/mp3_builder.h"
#include "support/scratch_dir.h"

namespace coupilo::mp3 {
namespace {

using test::Append;
using test::Bytes;
using test::HeaderFields;

constexpr MpegVersion V1 = MpegVersion::Mpeg1;
constexpr MpegVersion V2 = MpegVersion::Mpeg2;
constexpr MpegVersion V25 = MpegVersion::Mpeg25;

// One constant-rate source, built frame by frame so that the test knows where
// each frame starts without asking the engine.
struct StreamCase {
    const char* name;
    HeaderFields fields;             // of the audio frames
    int kbps;                        // their bit rate
    std::optional<int> infoIndex;    // an Info frame first, at this bit-rate index
    bool tags;                       // ID3v2 before; APEv2 and ID3v1 after
    bool encoderPadding;             // padded frames keep the rate exact
};
void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

constexpr std::size_t kFrames = 300;

struct BuiltSource {
    Bytes bytes;
    std::uint64_t firstFrameBytes = 0;
    std::uint64_t startBytes = 0;
    std::uint64_t searchEndBytes = 0;
    std::uint64_t endBytes = 0;
    std::vector<std::uint64_t> frameStarts;  // of the audio frames
};

BuiltSource Build(const StreamCase& c) {
    BuiltSource s;
    if (c.tags) {
        Append(s.bytes, test::Id3v2Tag(test::Id3v2Utf16TitleBody("Titre", 40)));
    }
    s.firstFrameBytes = s.bytes.size();
    if (c.infoIndex) {
        HeaderFields info = c.fields;
        info.bitRateIndex = *c.infoIndex;
        info.padding = false;
        Append(s.bytes, test::InfoFrame(info));
    }
    s.startBytes = s.bytes.size();
    // An encoder pads a frame whenever the bytes it owes reach one: the
    // remainder of 144 (72 below MPEG-1) x bit rate / sampling rate piles up.
    const int rateHz = SamplingRateHzOf(test::HeaderWord(c.fields));
    const std::int64_t slotsPerFrame = c.fields.version == V1 ? 144 : 72;
    std::int64_t owed = 0;
    for (std::size_t k = 0; k < kFrames; ++k) {
        HeaderFields frame = c.fields;
        if (c.encoderPadding) {
            owed += slotsPerFrame * c.kbps * 1000 % rateHz;
            frame.padding = owed >= rateHz;
            if (frame.padding) {
                owed -= rateHz;
            }
        }
        s.frameStarts.push_back(s.bytes.size());
        Append(s.bytes, test::Frame(frame, k));
    }
    s.searchEndBytes = s.bytes.size();
    if (c.tags) {
        Append(s.bytes, test::ApeTag("Titre", true));
    }
    s.endBytes = s.bytes.size();
    if (c.tags) {
        Append(s.bytes, test::Id3v1TagBytes());
    }
    return s;
}

class CbrTimeMapTest : public ::testing::TestWithParam<StreamCase> {
protected:
    void SetUp() override {
        m_source = Build(GetParam());
        test::WriteFileBytes(m_dir / "s.mp3", m_source.bytes);
        m_file = app::File::OpenForReading(m_dir / "s.mp3");
        ASSERT_TRUE(m_file);
        const std::optional<AudioExtent> extent = FindAudioExtent(*m_file, m_source.firstFrameBytes);
        ASSERT_TRUE(extent);
        ASSERT_TRUE(extent->facts);
        TimeMapBuild built = BuildTimeMap(*m_file, *extent, *extent->facts);
        ASSERT_EQ(built.status, TimeMapStatus::Built);
        m_map = std::move(built.map);
    }

    // 10 ms of the audio, in bytes.
    std::uint64_t Block() const { return static_cast<std::uint64_t>(GetParam().kbps) * 10 / 8; }

    // The first frame at or after `fromBytes`, as the frames were laid down;
    // none before the tags: the last track runs to the audio end.
    FrameBoundary FirstFrameFrom(std::uint64_t fromBytes) const {
        for (const std::uint64_t start : m_source.frameStarts) {
            if (start >= fromBytes) {
                return {BoundaryOutcome::Found, start};
            }
        }
        return {BoundaryOutcome::EndOfAudio, m_source.endBytes};
    }

    std::vector<Hundredths> Times() const {
        const Hundredths d = m_map->Duration();
        return {0, 1, 7, 50, 99, 100, 123, 250, d / 3, d - 1, d, d + 1, d + 500};
    }

    test::ScratchDir m_dir;
    BuiltSource m_source;
    std::optional<app::File> m_file;
    std::unique_ptr<TimeMap> m_map;
};

TEST_P(CbrTimeMapTest, HoldsTheAudioBetweenTheInfoFrameAndTheTags) {
    const AudioExtent& audio = m_map->Extent();
    EXPECT_EQ(audio.firstFrameBytes, m_source.firstFrameBytes);
    EXPECT_EQ(audio.startBytes, m_source.startBytes);
    EXPECT_EQ(audio.searchEndBytes, m_source.searchEndBytes);
    EXPECT_EQ(audio.endBytes, m_source.endBytes);
    // Rounded to the nearest hundredth, from the audio bytes alone.
    const std::uint64_t audioBytes = m_source.searchEndBytes - m_source.startBytes;
    EXPECT_EQ(m_map->Duration(), static_cast<Hundredths>((audioBytes + Block() / 2) / Block()));
}

// Every listed cut at time t lands on the first frame at or after the audio
// start + t blocks, counted from the audio start whatever the track before it.
TEST_P(CbrTimeMapTest, CutsOnTheFirstFrameAtOrAfterEachTime) {
    for (const Hundredths t : Times()) {
        SCOPED_TRACE("at " + std::to_string(t));
        const std::uint64_t target = m_source.startBytes + static_cast<std::uint64_t>(t) * Block();
        // The cut that ends track 1 (never on its own first frame), and the
        // same cut ending a later track that began after the target.
        for (const std::uint64_t trackStart : {m_source.startBytes, m_source.frameStarts[2]}) {
            EXPECT_EQ(m_map->CutAt(*m_file, t, trackStart), FirstFrameFrom(std::max(target, trackStart + 1)))
                << "track from " << trackStart;
        }
    }
    // A time before the audio counts as its start.
    EXPECT_EQ(m_map->CutAt(*m_file, -5, m_source.startBytes), (FrameBoundary{BoundaryOutcome::Found, m_source.frameStarts[1]}));
}

// An equal segment is counted from its own track's start.
TEST_P(CbrTimeMapTest, CutsEachSegmentFromItsOwnStart) {
    for (const Hundredths length : {Hundredths{1}, Hundredths{70}, Hundredths{123}, m_map->Duration()}) {
        for (const std::size_t k : {std::size_t{0}, std::size_t{17}, kFrames - 2}) {
            SCOPED_TRACE(std::to_string(length) + " from frame " + std::to_string(k));
            const std::uint64_t from = m_source.frameStarts[k];
            EXPECT_EQ(m_map->CutAfter(*m_file, from, length),
                      FirstFrameFrom(std::max(from + static_cast<std::uint64_t>(length) * Block(), from + 1)));
        }
    }
}

TEST_P(CbrTimeMapTest, ReadsOffsetsAsTimeToTheNearestHundredth) {
    EXPECT_EQ(m_map->TimeAt(*m_file, 0), 0);
    EXPECT_EQ(m_map->TimeAt(*m_file, m_source.startBytes), 0);
    for (const std::uint64_t start : m_source.frameStarts) {
        const std::uint64_t bytes = start - m_source.startBytes;
        EXPECT_EQ(m_map->TimeAt(*m_file, start), static_cast<Hundredths>((bytes + Block() / 2) / Block())) << start;
    }
    EXPECT_EQ(m_map->TimeAt(*m_file, m_source.searchEndBytes), m_map->Duration());
}

// A cut gives no track from where its bytes reach the tags after the audio.
TEST_P(CbrTimeMapTest, CutsAtOrBeyondTheEndGiveNoTrack) {
    const std::uint64_t audioBytes = m_source.searchEndBytes - m_source.startBytes;
    for (const Hundredths t : Times()) {
        EXPECT_EQ(m_map->IsAtOrBeyondEnd(t), static_cast<std::uint64_t>(t) * Block() >= audioBytes) << t;
    }
    EXPECT_FALSE(m_map->IsAtOrBeyondEnd(-1));
    EXPECT_TRUE(m_map->IsAtOrBeyondEnd(m_map->Duration() + 1));
}

INSTANTIATE_TEST_SUITE_P(
    TimeMap, CbrTimeMapTest,
    ::testing::Values(
        StreamCase{"Mpeg1At48kHz", {.version = V1, .bitRateIndex = 9, .samplingIndex = 1}, 128, {}, false, false},
        // ffmpeg writes the Info frame at the smallest rate that holds it.
        StreamCase{"Mpeg1At44kHzPaddedInfoAt64kbpsTags", {.version = V1, .bitRateIndex = 9}, 128, 5, true, true},
        StreamCase{"Mpeg1Crc320kbpsInfoAt128kbps", {.version = V1, .bitRateIndex = 14, .crc = true}, 320, 9, true,
                   true},
        StreamCase{"Mpeg2At22kHzPaddedTags", {.version = V2, .bitRateIndex = 8}, 64, {}, true, true},
        StreamCase{"Mpeg2At24kHzCrcInfoAt64kbps", {.version = V2, .bitRateIndex = 4, .samplingIndex = 1, .crc = true},
                   32, 8, false, false},
        StreamCase{"Mpeg25At11kHzPaddedInfoAt16kbpsTags", {.version = V25, .bitRateIndex = 4}, 32, 2, true, true},
        StreamCase{"Mpeg25At8kHz8kbpsMonoTags",
                   {.version = V25, .bitRateIndex = 1, .samplingIndex = 2, .channelMode = 3}, 8, {}, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// 128 kbps at 48 kHz: 384-byte frames (24 ms), 160-byte blocks. 0.50 s is
// 8000 bytes, frame 20.8: the cut moves on to frame 21.
TEST(CbrTimeMap, CutsHalfASecondInOnFrameTwentyOne) {
    test::ScratchDir dir;
    const HeaderFields fields{.samplingIndex = 1};
    Bytes bytes = test::Filler(1000);
    Append(bytes, test::CbrStream(fields, 250));
    test::WriteFileBytes(dir / "s.mp3", bytes);
    std::optional<app::File> file = app::File::OpenForReading(dir / "s.mp3");
    ASSERT_TRUE(file);
    AudioExtent audio;
    audio.firstFrameBytes = audio.startBytes = 1000;
    audio.searchEndBytes = audio.endBytes = bytes.size();
    const CbrTimeMap map(audio, FactsOfHeader(test::HeaderWord(fields), 1000));
    EXPECT_EQ(map.CutAt(*file, 50, 1000), (FrameBoundary{BoundaryOutcome::Found, 1000 + 21 * 384}));
    EXPECT_EQ(map.CutAt(*file, 120, 1000 + 21 * 384), (FrameBoundary{BoundaryOutcome::Found, 1000 + 50 * 384}));
    // 0.70 s from frame 30 is frame 59.2: the segment ends on frame 60.
    EXPECT_EQ(map.CutAfter(*file, 1000 + 30 * 384, 70), (FrameBoundary{BoundaryOutcome::Found, 1000 + 60 * 384}));
    EXPECT_EQ(map.CutAt(*file, 600, 1000), (FrameBoundary{BoundaryOutcome::EndOfAudio, bytes.size()}));
    EXPECT_EQ(map.Duration(), 600);
    EXPECT_TRUE(map.IsAtOrBeyondEnd(600));
    EXPECT_FALSE(map.IsAtOrBeyondEnd(599));
}

TEST(CbrTimeMap, TimesAreCountedFromTheAudioStartInBlocksToTheNearest) {
    AudioExtent audio;
    audio.startBytes = 417;
    audio.searchEndBytes = 100'000;
    audio.endBytes = 100'000;
    const CbrTimeMap map(audio, FactsOfHeader(test::HeaderWord({}), 0));  // 128 kbps: 160-byte blocks
    EXPECT_EQ(map.TimeAt(417), 0);
    EXPECT_EQ(map.TimeAt(417 + 79), 0);
    EXPECT_EQ(map.TimeAt(417 + 80), 1);
    EXPECT_EQ(map.TimeAt(417 + 16'000), 100);
    EXPECT_EQ(map.TimeAt(0), 0);
}

// The map's kind is told at intake from the first frames: a rate that changes
// there has no constant-rate map; a read that fails there, no map at all.
TEST(TimeMapBuild, TellsTheStreamsKindFromItsFirstFrames) {
    test::ScratchDir dir;
    Bytes bytes = test::CbrStream({}, 10);
    Append(bytes, test::Frame({.bitRateIndex = 5}));
    Append(bytes, test::CbrStream({}, 10));
    test::WriteFileBytes(dir / "vbr.mp3", bytes);
    std::optional<app::File> file = app::File::OpenForReading(dir / "vbr.mp3");
    ASSERT_TRUE(file);
    const std::optional<AudioExtent> extent = FindAudioExtent(*file, 0);
    ASSERT_TRUE(extent && extent->facts);
    const TimeMapBuild changing = BuildTimeMap(*file, *extent, *extent->facts);
    EXPECT_EQ(changing.status, TimeMapStatus::VariableBitRate);
    EXPECT_FALSE(changing.map);

    AudioExtent constant = *extent;
    constant.searchEndBytes = constant.endBytes = 10 * 417;
    const TimeMapBuild built = BuildTimeMap(*file, constant, *extent->facts);
    ASSERT_EQ(built.status, TimeMapStatus::Built);
    EXPECT_EQ(built.map->Duration(), (10 * 417 + 80) / 160);

    test::SetFileFaultHook([](test::FileOp op) { return op == test::FileOp::Read; });
    const TimeMapBuild failed = BuildTimeMap(*file, *extent, *extent->facts);
    test::SetFileFaultHook(nullptr);
    EXPECT_EQ(failed.status, TimeMapStatus::ReadError);
    EXPECT_FALSE(failed.map);
}

}  // namespace
}  // namespace coupilo::mp3
