/*
 * Pins down how a 32-bit MPEG audio header word is judged, decoded and measured, and where a
 * marker such as "Info" turns a frame into an info frame. Most checks are tables: a case struct
 * holds the input and the expected answers, a parameterised test runs once per row, and PrintTo
 * and the name lambda label the row in the output. The first table writes header words out in hex;
 * the later ones describe a header by its fields and let the support builder make the word or the
 * whole frame. Tests share no mutable state, so they can run in any order.
 */
#include "mp3/frame_header.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>

#include "support/mp3_builder.h"

namespace coupilo::mp3 {
namespace {

using test::HeaderFields;
using test::HeaderWord;

// Gives eight upper-case digits with no prefix, so the text serves both in failure messages and as
// a GoogleTest case name, which may hold only letters, digits and underscores.
std::string Hex(FrameHeader w) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", w);
    return text;
}

// One word and its expected reading. The version, layer and bit rate are compared only when
// isHeader is true; rows for rejected words carry filler there.
struct HeaderCase {
    FrameHeader word;
    bool isHeader;
    MpegVersion version;
    // The raw two-bit field, not the layer's number: 1 is Layer III, 2 is Layer II and 3 is Layer
    // I.
    int layerBits;
    int kbps;  // when a header
};
// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// HeaderCase.
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << Hex(c.word); }

class IsFrameHeaderTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(IsFrameHeaderTest, TestsTheSixConditionsAndReadsTheFields) {
    const HeaderCase& c = GetParam();
    // Most significant byte first, as in a file: 0xFFFB9000 becomes FF FB 90 00. Reading the bytes
    // back must give the same word, which fixes the byte order whatever the machine's own is.
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(c.word >> 24),
                                   static_cast<std::uint8_t>(c.word >> 16),
                                   static_cast<std::uint8_t>(c.word >> 8), static_cast<std::uint8_t>(c.word)};
    ASSERT_EQ(ReadFrameHeader(bytes), c.word);
    EXPECT_EQ(IsFrameHeader(c.word), c.isHeader);
    if (c.isHeader) {
        EXPECT_EQ(VersionOf(c.word), c.version);
        EXPECT_EQ(LayerBitsOf(c.word), c.layerBits);
        EXPECT_EQ(BitRateKbpsOf(c.word), c.kbps);
    }
}

constexpr auto V1 = MpegVersion::Mpeg1;
constexpr auto V2 = MpegVersion::Mpeg2;
constexpr auto V25 = MpegVersion::Mpeg25;

// Each case is named after its word, so a word may appear only once in the table. Most rejected
// rows differ from an accepted one in a single field, which ties the rejection to that field.
INSTANTIATE_TEST_SUITE_P(
    FrameHeader, IsFrameHeaderTest,
    ::testing::Values(
        HeaderCase{0xFFFB9000, true, V1, 1, 128},   // MPEG-1 Layer III index 9
        HeaderCase{0xFFF39000, true, V2, 1, 80},    // MPEG-2: the MPEG-2 table
        HeaderCase{0xFFE39000, true, V25, 1, 80},   // MPEG-2.5: the MPEG-2 table too
        HeaderCase{0xFFFD9000, true, V1, 2, 128},   // Layer II passes the test
        HeaderCase{0xFFFF9000, true, V1, 3, 128},   // Layer I too
        HeaderCase{0xFFFB0000, true, V1, 1, 0},     // free format: 0 kbps
        HeaderCase{0xFFFBE000, true, V1, 1, 320},   // index 14, the last of the table
        HeaderCase{0xFFF3E000, true, V2, 1, 160},
        HeaderCase{0xFFFB9801, true, V1, 1, 128},   // emphasis 01 and sampling index 2 pass
        HeaderCase{0xFFFB9003, true, V1, 1, 128},   // emphasis 11 passes
        HeaderCase{0xFFEB9000, false, V1, 0, 0},    // version 01
        HeaderCase{0xFFF99000, false, V1, 0, 0},    // layer 00
        HeaderCase{0xFFFBF000, false, V1, 0, 0},    // bit-rate index 15
        HeaderCase{0xFFFB9C00, false, V1, 0, 0},    // sampling index 3
        HeaderCase{0xFFFB9002, false, V1, 0, 0},    // emphasis 10
        HeaderCase{0xFFDB9000, false, V1, 0, 0},    // sync's last bit clear
        HeaderCase{0xFEFB9000, false, V1, 0, 0},    // sync's first byte not FF
        HeaderCase{0x00000000, false, V1, 0, 0}),
    [](const auto& info) { return Hex(info.param.word); });

