/*
 * Tests the handling of ID3 tags at both ends of an MP3 file: the 128-byte ID3v1 tag that may
 * close it and the ID3v2 tags that may stand in a row at its start. Each case is a file built in
 * memory, written to a scratch directory and opened again, with the expected offset of the audio's
 * end or start. One further test makes seeks or reads fail through a process-wide hook, which has
 * to be cleared before ordinary file work goes on.
 */
#include "mp3/id3_tag.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/file_faults.h"
#include "support/mp3_builder.h"
#include "support/scratch_dir.h"

namespace coupilo::mp3 {
namespace {

using test::Append;
using test::Bytes;
using test::Filler;
using test::ScratchDir;

app::File OpenBytes(const ScratchDir& dir, const Bytes& bytes, const std::string& name = "in.mp3") {
    test::WriteFileBytes(dir / name, bytes);
    std::optional<app::File> file = app::File::OpenForReading(dir / name);
    EXPECT_TRUE(file);
    return file ? std::move(*file) : app::File();
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        Append(all, part);
    }
    return all;
}

// Stops at the terminating zero, which is not copied. The text may not be longer than bytes.
Bytes WithFirstBytes(Bytes bytes, const char* first) {
    for (std::size_t i = 0; first[i] != 0; ++i) {
        bytes[i] = static_cast<std::uint8_t>(first[i]);
    }
    return bytes;
}

Bytes Head(const Bytes& bytes, std::size_t count) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
}

struct TrailerCase {
    const char* name;
    Bytes file;
    // 1 once the place 128 bytes before the end could be reached, whether or not a tag is there; 0
    // when the file is too short or the seek fails.
    int result;
    bool present;
};
void PrintTo(const TrailerCase& c, std::ostream* os) { *os << c.name; }

class ReadId3v1TagTest : public ::testing::TestWithParam<TrailerCase> {};

TEST_P(ReadId3v1TagTest, FindsATagOnlyInTheLast128Bytes) {
    const TrailerCase& c = GetParam();
    ScratchDir dir;
    app::File file = OpenBytes(dir, c.file);
    Id3v1Tag tag;
    tag.bytes.fill(0xAA);  // whatever was in the buffer before
    EXPECT_EQ(ReadId3v1Tag(file, tag), c.result);
    EXPECT_EQ(tag.IsPresent(), c.present);
    // Guards the iterator arithmetic too: end() - 128 is valid only in a file of at least 128
    // bytes.
    if (c.present) {
        EXPECT_TRUE(std::equal(tag.bytes.begin(), tag.bytes.end(), c.file.end() - 128));
    }
    if (c.result == 1) {
        // Checked before AudioEndOffset uses the same file, since that call may move the position.
        EXPECT_EQ(file.Position(), c.file.size());
    }
    // With a tag the audio ends where the tag begins: 1000 filler bytes and a tag make 1128, and
    // the end is 1000.
    EXPECT_EQ(AudioEndOffset(file, c.file.size()), c.present ? c.file.size() - 128 : c.file.size());
}

