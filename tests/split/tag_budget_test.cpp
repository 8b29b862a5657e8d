// The source's ID3v2 tag read within a memory budget: frames whose declared or
// inflated size would take the tag past it are left out, the other fields are
// read, and a tag within it is read from the file as it stands.
#include "split/tag_budget.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "split/track_tags.h"
#include "support/mp3_builder.h"
#include "support/scratch_dir.h"

namespace coupilo::test {
namespace {

using split::BudgetedTag;
using split::BudgetId3v2Tag;
using split::ReadSourceTags;
using split::SkippedTagFrame;
using split::SourceTags;

constexpr std::uint64_t kBudget = std::uint64_t{1} << 20;  // 1 MiB, for these cases

void PutBigEndian(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

void PutSyncSafe(Bytes& out, std::uint32_t value) {
    for (int shift = 21; shift >= 0; shift -= 7) {
        out.push_back(static_cast<std::uint8_t>((value >> shift) & 0x7F));
    }
}

// One frame: id, size (plain in 2.3, sync-safe in 2.4), two flag bytes, data.
Bytes Frame(const std::string& id, const Bytes& data, std::uint8_t major, std::uint8_t formatFlags = 0) {
    Bytes out(id.begin(), id.end());
    if (major == 3) {
        PutBigEndian(out, static_cast<std::uint32_t>(data.size()));
    } else {
        PutSyncSafe(out, static_cast<std::uint32_t>(data.size()));
    }
    out.push_back(0);
    out.push_back(formatFlags);
    Append(out, data);
    return out;
}

Bytes TextFrame(const std::string& id, const std::string& text, std::uint8_t major) {
    Bytes data(1 + text.size(), 0x00);  // Latin-1: encoding byte 0, then the text
    std::copy(text.begin(), text.end(), data.begin() + 1);
    return Frame(id, data, major);
}

Bytes Deflated(const Bytes& plain) {
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    Bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, plain.data(), static_cast<uLong>(plain.size()), 9), Z_OK);
    out.resize(size);
    return out;
}

// A compressed frame (2.3: flag 0x80 of the second byte, 4-byte plain length;
// 2.4: flags 0x08 and 0x01, sync-safe length) declaring `claimedBytes`.
Bytes CompressedFrame(const std::string& id, const Bytes& plain, std::uint32_t claimedBytes,
                      std::uint8_t major) {
    Bytes data;
    if (major == 3) {
        PutBigEndian(data, claimedBytes);
    } else {
        PutSyncSafe(data, claimedBytes);
    }
    Append(data, Deflated(plain));
    return Frame(id, data, major, major == 3 ? 0x80 : 0x09);
}

struct BudgetCase {
    const char* name;
    std::uint8_t major;
    Bytes (*extra)(std::uint8_t major);  // the frame after TIT2 and before TPE1
    std::vector<SkippedTagFrame> skipped;
};
void PrintTo(const BudgetCase& c, std::ostream* os) { *os << c.name; }

const BudgetCase kCases[] = {
    {"SmallCompressedFrameIsKept", 4,
     [](std::uint8_t major) { return CompressedFrame("COMM", Bytes(2000, 'x'), 2000, major); },
     {}},
    // A declared size is only a claim: what the data inflates to is counted.
    {"DeclaresFourGigabytesIn23ButInflatesToTen", 3,
     [](std::uint8_t major) { return CompressedFrame("PRIV", Bytes(10, 'x'), 0xFFFFFFFFu, major); },
     {}},
    {"DeclaresBeyondTheBudgetIn24ButInflatesToTen", 4,
     [](std::uint8_t major) { return CompressedFrame("PRIV", Bytes(10, 'x'), 0x0FFFFFFF, major); },
     {}},
    {"InflatesBeyondTheBudgetWhateverItDeclares", 4,
     [](std::uint8_t major) { return CompressedFrame("GEOB", Bytes(3 << 20, 0), 100, major); },
     {{"GEOB", 100}}},
    {"PlainFrameLargerThanTheBudget", 3,
     [](std::uint8_t major) { return Frame("APIC", Bytes((1 << 20) + 10, 'p'), major); },
     {{"APIC", (1 << 20) + 10}}},
};

class TagBudget : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(TagBudget, LeavesOutWhatWouldPassTheBudgetAndKeepsTheOtherFields) {
    const BudgetCase& c = GetParam();
    ScratchDir dir;
    Bytes body = TextFrame("TIT2", "Titre", c.major);
    Append(body, c.extra(c.major));
    Append(body, TextFrame("TPE1", "Artiste", c.major));
    Bytes file = Id3v2Tag(body, false, c.major);
    Append(file, CbrStream(HeaderFields{}, 20));
    WriteFileBytes(dir / "s.mp3", file);

    const BudgetedTag budgeted = BudgetId3v2Tag(dir / "s.mp3", kBudget);

    EXPECT_EQ(budgeted.skipped, c.skipped);
    ASSERT_EQ(budgeted.rebuilt.has_value(), !c.skipped.empty());
    if (budgeted.rebuilt) {
        // The copy holds the two text frames and nothing of the left-out one.
        EXPECT_LT(budgeted.rebuilt->size(), 100u);
        WriteFileBytes(dir / "copy.mp3", *budgeted.rebuilt);
        EXPECT_FALSE(BudgetId3v2Tag(dir / "copy.mp3", kBudget).rebuilt.has_value());
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, TagBudget, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });


TEST(SourceTagsWithinBudget, ATagFrameThatInflatesBeyondTheBudgetIsLeftOutAndTheFieldsRead) {
    // What the tag reader would inflate whole: 65 MiB of zeros in 65 KB.
    ScratchDir dir;
    Bytes body = TextFrame("TIT2", "Titre", 3);
    Append(body, CompressedFrame("GEOB", Bytes((65 << 20) + 1, 0), 40, 3));
    Append(body, TextFrame("TPE1", "Artiste", 3));
    Bytes file = Id3v2Tag(body, false, 3);
    Append(file, CbrStream(HeaderFields{}, 20));
    Append(file, Id3v1TagBytes("V1", "V1", "Album v1"));
    WriteFileBytes(dir / "s.mp3", file);

    const SourceTags tags = ReadSourceTags(dir / "s.mp3");

    EXPECT_EQ(tags.title, "Titre");
    EXPECT_EQ(tags.artist, "Artiste");
    EXPECT_EQ(tags.album, "Album v1");  // the ID3v1 tag at the end is still read
    EXPECT_EQ(tags.skippedFrames, (std::vector<SkippedTagFrame>{{"GEOB", 40}}));
}

}  // namespace
}  // namespace coupilo::test
