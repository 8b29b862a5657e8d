/*
 * Tests three readings of MP3 frame headers: the search for the next header that fits a known
 * stream, the search for the place where audio begins behind an Info, Xing or VBRI frame, and the
 * walk from frame to frame that watches for a change of bit rate. Streams are put together in
 * memory, written to a scratch file by a shared fixture and read back through app::File. The
 * expected offsets follow from frame lengths: 128 kbps at 44.1 kHz without padding gives 144 x
 * 128000 / 44100, rounded down to 417 bytes.
 */
#include "mp3/header_search.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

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

Bytes Concat(const std::vector<Bytes>& parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        Append(all, part);
    }
    return all;
}

// Overwrites bytes in place, so everything behind the part keeps its offset. The part must fit: at
// plus its size may not pass the end of bytes.
void Put(Bytes& bytes, std::size_t at, const Bytes& part) {
    std::copy(part.begin(), part.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

// Gives each test its own directory, which as a fixture member outlives the File that the test
// body holds.
class FileFixture : public ::testing::Test {
protected:
    app::File Open(const Bytes& bytes) {
        test::WriteFileBytes(dir / "in.mp3", bytes);
        std::optional<app::File> file = app::File::OpenForReading(dir / "in.mp3");
        EXPECT_TRUE(file);
        // ASSERT_TRUE cannot be used in a function that returns a value, so a failed open is
        // recorded above and the test goes on with a default File.
        return file ? std::move(*file) : app::File();
    }
    test::ScratchDir dir;
};

// ---------------------------------------------------------------- the next header

// The stream: MPEG-1 Layer III, 128 kbps, 44.1 kHz.
const StreamFacts kStream = FactsOfHeader(test::HeaderWord(HeaderFields{}), 0);

struct CandidateCase {
    // Also becomes part of the test's name, so it must be unique in its suite and hold only
    // letters, digits and underscores.
    const char* name;
    HeaderFields fields;  // the header at offset 300
    bool isTheStreams;
};
// GoogleTest finds this by argument type and prints the case's name on a failure; without it the
// struct would be shown as raw bytes.
void PrintTo(const CandidateCase& c, std::ostream* os) { *os << c.name; }

class NextHeaderCandidate : public FileFixture, public ::testing::WithParamInterface<CandidateCase> {};

// A false sync differs from the stream in its layer, version, sampling rate or
// bit rate; the fields that real frames vary in do not count.
TEST_P(NextHeaderCandidate, IsACutOnlyWithTheStreamsFormatAndRate) {
    const CandidateCase& c = GetParam();
    Bytes bytes = test::Filler(3000);
    Put(bytes, 0, test::HeaderBytes(HeaderFields{}));
    Put(bytes, 300, test::HeaderBytes(c.fields));
    // A second header that does belong to the stream. A rejected candidate at 300 then gives 2000
    // and not a failed search, which shows that the search went on past it.
    Put(bytes, 2000, test::HeaderBytes(HeaderFields{}));
    app::File file = Open(bytes);

    // Starting at 1 keeps the header at offset 0 out of the search. The offsets hold only as long
    // as the filler itself contains no header of the stream.
    const HeaderSearch found = FindNextHeader(file, 1, bytes.size(), kStream);
    EXPECT_EQ(found.outcome, SearchOutcome::Found);
    EXPECT_EQ(found.offsetBytes, c.isTheStreams ? 300u : 2000u);
    // The same verdict is asked of the predicate alone, so that search and predicate cannot drift
    // apart.
    EXPECT_EQ(IsStreamHeader(test::HeaderWord(c.fields), kStream), c.isTheStreams);
}

INSTANTIATE_TEST_SUITE_P(
    HeaderSearch, NextHeaderCandidate,
    ::testing::Values(
        CandidateCase{"SameHeader", {}, true},
        CandidateCase{"PaddingCrcChannelModeAndEmphasisVary",
                      {.padding = true, .crc = true, .channelMode = 1, .emphasis = 1}, true},
        CandidateCase{"LayerI", {.layer = 1}, false},
        CandidateCase{"LayerII", {.layer = 2}, false},
        CandidateCase{"Mpeg2", {.version = V2}, false},
        CandidateCase{"Mpeg25", {.version = V25}, false},
        CandidateCase{"OtherSamplingRate", {.samplingIndex = 1}, false},
        CandidateCase{"OtherBitRate", {.bitRateIndex = 5}, false},
        CandidateCase{"NoHeaderEmphasis10", {.emphasis = 2}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The Layer I pattern ffff5257 that was met inside a 64 kbps stream: it has the
// stream's bit-rate index 5 but not its layer.
TEST_F(FileFixture, LayerIPatternInsideAStreamOfItsBitRateIsNoCut) {
    const HeaderFields stream{.bitRateIndex = 5};
    Bytes bytes = test::CbrStream(stream, 6);
    // In bits the third byte, 0x52, is 0101 0010: bit-rate index 5, sampling index 0, padding set.
    // The second byte, 0xFF, says MPEG-1 and Layer I. Version, sampling index and bit-rate index
    // thus agree with the stream, and the layer bits alone tell the pattern apart.
    Put(bytes, 100, {0xFF, 0xFF, 0x52, 0x57});
    app::File file = Open(bytes);
    const HeaderSearch found =
        FindNextHeader(file, 1, bytes.size(), FactsOfHeader(test::HeaderWord(stream), 0));
    EXPECT_EQ(found.outcome, SearchOutcome::Found);
    // The start of the second frame: 144 x 64000 / 44100, rounded down, is 208.
    EXPECT_EQ(found.offsetBytes, test::Frame(stream).size());
}

// ---------------------------------------------------------------- the audio start

struct StartCase {
    const char* name;
    Bytes bytes;
    // 0 where the first frame counts as audio itself and is not left out.
    std::size_t audioStart;
    FrameHeader header;  // the header the facts come from
};
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class AudioStartTest : public FileFixture, public ::testing::WithParamInterface<StartCase> {};

TEST_P(AudioStartTest, LeavesOutAnInfoFrameOnly) {
    const StartCase& c = GetParam();
    app::File file = Open(c.bytes);
    const std::optional<AudioStart> start = FindAudioStart(file, 0, c.bytes.size());
    ASSERT_TRUE(start);
    EXPECT_EQ(start->offsetBytes, c.audioStart);
    EXPECT_EQ(start->header, c.header);
}

const HeaderFields k64{.bitRateIndex = 5};
const HeaderFields k32{.bitRateIndex = 1};
const HeaderFields kCrc{.crc = true};
// MPEG-2.5 Layer III frames have 72 x bit rate / sampling rate bytes: at 8 kHz that is 72 bytes
// for 8 kbps and 144 for 16 kbps, so the offset 144 below is the length of the Info frame, not of
// an audio frame.
const HeaderFields kMpeg25At8k{.version = V25, .bitRateIndex = 1, .samplingIndex = 2};
const HeaderFields kMpeg25At16k{.version = V25, .bitRateIndex = 2, .samplingIndex = 2};

// In a stereo MPEG-1 frame the marker follows 4 header bytes and 32 of side info, at 36, or at 38
// behind a CRC; at 40 it is not recognised and the frame stays audio. An Info frame that ends the
// file gives the file's end, 417, while one followed by 900 bytes without a header is kept as the
// start, 0.
INSTANTIATE_TEST_SUITE_P(
    HeaderSearch, AudioStartTest,
    ::testing::Values(
        StartCase{"PlainFirstFrame", test::CbrStream({}, 3), 0, test::HeaderWord({})},
        StartCase{"InfoFrame", Concat({test::InfoFrame({}), test::CbrStream({}, 3)}), 417,
                  test::HeaderWord({})},
        // ffmpeg: a 64 kbps Info frame before 32 kbps audio; the facts are the audio's.
        StartCase{"InfoFrameAtAnotherRate", Concat({test::InfoFrame(k64), test::CbrStream(k32, 3)}),
                  208, test::HeaderWord(k32)},
        StartCase{"Mpeg25InfoFrameAtAnotherRate",
                  Concat({test::InfoFrame(kMpeg25At16k), test::CbrStream(kMpeg25At8k, 3)}), 144,
                  test::HeaderWord(kMpeg25At8k)},
        // lame -p: the marker where a frame without CRC has it, 2 bytes early.
        StartCase{"CrcInfoFrameAsLameWritesIt",
                  Concat({test::InfoFrame(kCrc, "Info", 36), test::CbrStream(kCrc, 3)}), 417,
                  test::HeaderWord(kCrc)},
        StartCase{"CrcInfoFrameAfterTheCrc",
                  Concat({test::InfoFrame(kCrc, "Info", 38), test::CbrStream(kCrc, 3)}), 417,
                  test::HeaderWord(kCrc)},
        StartCase{"VbriFrame",
                  Concat({test::InfoFrame({}, "VBRI", kVbriOffsetBytes), test::CbrStream({}, 3)}),
                  417, test::HeaderWord({})},
        StartCase{"XingFrame", Concat({test::InfoFrame({}, "Xing"), test::CbrStream(k64, 3)}), 417,
                  test::HeaderWord(k64)},
        StartCase{"InfoFrameAlone", test::InfoFrame({}), 417, test::HeaderWord({})},
        // Not at the frame's length: the next header of its format after it.
        StartCase{"AudioFurtherOn",
                  Concat({test::InfoFrame({}), test::Filler(50), test::CbrStream(k32, 2)}), 467,
                  test::HeaderWord(k32)},
        // A header of another sampling rate is no frame of the stream.
        StartCase{"OtherSamplingRateAfterIt",
                  Concat({test::InfoFrame({}), test::HeaderBytes({.samplingIndex = 1}),
                          test::Filler(100), test::CbrStream({}, 2)}),
                  521, test::HeaderWord({})},
        StartCase{"NoAudioHeaderAfterIt", Concat({test::InfoFrame({}), test::Filler(900)}), 0,
                  test::HeaderWord({})},
        StartCase{"MarkerElsewhere",
                  Concat({test::InfoFrame({}, "Info", 40), test::CbrStream({}, 2)}), 0,
                  test::HeaderWord({})}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- the walk

struct WalkCase {
    const char* name;
    // Counted from 0, so 63 is the sixty-fourth frame, the last one whose rate still matters, and
    // 64 the first one beyond the limit.
    std::size_t otherRateFrame;  // the frame that has another rate; SIZE_MAX for none
    bool junkAfterThree;
    WalkOutcome outcome;
};
void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

class WalkTest : public FileFixture, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(WalkTest, RefusesARateThatChangesWithinSixtyFourFrames) {
    const WalkCase& c = GetParam();
    Bytes bytes;
    // 80 frames reach past the limit of 64, so a walk that read too far would meet the change at
    // index 64 and fail its case.
    for (std::size_t i = 0; i < 80; ++i) {
        // The junk goes in before frame 3, at offset 1251, and so ahead of the changed frame 5.
        // The SameBitRate expected there means that no change was seen before the walk ended, not
        // that the whole file has one rate.
        if (c.junkAfterThree && i == 3) {
            Append(bytes, test::Filler(10));
        }
        Append(bytes, test::Frame(i == c.otherRateFrame ? k64 : HeaderFields{}, i));
    }
    app::File file = Open(bytes);
    EXPECT_EQ(WalkFrameHeaders(file, 0, bytes.size(), kStream), c.outcome);
}

INSTANTIATE_TEST_SUITE_P(
    HeaderSearch, WalkTest,
    ::testing::Values(WalkCase{"ConstantRate", SIZE_MAX, false, WalkOutcome::SameBitRate},
                      WalkCase{"SecondFrame", 1, false, WalkOutcome::BitRateChanges},
                      WalkCase{"SixtyFourthFrame", 63, false, WalkOutcome::BitRateChanges},
                      WalkCase{"SixtyFifthFrame", 64, false, WalkOutcome::SameBitRate},
                      // The walk cannot step over bytes that are no frame.
                      WalkCase{"AfterBytesThatAreNoFrame", 5, true, WalkOutcome::SameBitRate}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileFixture, WalkEndsAtTheAudioEnd) {
    const Bytes bytes = Concat({test::CbrStream({}, 3), test::Frame(k64)});
    app::File file = Open(bytes);
    // The 64 kbps frame starts at 3 x 417 = 1251, exactly the end passed here. The end is
    // exclusive, so that header must not be judged; with the full size in the next call it is.
    EXPECT_EQ(WalkFrameHeaders(file, 0, 3 * 417, kStream), WalkOutcome::SameBitRate);
    EXPECT_EQ(WalkFrameHeaders(file, 0, bytes.size(), kStream), WalkOutcome::BitRateChanges);
}

}  // namespace
}  // namespace coupilo::mp3
