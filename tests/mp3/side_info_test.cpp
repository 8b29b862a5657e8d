/*
 * Checks the arithmetic that places the side information in a Layer III frame, and the read of its
 * first field, the main data begin pointer. Each table row pairs a header with the offset, length
 * and sample count expected of it. The parameterised test derives the same figures from the packed
 * header word, then plants a pointer value in a built frame and reads it back. A last test feeds
 * headers that must yield no pointer.
 */
#include "mp3/side_info.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

#include "support/mp3_builder.h"

namespace coupilo::mp3 {
namespace {

using test::Bytes;
using test::HeaderFields;

struct SideInfoCase {
    const char* name;
    HeaderFields fields;
    std::size_t offset;       // of the side information
    std::size_t bytes;        // its length
    std::uint32_t mainDataBegin;
    int samplesPerFrame;
};
void PrintTo(const SideInfoCase& c, std::ostream* os) { *os << c.name; }

// A frame whose side information starts with `value` in its first 9 (MPEG-1) or
// 8 (MPEG-2 and 2.5) bits, every other bit of it set so that a field read one
// bit off shows.
Bytes FrameWith(const HeaderFields& fields, std::uint32_t value) {
    Bytes frame = test::Frame(fields);
    const std::size_t at = SideInfoOffset(test::HeaderWord(fields));
    const bool mpeg1 = fields.version == MpegVersion::Mpeg1;
    // Both forms fill a 16-bit word, stored high byte first. MPEG-1 value 300 gives 300 << 7 |
    // 0x7F = 0x967F; MPEG-2 value 37 gives 37 << 8 | 0xFF = 0x25FF. A value wider than the field
    // would lose its top bits in the casts.
    const std::uint32_t word = mpeg1 ? (value << 7) | 0x7F : (value << 8) | 0xFF;
    frame[at] = static_cast<std::uint8_t>(word >> 8);
    frame[at + 1] = static_cast<std::uint8_t>(word);
    return frame;
}

class SideInfoTest : public ::testing::TestWithParam<SideInfoCase> {};

TEST_P(SideInfoTest, FindsTheSideInformationAndReadsMainDataBegin) {
    const SideInfoCase& c = GetParam();
    const FrameHeader w = test::HeaderWord(c.fields);
    EXPECT_EQ(SideInfoOffset(w), c.offset);
    EXPECT_EQ(SideInfoBytes(w), c.bytes);
    EXPECT_EQ(MainDataOffset(w), c.offset + c.bytes);
    EXPECT_EQ(SamplesPerFrame(w), c.samplesPerFrame);
    EXPECT_EQ(GranulesPerFrame(w) * 576, c.samplesPerFrame);
    const Bytes frame = FrameWith(c.fields, c.mainDataBegin);
    EXPECT_EQ(MainDataBegin(frame.data(), frame.size()), c.mainDataBegin);
    // Cut short before the field ends: nothing to read.
    EXPECT_EQ(MainDataBegin(frame.data(), c.offset + 1), std::nullopt);
}

constexpr auto V1 = MpegVersion::Mpeg1;
constexpr auto V2 = MpegVersion::Mpeg2;
constexpr auto V25 = MpegVersion::Mpeg25;

INSTANTIATE_TEST_SUITE_P(
    SideInfo, SideInfoTest,
    ::testing::Values(
        SideInfoCase{"Mpeg1Stereo", HeaderFields{V1, 3, 9, 0}, 4, 32, 511, 1152},
        SideInfoCase{"Mpeg1MonoCrc", HeaderFields{V1, 3, 9, 0, false, true, 3}, 6, 17, 300, 1152},
        SideInfoCase{"Mpeg2Stereo", HeaderFields{V2, 3, 4, 0}, 4, 17, 255, 576},
        SideInfoCase{"Mpeg2MonoCrc", HeaderFields{V2, 3, 4, 0, false, true, 3}, 6, 9, 37, 576},
        SideInfoCase{"Mpeg25Stereo", HeaderFields{V25, 3, 1, 2}, 4, 17, 0, 576}),
    [](const ::testing::TestParamInfo<SideInfoCase>& info) { return std::string(info.param.name); });

// The same buffer is spoiled in two steps, first the layer bits, then the sync byte as well, and
// each step must give nullopt. The maxima are those of the field widths: 2^9 - 1 = 511 and 2^8 - 1
// = 255.
TEST(SideInfo, MainDataBeginNeedsALayerIIIHeader) {
    Bytes frame = test::Frame(HeaderFields{});
    frame[1] = 0xFD;  // Layer II
    EXPECT_EQ(MainDataBegin(frame.data(), frame.size()), std::nullopt);
    frame[0] = 0x00;
    EXPECT_EQ(MainDataBegin(frame.data(), frame.size()), std::nullopt);
    EXPECT_EQ(MaxMainDataBegin(test::HeaderWord(HeaderFields{})), 511u);
    EXPECT_EQ(MaxMainDataBegin(test::HeaderWord(HeaderFields{V2, 3, 8, 0})), 255u);
}

}  // namespace
}  // namespace coupilo::mp3
