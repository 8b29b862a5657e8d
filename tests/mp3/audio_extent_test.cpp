// Where a stream's audio lies, for the split and for the join.
#include "mp3/audio_extent.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/file_faults.h"
#include "support/mp3_builder.h"
#include "support/scratch_dir.h"

namespace coupilo::mp3 {
namespace {

using test::Append;
using test::Bytes;
using test::HeaderFields;

Bytes Concat(const std::vector<Bytes>& parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        Append(all, part);
    }
    return all;
}

void Put(Bytes& bytes, std::size_t at, const Bytes& part) {
    std::copy(part.begin(), part.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

class ExtentFixture : public ::testing::Test {
protected:
    app::File Open(const Bytes& bytes) {
        test::WriteFileBytes(dir / "in.mp3", bytes);
        std::optional<app::File> file = app::File::OpenForReading(dir / "in.mp3");
        EXPECT_TRUE(file);
        return file ? std::move(*file) : app::File();
    }
    test::ScratchDir dir;
};

const Bytes kStream3 = test::CbrStream({}, 3);  // 1251 bytes
const Bytes kTag = test::Id3v2Tag(test::Id3v2Utf16TitleBody("Titre"));
const Bytes kId3v1 = test::Id3v1TagBytes();
// 64 kbps: a frame of 208 bytes at 44.1 kHz, before audio of 128 kbps.
constexpr HeaderFields k64{.bitRateIndex = 5};
const Bytes kInfo64 = test::InfoFrame(k64);

// ---------------------------------------------------------------- a split's extent

struct ExtentCase {
    const char* name;
    Bytes bytes;
    std::uint64_t firstFrameBytes;
    std::uint64_t startBytes;
    std::uint64_t searchEndBytes;
    std::uint64_t endBytes;
    bool trailer;
    FrameHeader audioHeader;
    bool facts;  // of audioHeader, with the first frame's offset
};
void PrintTo(const ExtentCase& c, std::ostream* os) { *os << c.name; }

class AudioExtentTest : public ExtentFixture, public ::testing::WithParamInterface<ExtentCase> {};

TEST_P(AudioExtentTest, LiesBetweenTheInfoFrameAndTheTagsAtTheEnd) {
    const ExtentCase& c = GetParam();
    app::File file = Open(c.bytes);
    const std::optional<AudioExtent> extent = FindAudioExtent(file, c.firstFrameBytes);
    ASSERT_TRUE(extent);
    EXPECT_EQ(extent->firstFrameBytes, c.firstFrameBytes);
    EXPECT_EQ(extent->startBytes, c.startBytes);
    EXPECT_EQ(extent->searchEndBytes, c.searchEndBytes);
    EXPECT_EQ(extent->endBytes, c.endBytes);
    EXPECT_EQ(extent->trailer.IsPresent(), c.trailer);
    if (c.trailer) {
        EXPECT_TRUE(std::equal(kId3v1.begin(), kId3v1.end(), extent->trailer.bytes.begin()));
    }
    EXPECT_EQ(extent->audioHeader, c.audioHeader);
    EXPECT_EQ(extent->facts, c.facts ? std::optional(FactsOfHeader(c.audioHeader, c.firstFrameBytes))
                                     : std::nullopt);
}

const FrameHeader k128Word = test::HeaderWord({});
const std::uint64_t kTagged = kTag.size();

INSTANTIATE_TEST_SUITE_P(
    AudioExtent, AudioExtentTest,
    ::testing::Values(
        ExtentCase{"StreamAlone", kStream3, 0, 0, 1251, 1251, false, k128Word, true},
        // The facts are the audio's, not the Info frame's rate; the APE tag and
        // the Lyrics3 block stop the cuts, the ID3v1 trailer ends the audio.
        ExtentCase{"Id3v2InfoFrameAtAnotherRateAndEveryTag",
                   Concat({kTag, kInfo64, kStream3, test::ApeTag("T", true), test::Lyrics3v2Block("L"), kId3v1}),
                   kTagged, kTagged + 208, kTagged + 208 + 1251,
                   kTagged + 208 + 1251 + test::ApeTag("T", true).size() + test::Lyrics3v2Block("L").size(), true,
                   k128Word, true},
        // Nothing after the Info frame: the audio is empty, its facts the Info frame's.
        ExtentCase{"InfoFrameAlone", Concat({test::InfoFrame({}), kId3v1}), 0, 417, 417, 417, true, k128Word,
                   true},
        // A first frame that the analysis found inside the trailer is no audio:
        // the split refuses it, the silence search finds nothing to decode.
        ExtentCase{"FirstFrameInTheTrailer", Concat({test::Filler(500), kId3v1}), 510, 510, 500, 500, true, 0,
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

// Any seek or read that fails on the way gives no extent, never a wrong one.
TEST_F(ExtentFixture, AnyFailedReadGivesNoExtent) {
    const Bytes bytes =
        Concat({kTag, kInfo64, kStream3, test::ApeTag("T", true), test::Lyrics3v2Block("L"), kId3v1});
    int calls = 0;
    {
        app::File file = Open(bytes);
        test::SetFileFaultHook([&](test::FileOp op) {
            calls += op == test::FileOp::Read || op == test::FileOp::Seek;
            return false;
        });
        EXPECT_TRUE(FindAudioExtent(file, kTagged));
        test::SetFileFaultHook(nullptr);
    }
    ASSERT_GT(calls, 4);
    for (int n = 1; n <= calls; ++n) {
        app::File file = Open(bytes);
        int seen = 0;
        test::SetFileFaultHook([&](test::FileOp op) {
            return (op == test::FileOp::Read || op == test::FileOp::Seek) && ++seen == n;
        });
        const std::optional<AudioExtent> extent = FindAudioExtent(file, kTagged);
        test::SetFileFaultHook(nullptr);
        EXPECT_FALSE(extent) << "call " << n << " of " << calls << " failed";
    }
}

// ---------------------------------------------------------------- a join's copy range

struct RangeCase {
    const char* name;
    Bytes bytes;
    ByteRange range;
};
void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.name; }

class JoinRangeTest : public ExtentFixture, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(JoinRangeTest, IsTheAudioBetweenTheTags) {
    const RangeCase& c = GetParam();
    app::File file = Open(c.bytes);
    EXPECT_EQ(JoinCopyRange(file), c.range);
}

// A RIFF header as ffmpeg writes it around MP3 audio, up to its "data" chunk.
const Bytes kRiff = [] {
    using namespace std::string_literals;
    const std::string text = "RIFFzzzzWAVEfmt \x08\0\0\0U\0\x02\0D\xac\0\0data\x10\x20\0\0"s;
    return Bytes(text.begin(), text.end());
}();

INSTANTIATE_TEST_SUITE_P(
    AudioExtent, JoinRangeTest,
    ::testing::Values(
        RangeCase{"StreamAlone", kStream3, {0, 1251}},
        RangeCase{"Id3v2InfoFrameAndEveryTrailingTag",
                  Concat({kTag, test::InfoFrame({}), kStream3, test::ApeTag("T", true),
                          test::Lyrics3v2Block("L"), test::Id3v1TagBytes()}),
                  {kTag.size() + 417, kTag.size() + 417 + 1251}},
        RangeCase{"RiffHeaderBeforeTheFirstFrame", Concat({kRiff, kStream3}),
                  {kRiff.size(), kRiff.size() + 1251}},
        // The data chunk of 0x2010 bytes ends before the pad byte and the chunk after it.
        RangeCase{"RiffChunksAfterTheData",
                  Concat({kRiff, test::CbrStream({}, 19), test::Filler(0x2010 - 19 * 417 + 1),
                          Bytes{'L', 'I', 'S', 'T', 4, 0, 0, 0, 'a', 'b', 'c', 'd'}}),
                  {kRiff.size(), kRiff.size() + 0x2010}},
        RangeCase{"NoHeaderKeepsAllButTheTags", Concat({kTag, test::Filler(500), test::Id3v1TagBytes()}),
                  {kTag.size(), kTag.size() + 500}},
        // A header inside the trailer is no first frame.
        RangeCase{"HeaderOnlyInTheTrailer",
                  [] {
                      Bytes tag = test::Id3v1TagBytes();
                      Put(tag, 10, test::HeaderBytes({}));
                      return Concat({test::Filler(500), tag});
                  }(),
                  {0, 500}},
        RangeCase{"NoMoreThan128BytesIsKeptWhole", test::Id3v1TagBytes(), {0, 128}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace coupilo::mp3
