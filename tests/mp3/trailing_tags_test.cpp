/*
 * Checks where the run of tags at the end of an MP3 file begins. Each table row appends tags to
 * the same short audio stream, writes the result to a scratch file and compares the offset found
 * with the audio size plus the size of those leading blocks that must count as audio. Damaged tags
 * are made by overwriting a few bytes of a valid one, so their size stays the same and the
 * expected offset remains a plain sum. A last test makes the reads fail and expects no offset.
 */
#include "mp3/trailing_tags.h"

#include <gtest/gtest.h>

#include <cerrno>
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

// Each frame takes 144 x 128000 / 44100 = 417 bytes, rounded down, and four of them give the
// total.
const Bytes kAudio = test::CbrStream(test::HeaderFields{}, 4);  // 1668 bytes

Bytes Concat(const std::vector<Bytes>& parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        Append(all, part);
    }
    return all;
}

// A tag of the wrong case or kind, in the place of a real one.
Bytes WithBytesAt(Bytes bytes, std::size_t fromEnd, const std::string& text) {
    // The copy starts fromEnd bytes before the end and must not be longer than fromEnd. The buffer
    // came in by value, so the shared constants stay intact.
    std::copy(text.begin(), text.end(), bytes.end() - static_cast<std::ptrdiff_t>(fromEnd));
    return bytes;
}

struct TailCase {
    const char* name;
    std::vector<Bytes> tags;  // after kAudio, in file order
    // With 1, the first block is damaged and the answer moves behind it, while an intact ID3v1 tag
    // after it is still found.
    std::size_t keptTags;     // how many of them, from the first, are no tags
};
void PrintTo(const TailCase& c, std::ostream* os) { *os << c.name; }

class TrailingTagsTest : public ::testing::TestWithParam<TailCase> {};

TEST_P(TrailingTagsTest, BeginAfterTheAudioWhateverTheirOrder) {
    const TailCase& c = GetParam();
    test::ScratchDir dir;
    const Bytes bytes = Concat({kAudio, Concat(c.tags)});
    test::WriteFileBytes(dir / "in.mp3", bytes);
    std::optional<app::File> file = app::File::OpenForReading(dir / "in.mp3");
    ASSERT_TRUE(file);

    std::size_t expected = kAudio.size();
    for (std::size_t i = 0; i < c.keptTags; ++i) {
        expected += c.tags[i].size();
    }
    // An empty optional never equals a number, so a read failure cannot pass as an offset here.
    EXPECT_EQ(TrailingTagsStart(*file, 0, bytes.size()), expected);
    // Nothing before the lowest offset is ever a tag.
    EXPECT_EQ(TrailingTagsStart(*file, bytes.size() - 1, bytes.size()), bytes.size());
}

const Bytes kId3v1 = test::Id3v1TagBytes();
const Bytes kApe = test::ApeTag("Titre", true);
const Bytes kApeNoHeader = test::ApeTag("Titre", false);
const Bytes kLyrics2 = test::Lyrics3v2Block("Des paroles");
const Bytes kLyrics1 = test::Lyrics3v1Block("Des paroles");
const Bytes kId3v2Footer = test::Id3v2Tag(test::Id3v2Utf16TitleBody("Titre"), true);

// The distances from the end point at known fields. Lyrics3v2 closes with a 6-digit size and the 9
// characters LYRICS200, hence 15. An APE footer has 32 bytes with its size at offset 12, hence 20;
// the bytes FF FF 00 00 there are little-endian for 65535, far more than the file holds.
INSTANTIATE_TEST_SUITE_P(
    TrailingTags, TrailingTagsTest,
    ::testing::Values(
        TailCase{"None", {}, 0},
        TailCase{"Id3v1", {kId3v1}, 0},
        TailCase{"ApeThenId3v1", {kApe, kId3v1}, 0},
        TailCase{"ApeWithoutHeader", {kApeNoHeader}, 0},
        TailCase{"Id3v1ThenApe", {kId3v1, kApeNoHeader}, 0},
        TailCase{"Lyrics3v2ThenId3v1", {kLyrics2, kId3v1}, 0},
        TailCase{"Lyrics3v1ThenId3v1", {kLyrics1, kId3v1}, 0},
        TailCase{"Id3v2WithFooterThenId3v1", {kId3v2Footer, kId3v1}, 0},
        TailCase{"Id3v2WithFooter", {kId3v2Footer}, 0},
        TailCase{"EveryKind", {kId3v2Footer, kLyrics2, kApe, kLyrics1, kId3v1}, 0},
        // Signatures that do not hold what they claim are audio bytes.
        TailCase{"LowerCaseId3v1", {WithBytesAt(kId3v1, 128, "tag")}, 1},
        TailCase{"ApeHeaderFlagWithoutHeader",
                 {WithBytesAt(kApe, kApe.size(), "XXXXXXXX"), kId3v1}, 1},
        TailCase{"Lyrics3v2SizeThatMissesItsBegin",
                 {WithBytesAt(kLyrics2, 15, "000012"), kId3v1}, 1},
        TailCase{"Lyrics3v1WithoutBegin", {WithBytesAt(kLyrics1, kLyrics1.size(), "lyricsbegin")},
                 1},
        TailCase{"Id3v2FooterWithoutItsHeader",
                 {WithBytesAt(kId3v2Footer, kId3v2Footer.size(), "XYZ")}, 1},
        // A tag claiming more bytes than the file holds.
        TailCase{"ApeLargerThanTheFile",
                 {WithBytesAt(kApeNoHeader, 20, std::string("\xFF\xFF\x00\x00", 4))}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TrailingTags, ReadErrorIsNoAnswer) {
    test::ScratchDir dir;
    test::WriteFileBytes(dir / "in.mp3", Concat({kAudio, kApe, kId3v1}));
    std::optional<app::File> file = app::File::OpenForReading(dir / "in.mp3");
    ASSERT_TRUE(file);
    // Installed after the file has been written and opened, so the failure hits the reads of the
    // search itself.
    const test::ScopedFileFaults faults([](test::FileOp op) { return op == test::FileOp::Read ? EIO : 0; });
    const std::optional<std::uint64_t> start = TrailingTagsStart(*file, 0, kAudio.size() + kApe.size() + 128);
    EXPECT_FALSE(start);
}

}  // namespace
}  // namespace coupilo::mp3