// Bits 16 and 9 to 2 are never examined: every mix of them leaves a header a header.
TEST(FrameHeader, IgnoresProtectionPaddingPrivateModeAndFlags) {
    constexpr FrameHeader kBase = 0xFFFA9000;  // FF FB 90 00 with bit 16 clear
    for (std::uint32_t bit16 = 0; bit16 < 2; ++bit16) {
        for (std::uint32_t bits9to2 = 0; bits9to2 < 256; ++bits9to2) {
            // The shift leaves emphasis, bits 1 and 0, at 00, and 255 << 2 is 0x3FC, which stops
            // short of the sampling index at bits 11 and 10. The loops thus cover 512 words, from
            // 0xFFFA9000 to 0xFFFB93FC.
            const FrameHeader w = kBase | (bit16 << 16) | (bits9to2 << 2);
            ASSERT_TRUE(IsFrameHeader(w)) << Hex(w);
            ASSERT_EQ(BitRateKbpsOf(w), 128);
        }
    }
}

TEST(FrameHeader, BitRateTablesAreTheLayerIIIRows) {
    const int mpeg1[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    const int mpeg2[15] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    // Index 15 is left out because a word carrying it is not a header.
    for (int index = 0; index < 15; ++index) {
        for (auto version : {V1, V2, V25}) {
            const FrameHeader w = HeaderWord(HeaderFields{.version = version, .bitRateIndex = index});
            EXPECT_EQ(BitRateKbpsOf(w), version == V1 ? mpeg1[index] : mpeg2[index])
                << "index " << index << " version " << static_cast<int>(version);
            EXPECT_EQ(BitRateIndexOf(w), index);
        }
    }
}

// A header's fields with the sampling rate and frame length they must give. An empty frameBytes
// means that no Layer III length can be worked out.
struct LengthCase {
    const char* name;
    HeaderFields fields;
    int rateHz;
    std::optional<std::uint32_t> frameBytes;
};
void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.name; }

class FrameLengthTest : public ::testing::TestWithParam<LengthCase> {};

// The length in bytes is 144 x bit rate / sampling rate for MPEG-1 and 72 x for the other two
// versions, rounded down, plus one when padded. So 144 x 128000 / 44100 = 417.9 gives 417, or 418
// with padding, and 72 x 80000 / 22050 = 261.2 gives 261.
TEST_P(FrameLengthTest, FollowsTheLayerIIIFormula) {
    const LengthCase& c = GetParam();
    const FrameHeader w = HeaderWord(c.fields);
    EXPECT_EQ(SamplingRateHzOf(w), c.rateHz);
    EXPECT_EQ(LayerIIIFrameBytes(w), c.frameBytes);
}