// The near misses are off by one. In OneByteEarly the file has 629 bytes and its last 128 start at
// 501, one past the tag's first byte; in OneByteLate it has 627 and they start at 499, one before
// it.
INSTANTIATE_TEST_SUITE_P(
    Id3v1Tag, ReadId3v1TagTest,
    ::testing::Values(
        TrailerCase{"Empty", {}, 0, false},
        TrailerCase{"Bytes127", Head(test::Id3v1TagBytes(), 127), 0, false},
        TrailerCase{"AllTag128", test::Id3v1TagBytes(), 1, true},
        TrailerCase{"AfterAudio", Concat({Filler(1000), test::Id3v1TagBytes()}), 1, true},
        TrailerCase{"NoTag128", Filler(128), 1, false},
        TrailerCase{"LowerCase", Concat({Filler(500), WithFirstBytes(test::Id3v1TagBytes(), "tag")}), 1,
                    false},
        TrailerCase{"MixedCase", Concat({Filler(500), WithFirstBytes(test::Id3v1TagBytes(), "TaG")}), 1,
                    false},
        TrailerCase{"OneByteEarly", Concat({Filler(500), test::Id3v1TagBytes(), Filler(1)}), 1, false},
        TrailerCase{"OneByteLate", Concat({Filler(500), Head(test::Id3v1TagBytes(), 127)}), 1, false},
        TrailerCase{"AtTheStartOnly", Concat({test::Id3v1TagBytes(), Filler(500)}), 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Faults: a seek that fails is a file too short to tell; a read that fails
// gives no tag, and AudioEndOffset reports that it cannot know.
TEST(Id3v1Tag, FailedSeekOrReadGivesNoTag) {
    ScratchDir dir;
    const Bytes bytes = Concat({Filler(1000), test::Id3v1TagBytes()});
    for (test::FileOp failing : {test::FileOp::Seek, test::FileOp::Read}) {
        app::File file = OpenBytes(dir, bytes);
        // Set only after the file is written and opened, so that the fault hits the calls under
        // test and not the preparation.
        test::SetFileFaultHook([failing](test::FileOp op) { return op == failing; });
        Id3v1Tag tag;
        tag.bytes[0] = 'T';
        const int result = ReadId3v1Tag(file, tag);
        const std::optional<std::uint64_t> end = AudioEndOffset(file, bytes.size());
        // Cleared before the checks and the next round, whose OpenBytes needs working file
        // operations.
        test::SetFileFaultHook(nullptr);
        EXPECT_EQ(result, failing == test::FileOp::Seek ? 0 : 1);
        EXPECT_FALSE(tag.IsPresent());
        EXPECT_FALSE(end);
    }
}

struct SkipCase {
    const char* name;
    Bytes file;
    // The offset just behind the last tag accepted, or 0 when the file does not begin with a valid
    // one.
    std::uint64_t audioStart;
};
void PrintTo(const SkipCase& c, std::ostream* os) { *os << c.name; }

class SkipId3v2TagsTest : public ::testing::TestWithParam<SkipCase> {};

TEST_P(SkipId3v2TagsTest, StepsOverWholeLeadingTags) {
    const SkipCase& c = GetParam();
    ScratchDir dir;
    app::File file = OpenBytes(dir, c.file);
    EXPECT_EQ(SkipId3v2Tags(file, c.file.size()), c.audioStart);
}

Bytes Audio() { return test::CbrStream(test::HeaderFields{}, 3); }
// A tag takes 10 header bytes, its body and, with a footer, 10 more: Tag(100) is 110 bytes and
// Tag(100, true) is 120.
Bytes Tag(std::size_t bodyBytes, bool footer = false, std::uint8_t major = 4) {
    return test::Id3v2Tag(Filler(bodyBytes), footer, major);
}
Bytes Patched(Bytes bytes, std::size_t at, std::uint8_t value) {
    bytes[at] = value;
    return bytes;
}

// A tag counts only if it fits whole. Setting the footer flag 0x10 in byte 5 of a 110-byte file
// makes it need 120, so nothing is skipped, while a bad second tag leaves the first one skipped,
// at 110. Bytes 3 and 4 are the version, where FF is invalid, and bytes 6 to 9 the size, where a
// set top bit such as 0x80 is.
INSTANTIATE_TEST_SUITE_P(
    Id3v2Tag, SkipId3v2TagsTest,
    ::testing::Values(
        SkipCase{"NoTag", Audio(), 0},
        SkipCase{"OneTag", Concat({Tag(100), Audio()}), 110},
        SkipCase{"EmptyTag", Concat({Tag(0), Audio()}), 10},
        // 20000 = 0x4E20 takes three 7-bit size bytes: 01 1C 20.
        SkipCase{"SyncsafeSize", Concat({Tag(20000), Audio()}), 20010},
        SkipCase{"Footer", Concat({Tag(100, true), Audio()}), 120},
        SkipCase{"TwoInARow", Concat({Tag(100, false, 3), Tag(50, true), Audio()}), 180},
        SkipCase{"ThreeInARow", Concat({Tag(1), Tag(2), Tag(3), Audio()}), 36},
        SkipCase{"EndsExactlyAtTheEnd", Tag(100), 110},
        SkipCase{"ClaimsPastTheEnd",
                 Concat({test::Id3v2Tag(Filler(100), false, 4, 5000), Audio()}), 0},
        SkipCase{"FooterRunsPastTheEnd", Patched(Tag(100), 5, 0x10), 0},
        SkipCase{"SecondClaimsPastTheEnd",
                 Concat({Tag(100), test::Id3v2Tag(Filler(100), false, 4, 90000), Audio()}), 110},
        SkipCase{"MajorVersionFF", Concat({Patched(Tag(100), 3, 0xFF), Audio()}), 0},
        SkipCase{"RevisionFF", Concat({Patched(Tag(100), 4, 0xFF), Audio()}), 0},
        SkipCase{"SizeByteNotSyncsafe", Concat({Patched(Tag(100), 9, 0x80), Audio()}), 0},
        SkipCase{"FirstSizeByteNotSyncsafe", Concat({Patched(Tag(100), 6, 0x80), Audio()}), 0},
        SkipCase{"LowerCaseId", Concat({Patched(Tag(100), 0, 'i'), Audio()}), 0},
        SkipCase{"ShorterThanAHeader", Head(Tag(0), 9), 0},
        SkipCase{"NotAtTheStart", Concat({Filler(1), Tag(100), Audio()}), 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace coupilo::mp3
