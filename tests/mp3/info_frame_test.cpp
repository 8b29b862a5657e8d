#include "mp3/info_frame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <ostream>
#include <string>

#include "mp3/side_info.h"
#include "support/mp3_builder.h"
#include "support/scratch_dir.h"

namespace coupilo::mp3 {
namespace {

using test::Bytes;
using test::HeaderFields;

constexpr auto V1 = MpegVersion::Mpeg1;
constexpr auto V2 = MpegVersion::Mpeg2;
constexpr auto V25 = MpegVersion::Mpeg25;

TEST(LameCrc16, IsTheReflectedCrcOfPolynomialA001) {
    const char text[] = "123456789";
    EXPECT_EQ(LameCrc16(reinterpret_cast<const std::uint8_t*>(text), 9), 0xBB3D);
    // Carried on from one piece to the next.
    const std::uint16_t half = LameCrc16(reinterpret_cast<const std::uint8_t*>(text), 4);
    EXPECT_EQ(LameCrc16(reinterpret_cast<const std::uint8_t*>(text) + 4, 5, half), 0xBB3D);
}

// Where the tag CRC stands in a frame of this header: after the side
// information (counted without CRC), 120 bytes of Xing fields and 34 of LAME.
std::size_t TagCrcAt(FrameHeader w) { return 4 + SideInfoBytes(w) + 120 + 34; }

struct InfoCase {
    const char* name;
    HeaderFields stream;
    int bitRateIndex;           // of the Info frame
    std::uint32_t frameBytes;   // its length
};
void PrintTo(const InfoCase& c, std::ostream* os) { *os << c.name; }

class InfoFrameTest : public ::testing::TestWithParam<InfoCase> {};

TEST_P(InfoFrameTest, HoldsTheCountsGapsAndTagCrcAtTheSmallestBitRateThatFits) {
    const InfoCase& c = GetParam();
    InfoFrameRequest request;
    request.streamHeader = test::HeaderWord(c.stream);
    request.frameCount = 1234;
    request.audioBytes = 987654;
    request.delaySamples = 2927;
    request.paddingSamples = 529;
    const std::vector<std::uint8_t> frame = BuildInfoFrame(request);
    ASSERT_EQ(frame.size(), c.frameBytes);

    const FrameHeader w = ReadFrameHeader(frame.data());
    EXPECT_EQ(BitRateIndexOf(w), c.bitRateIndex);
    EXPECT_EQ(VersionOf(w), c.stream.version);
    EXPECT_EQ(SamplingRateHzOf(w), SamplingRateHzOf(request.streamHeader));
    EXPECT_EQ((w >> 16) & 1, 1u) << "no CRC";
    // Silent side information: the frame decodes to nothing.
    for (std::size_t i = 4; i < 4 + SideInfoBytes(w); ++i) {
        EXPECT_EQ(frame[i], 0) << i;
    }
    const std::optional<InfoTag> tag = ReadInfoTag(frame.data(), frame.size());
    ASSERT_TRUE(tag);
    EXPECT_FALSE(tag->variableBitRate);
    EXPECT_EQ(tag->frameCount, 1234u);
    EXPECT_EQ(tag->streamBytes, 987654u + c.frameBytes);
    ASSERT_TRUE(tag->lame);
    EXPECT_EQ(tag->lame->Encoder(), "LAME3.100");
    EXPECT_TRUE(tag->lame->IsHonoured());
    EXPECT_EQ(tag->lame->DelaySamples(), 2927);
    EXPECT_EQ(tag->lame->PaddingSamples(), 529);
    const std::size_t crcAt = TagCrcAt(w);
    EXPECT_EQ((frame[crcAt] << 8) | frame[crcAt + 1], LameCrc16(frame.data(), crcAt));
    EXPECT_EQ(InfoFrameBitRateIndex(request.streamHeader), c.bitRateIndex);
}

INSTANTIATE_TEST_SUITE_P(
    InfoFrame, InfoFrameTest,
    ::testing::Values(
        // The stream's own rate holds the tag.
        InfoCase{"Mpeg1At128", HeaderFields{V1, 3, 9, 0}, 9, 417},
        InfoCase{"Mpeg1At48kWithCrc", HeaderFields{V1, 3, 14, 1, true, true}, 14, 960},
        // 32 kbps at 44.1 kHz is 104 bytes; the tag needs 192: 64 kbps.
        InfoCase{"Mpeg1At32", HeaderFields{V1, 3, 1, 0}, 5, 208},
        // MPEG-2 stereo needs 177 bytes: 56 kbps at 22.05 kHz.
        InfoCase{"Mpeg2At32", HeaderFields{V2, 3, 4, 0}, 7, 182},
        // MPEG-2.5 mono at 8 kHz needs 169 bytes: 24 kbps.
        InfoCase{"Mpeg25MonoAt8", HeaderFields{V25, 3, 1, 2, false, false, 3}, 3, 216}),
    [](const ::testing::TestParamInfo<InfoCase>& info) { return std::string(info.param.name); });

TEST(InfoFrame, KeepsTheSourceIdentityAndRewritesItsGaps) {
    LameTag identity;
    for (std::size_t i = 0; i < identity.bytes.size(); ++i) {
        identity.bytes[i] = static_cast<std::uint8_t>(0x41 + i);
    }
    std::memcpy(identity.bytes.data(), "LAME3.99r", 9);
    InfoFrameRequest request;
    request.streamHeader = test::HeaderWord(HeaderFields{});
    request.frameCount = 10;
    request.audioBytes = 4170;
    request.delaySamples = 576;
    request.paddingSamples = 1008;
    request.quality = 57;
    request.identity = identity;
    const std::vector<std::uint8_t> frame = BuildInfoFrame(request);
    const std::optional<InfoTag> tag = ReadInfoTag(frame.data(), frame.size());
    ASSERT_TRUE(tag && tag->lame);
    EXPECT_EQ(tag->quality, 57u);
    const LameTag& lame = *tag->lame;
    EXPECT_EQ(lame.Encoder(), "LAME3.99r");
    // Identity (encoder to bit rate, misc to preset) kept; gaps, length and CRCs new.
    EXPECT_TRUE(std::equal(lame.bytes.begin(), lame.bytes.begin() + 21, identity.bytes.begin()));
    EXPECT_TRUE(std::equal(lame.bytes.begin() + 24, lame.bytes.begin() + 28, identity.bytes.begin() + 24));
    EXPECT_EQ(lame.DelaySamples(), 576);
    EXPECT_EQ(lame.PaddingSamples(), 1008);
    const std::uint32_t musicBytes = (lame.bytes[28] << 24) | (lame.bytes[29] << 16) |
                                     (lame.bytes[30] << 8) | lame.bytes[31];
    EXPECT_EQ(musicBytes, 4170u + 417u);
}

TEST(InfoFrame, TocFollowsTheFrameOffsets) {
    InfoFrameRequest request;
    request.streamHeader = test::HeaderWord(HeaderFields{});
    request.frameCount = 200;
    request.audioBytes = 200 * 417;
    // The first half of the frames is tiny, the second half holds nearly all bytes.
    request.frameOffset = [](std::uint64_t index) -> std::uint64_t {
        return index < 100 ? index : 100 + (index - 100) * 833;
    };
    const std::vector<std::uint8_t> frame = BuildInfoFrame(request);
    const std::uint8_t* toc = frame.data() + 36 + 16;
    const std::uint64_t total = request.audioBytes + frame.size();
    for (std::size_t i = 0; i < kTocEntries; ++i) {
        const std::uint64_t at = frame.size() + request.frameOffset(i * 2);
        EXPECT_EQ(toc[i], std::min<std::uint64_t>(255, at * 256 / total)) << i;
    }
    EXPECT_LT(toc[49], 2);
    EXPECT_GT(toc[51], 2);
}

TEST(InfoFrame, TagBehindACrcIsReadToo) {
    HeaderFields fields;
    fields.crc = true;
    Bytes frame = test::Frame(fields);
    std::fill(frame.begin() + 4, frame.end(), 0);
    std::memcpy(frame.data() + 38, "Xing", 4);
    frame[38 + 7] = 1;  // frames only
    frame[38 + 11] = 77;
    const std::optional<InfoTag> tag = ReadInfoTag(frame.data(), frame.size());
    ASSERT_TRUE(tag);
    EXPECT_TRUE(tag->variableBitRate);
    EXPECT_EQ(tag->frameCount, 77u);
    EXPECT_FALSE(tag->streamBytes);
    EXPECT_FALSE(tag->lame);
    // An audio frame holds no tag.
    const Bytes audio = test::Frame(HeaderFields{});
    EXPECT_FALSE(ReadInfoTag(audio.data(), audio.size()));
}

struct LameFileCase {
    const char* name;
    int kbps;
    bool mono;
    const char* options;
};
void PrintTo(const LameFileCase& c, std::ostream* os) { *os << c.name; }

class LameInfoFrame : public ::testing::TestWithParam<LameFileCase> {};

// lame's own Info frame, rebuilt from what ReadInfoTag finds in it, comes out the
// same but for its TOC and music CRC: the tag CRC is lame's where those agree.
TEST_P(LameInfoFrame, IsRebuiltFromItsOwnFields) {
    const LameFileCase& c = GetParam();
    test::ScratchDir dir;
    test::LameRequest request;
    request.seconds = 1;
    request.bitRateKbps = c.kbps;
    request.mono = c.mono;
    request.lameOptions = c.options;
    const std::optional<std::filesystem::path> path = test::MakeLameMp3(dir.Path(), request);
    ASSERT_TRUE(path);
    const Bytes file = test::ReadFileBytes(*path);
    const FrameHeader w = ReadFrameHeader(file.data());
    const std::uint32_t length = *LayerIIIFrameBytes(w);
    const std::size_t crcAt = TagCrcAt(w);
    EXPECT_EQ((file[crcAt] << 8) | file[crcAt + 1], LameCrc16(file.data(), crcAt));

    const std::optional<InfoTag> tag = ReadInfoTag(file.data(), length);
    ASSERT_TRUE(tag && tag->lame && tag->frameCount && tag->streamBytes);
    EXPECT_EQ(tag->lame->DelaySamples(), 576);
    InfoFrameRequest rebuild;
    rebuild.streamHeader = ReadFrameHeader(file.data() + length);
    rebuild.frameCount = *tag->frameCount;
    rebuild.audioBytes = *tag->streamBytes - length;
    rebuild.delaySamples = tag->lame->DelaySamples();
    rebuild.paddingSamples = tag->lame->PaddingSamples();
    rebuild.quality = tag->quality;
    rebuild.identity = tag->lame;
    std::vector<std::uint8_t> made = BuildInfoFrame(rebuild);
    ASSERT_EQ(made.size(), length);
    const Bytes original(file.begin(), file.begin() + length);
    // From the side information on (the header's padding and mode extension
    // bits are lame's own), to the music length; the TOC aside.
    const std::size_t tocAt = 4 + SideInfoBytes(w) + 16;
    for (std::size_t i = 4; i < crcAt - 6; ++i) {
        if (i >= tocAt && i < tocAt + kTocEntries) {
            continue;
        }
        EXPECT_EQ(made[i], original[i]) << "byte " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    InfoFrame, LameInfoFrame,
    ::testing::Values(LameFileCase{"Mpeg1Stereo", 128, false, ""},
                      LameFileCase{"Mpeg2Stereo", 64, false, "--resample 22.05"},
                      LameFileCase{"Mpeg2Mono", 64, true, "--resample 22.05"}),
    [](const ::testing::TestParamInfo<LameFileCase>& info) { return std::string(info.param.name); });

TEST(FrameOffsets, KeepsFewOffsetsAndFindsEveryFrameWithinOne) {
    FrameOffsets offsets;
    // 417 or 418 bytes a frame, as at 128 kbps and 44.1 kHz.
    const auto offsetOf = [](std::uint64_t k) { return k * 417 + k * 9 / 10; };
    for (std::uint64_t k = 0; k < 100000; ++k) {
        offsets.Add(offsetOf(k));
    }
    EXPECT_EQ(offsets.Count(), 100000u);
    for (std::uint64_t k : {0ull, 1ull, 255ull, 4096ull, 50001ull, 99999ull}) {
        EXPECT_NEAR(static_cast<double>(offsets.OffsetOf(k)), static_cast<double>(offsetOf(k)), 418) << k;
    }
    EXPECT_EQ(FrameOffsets{}.OffsetOf(5), 0u);
}

TEST(CarrierFrame, HoldsTheReservoirAtItsEndInSilence) {
    const FrameHeader stream = test::HeaderWord(HeaderFields{});  // 128 kbps: 381 bytes of main data
    const std::vector<std::uint8_t> small(200, 0x5A);
    std::vector<std::uint8_t> frame = BuildCarrierFrame(stream, small);
    ASSERT_EQ(frame.size(), 417u);
    EXPECT_EQ(BitRateIndexOf(ReadFrameHeader(frame.data())), 9);
    EXPECT_EQ(MainDataBegin(frame.data(), frame.size()), 0u);
    EXPECT_TRUE(std::equal(small.begin(), small.end(), frame.end() - 200));
    EXPECT_TRUE(std::all_of(frame.begin() + 4, frame.end() - 200, [](std::uint8_t b) { return b == 0; }));

    // 511 bytes do not fit at 128 kbps: the smallest rate that holds them and 4
    // zero bytes, 192 kbps (626 bytes).
    const std::vector<std::uint8_t> deep(511, 0x33);
    frame = BuildCarrierFrame(stream, deep);
    ASSERT_EQ(frame.size(), 626u);
    EXPECT_EQ(BitRateIndexOf(ReadFrameHeader(frame.data())), 11);
    EXPECT_TRUE(std::equal(deep.begin(), deep.end(), frame.end() - 511));
    EXPECT_FALSE(ReadInfoTag(frame.data(), frame.size()));
}

}  // namespace
}  // namespace coupilo::mp3