INSTANTIATE_TEST_SUITE_P(
    FrameHeader, FrameLengthTest,
    ::testing::Values(
        LengthCase{"Mpeg1_128k_44100", {}, 44100, 417},
        LengthCase{"Mpeg1_128k_44100_Padded", {.padding = true}, 44100, 418},
        LengthCase{"Mpeg1_320k_48000", {.bitRateIndex = 14, .samplingIndex = 1}, 48000, 960},
        LengthCase{"Mpeg1_32k_32000", {.bitRateIndex = 1, .samplingIndex = 2}, 32000, 144},
        LengthCase{"Mpeg2_80k_22050", {.version = V2}, 22050, 261},
        LengthCase{"Mpeg2_8k_16000", {.version = V2, .bitRateIndex = 1, .samplingIndex = 2}, 16000, 36},
        LengthCase{"Mpeg25_80k_11025", {.version = V25}, 11025, 522},
        LengthCase{"Mpeg25_8k_8000_Padded",
                   {.version = V25, .bitRateIndex = 1, .samplingIndex = 2, .padding = true}, 8000, 73},
        LengthCase{"FreeFormatHasNoLength", {.bitRateIndex = 0}, 44100, std::nullopt},
        LengthCase{"LayerIIHasNoLayerIIILength", {.layer = 2}, 44100, std::nullopt},
        LengthCase{"ReservedSamplingIndex", {.samplingIndex = 3}, 0, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The offset counts from the frame's first byte: 4 for the header, 2 more with a CRC, then the
// side information of 32 bytes (MPEG-1), 17 (MPEG-1 mono or MPEG-2 stereo) or 9 (MPEG-2 mono).
// MPEG-1 joint stereo with a CRC gives 4 + 2 + 32 = 38.
struct XingCase {
    const char* name;
    HeaderFields fields;
    std::size_t offset;
};
void PrintTo(const XingCase& c, std::ostream* os) { *os << c.name; }

class XingOffsetTest : public ::testing::TestWithParam<XingCase> {};

TEST_P(XingOffsetTest, SitsAfterTheSideInformation) {
    const XingCase& c = GetParam();
    EXPECT_EQ(XingOffsetIn(HeaderWord(c.fields)), c.offset);
    for (const char* marker : {"Info", "Xing"}) {
        const test::Bytes frame = test::InfoFrame(c.fields, marker);
        EXPECT_TRUE(IsInfoFrame(frame.data(), frame.size())) << marker;
        // The marker must sit exactly there: one byte later is not a marker frame.
        test::Bytes shifted = frame;
        // The inserted zero leaves the header as it was and moves the marker to offset + 1. With a
        // CRC that is 39, which misses both places where a marker is accepted, 36 and 38.
        shifted.insert(shifted.begin() + static_cast<std::ptrdiff_t>(c.offset), 0);
        EXPECT_FALSE(IsInfoFrame(shifted.data(), shifted.size())) << marker;
        // Cut before the marker ends: not enough bytes to tell.
        EXPECT_FALSE(IsInfoFrame(frame.data(), c.offset + 3)) << marker;
        // The marker's last byte is enough, even where the fixed "VBRI" place lies beyond the
        // given size: MPEG-2 mono is recognised from 17 bytes.
        EXPECT_TRUE(IsInfoFrame(frame.data(), c.offset + 4)) << marker;
    }
}

INSTANTIATE_TEST_SUITE_P(
    FrameHeader, XingOffsetTest,
    ::testing::Values(XingCase{"Mpeg1Stereo", {}, 36}, XingCase{"Mpeg1Mono", {.channelMode = 3}, 21},
                      XingCase{"Mpeg1JointStereoCrc", {.crc = true, .channelMode = 1}, 38},
                      XingCase{"Mpeg2Stereo", {.version = V2}, 21},
                      XingCase{"Mpeg2Mono", {.version = V2, .channelMode = 3}, 13},
                      XingCase{"Mpeg25MonoCrc", {.version = V25, .crc = true, .channelMode = 3}, 15}),
    [](const auto& info) { return std::string(info.param.name); });

// Here the marker is written at a chosen byte, so a row can put it in a wrong place as well as a
// right one.
struct MarkerCase {
    const char* name;
    HeaderFields fields;
    const char* marker;
    std::size_t at;
    bool isInfoFrame;
};
void PrintTo(const MarkerCase& c, std::ostream* os) { *os << c.name; }

class InfoMarkerPlace : public ::testing::TestWithParam<MarkerCase> {};

// lame -p writes "Info" where a frame without CRC has it, ahead of the CRC's 2
// bytes; others write it after them. "VBRI" stands 32 bytes after the header.
TEST_P(InfoMarkerPlace, IsWhereEncodersWriteIt) {
    const MarkerCase& c = GetParam();
    const test::Bytes frame = test::InfoFrame(c.fields, c.marker, c.at);
    EXPECT_EQ(IsInfoFrame(frame.data(), frame.size()), c.isInfoFrame);
}

// With a CRC, 36 and 38 both count but 37 between them does not. "VBRI" stays at 4 + 32 = 36 even
// in a mono frame, whose side information ends at 21.
INSTANTIATE_TEST_SUITE_P(
    FrameHeader, InfoMarkerPlace,
    ::testing::Values(MarkerCase{"CrcInfoAsLameWritesIt", {.crc = true}, "Info", 36, true},
                      MarkerCase{"CrcInfoAfterTheCrc", {.crc = true}, "Info", 38, true},
                      MarkerCase{"CrcXingAsLameWritesIt", {.crc = true}, "Xing", 36, true},
                      MarkerCase{"CrcInfoOneByteOff", {.crc = true}, "Info", 37, false},
                      MarkerCase{"Mpeg2MonoCrcInfoAsLameWritesIt",
                                 {.version = V2, .crc = true, .channelMode = 3}, "Info", 13, true},
                      MarkerCase{"NoCrcInfoTwoBytesEarly", {}, "Info", 34, false},
                      MarkerCase{"Vbri", {}, "VBRI", 36, true},
                      MarkerCase{"VbriInAMonoFrame", {.channelMode = 3}, "VBRI", 36, true},
                      MarkerCase{"VbriElsewhere", {}, "VBRI", 38, false},
                      MarkerCase{"VbriInOtherCase", {}, "Vbri", 36, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FrameHeader, OrdinaryFramesAndOtherLayersAreNoInfoFrames) {
    const test::Bytes plain = test::Frame(HeaderFields{});
    EXPECT_FALSE(IsInfoFrame(plain.data(), plain.size()));
    test::Bytes lower = test::InfoFrame(HeaderFields{}, "info");
    EXPECT_FALSE(IsInfoFrame(lower.data(), lower.size()));
    // "Info" where a Layer III frame would have it, behind a Layer II header.
    test::Bytes layerII = test::InfoFrame(HeaderFields{});
    // FD keeps the sync and version bits and changes the layer bits from 01 to 10, so the layer
    // alone makes the answer false.
    layerII[1] = 0xFD;
    EXPECT_FALSE(IsInfoFrame(layerII.data(), layerII.size()));
    // Three bytes cannot hold a header, so the size has to be checked before the word is read.
    EXPECT_FALSE(IsInfoFrame(plain.data(), 3));
}

}  // namespace
}  // namespace coupilo::mp3
