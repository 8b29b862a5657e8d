// The description of a file's stream: tags, header frame, audio extent, format.
#include "mp3/stream_report.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/mp3_builder.h"
#include "support/scratch_dir.h"

namespace coupilo::test {
namespace {

// Writes the bytes to stream.mp3 in the scratch folder and opens that file for reading, so the
// description goes through real file access. The name is fixed, so a later call with the same
// folder works on the same path with its own bytes.
mp3::StreamReport Describe(const ScratchDir& dir, const Bytes& bytes, bool countFrames = true) {
    const auto path = dir / "stream.mp3";
    WriteFileBytes(path, bytes);
    std::optional<app::File> file = app::File::OpenForReading(path);
    EXPECT_TRUE(file);
    return mp3::DescribeStream(*file, countFrames);
}

// Overwrites four bytes in place, highest byte first, by shifting 24, 16, 8 and then 0 bits. The
// buffer must already reach at + 4, since nothing is appended. For example 41700 is 0xA2E4 and is
// stored as 00 00 A2 E4.
void PutBig32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    }
}

TEST(StreamReport, FindsTagsHeaderFrameAudioAndTrailerFields) {
    ScratchDir dir;
    const Bytes id3v2 = Id3v2Tag(Id3v2Utf16TitleBody("T", 20));
    Bytes info = InfoFrame(HeaderFields{});
    // The Info fields: frames and bytes, then the TOC and quality, then the encoder.
    const std::size_t marker = mp3::XingOffsetIn(HeaderWord(HeaderFields{}));
    // The frame count starts 8 bytes past the marker, after the 4 marker bytes and 4 bytes of
    // flags, and the byte count comes right behind it. The 41700 below is 100 frames of 417 bytes.
    PutBig32(info, marker + 8, 100);
    PutBig32(info, marker + 12, 41700);
    // The encoder name starts 120 bytes past the marker: 8 for marker and flags, 8 for the two
    // counts, 100 for the TOC and 4 for the quality. Nine bytes are the whole name, without its
    // terminating zero.
    std::memcpy(info.data() + marker + 8 + 8 + 100 + 4, "LAME3.100", 9);
    const Bytes audio = CbrStream(HeaderFields{}, 100, true);
    Bytes tag = Id3v1TagBytes("Titre", "Artiste", "Album", "2024", "Note");
    // A zero at offset 125 is what marks the next byte as a track number; otherwise both bytes
    // would belong to the 30-byte comment that starts at 97.
    tag[125] = 0;
    tag[126] = 7;  // ID3v1.1 track number
    Bytes bytes = id3v2;
    Append(bytes, info);
    Append(bytes, audio);
    Append(bytes, tag);

    const mp3::StreamReport report = Describe(dir, bytes);

    ASSERT_EQ(report.status, mp3::StreamReportStatus::Described);
    EXPECT_EQ(report.sizeBytes, bytes.size());
    EXPECT_EQ(report.id3v2Bytes, id3v2.size());
    EXPECT_EQ(report.firstFrameOffset, id3v2.size());
    // The header frame is a valid frame but holds no audio, so the first frame and the start of
    // the audio differ by its size, and the count below is 100 rather than 101.
    EXPECT_EQ(report.audioStartOffset, id3v2.size() + info.size());
    EXPECT_EQ(report.audioEndOffset, bytes.size() - 128);
    EXPECT_EQ(report.frames, 100u);
    ASSERT_TRUE(report.headerFrame);
    EXPECT_EQ(report.headerFrame->kind, "Info");
    EXPECT_EQ(report.headerFrame->frames, 100u);
    EXPECT_EQ(report.headerFrame->bytes, 41700u);
    EXPECT_EQ(report.headerFrame->encoder, "LAME3.100");
    ASSERT_TRUE(report.id3v1);
    EXPECT_EQ(report.id3v1->title, "Titre");
    EXPECT_EQ(report.id3v1->artist, "Artiste");
    EXPECT_EQ(report.id3v1->album, "Album");
    EXPECT_EQ(report.id3v1->year, "2024");
    EXPECT_EQ(report.id3v1->comment, "Note");
    EXPECT_EQ(report.id3v1->track, 7);
    // 100 frames of 1152 samples at 44100 Hz are 2.612 s; the audio bytes at 128 kbps say the same.
    EXPECT_EQ(mp3::DurationHundredths(report), 261);
    EXPECT_EQ(mp3::ChannelCountOf(report.audioHeader), 2);
    EXPECT_STREQ(mp3::MpegVersionNameOf(report.audioHeader), "1");

    // Without the walk: the same facts but the frame count, and the same duration.
    const mp3::StreamReport quick = Describe(dir, bytes, false);
    // A count of 0 here means the frames were not walked. The duration checked below must
    // therefore come from something other than this field.
    EXPECT_EQ(quick.frames, 0u);
    EXPECT_EQ(quick.audioStartOffset, report.audioStartOffset);
    EXPECT_EQ(quick.audioEndOffset, report.audioEndOffset);
    EXPECT_EQ(quick.audioHeader, report.audioHeader);
    EXPECT_EQ(mp3::DurationHundredths(quick), 261);
}

// One row: the header fields the stream is built from, then what the report must say about them.
struct FormatCase {
    const char* name;
    HeaderFields fields;
    const char* version;
    int sampleRateHz;
    int channels;
    const char* channelMode;
};
// GoogleTest finds this overload through the argument's namespace and shows the row's name in its
// output instead of the raw bytes of the struct.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class StreamReportFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(StreamReportFormat, TellsTheFirstAudioFramesFormat) {
    const FormatCase& c = GetParam();
    ScratchDir dir;
    // The stream is bare frames with no tag around it, so both the header frame and the ID3v1 part
    // of the report must be empty.
    const mp3::StreamReport report = Describe(dir, CbrStream(c.fields, 20));
    ASSERT_EQ(report.status, mp3::StreamReportStatus::Described);
    EXPECT_FALSE(report.headerFrame);
    EXPECT_FALSE(report.id3v1);
    EXPECT_EQ(report.frames, 20u);
    EXPECT_STREQ(mp3::MpegVersionNameOf(report.audioHeader), c.version);
    EXPECT_EQ(mp3::SamplingRateHzOf(report.audioHeader), c.sampleRateHz);
    EXPECT_EQ(mp3::ChannelCountOf(report.audioHeader), c.channels);
    EXPECT_STREQ(mp3::ChannelModeNameOf(report.audioHeader), c.channelMode);
}

// Sets the fields that vary between the rows. The others, such as the layer, keep the defaults of
// HeaderFields.
HeaderFields Fields(mp3::MpegVersion version, int bitRateIndex, int samplingIndex, int channelMode,
                    bool crc = false) {
    HeaderFields fields;
    fields.version = version;
    fields.bitRateIndex = bitRateIndex;
    fields.samplingIndex = samplingIndex;
    fields.channelMode = channelMode;
    fields.crc = crc;
    return fields;
}

// The same sampling index means another rate in each MPEG version: index 1 is 48000 Hz in the
// MPEG-1 row and 24000 Hz in the MPEG-2 row. Of the four channel modes, 0 to 3, mode 3 alone gives
// one channel.
INSTANTIATE_TEST_SUITE_P(
    StreamReport, StreamReportFormat,
    ::testing::Values(
        FormatCase{"Mpeg1Stereo", Fields(mp3::MpegVersion::Mpeg1, 9, 0, 0), "1", 44100, 2, "stereo"},
        FormatCase{"Mpeg1JointCrc", Fields(mp3::MpegVersion::Mpeg1, 14, 1, 1, true), "1", 48000, 2,
                   "joint_stereo"},
        FormatCase{"Mpeg2Mono", Fields(mp3::MpegVersion::Mpeg2, 8, 1, 3), "2", 24000, 1, "mono"},
        FormatCase{"Mpeg25Dual", Fields(mp3::MpegVersion::Mpeg25, 5, 2, 2), "2.5", 8000, 2,
                   "dual_channel"}));

TEST(StreamReport, VariableStreamMeasuredByItsFrameCount) {
    ScratchDir dir;
    Bytes xing = InfoFrame(HeaderFields{}, "Xing");
    PutBig32(xing, mp3::XingOffsetIn(HeaderWord(HeaderFields{})) + 8, 50);
    Bytes bytes = xing;
    HeaderFields low;
    low.bitRateIndex = 5;  // 64 kbps
    // The two halves have different frame sizes, 208 and 417 bytes. That makes 15625 bytes, which
    // at the first frame's 64 kbps would last about 1.95 s instead of the 1.31 s expected below.
    Append(bytes, CbrStream(low, 25));
    Append(bytes, CbrStream(HeaderFields{}, 25));

    const mp3::StreamReport report = Describe(dir, bytes);

    ASSERT_EQ(report.status, mp3::StreamReportStatus::Described);
    ASSERT_TRUE(report.headerFrame);
    EXPECT_EQ(report.headerFrame->kind, "Xing");
    EXPECT_EQ(report.audioStartOffset, xing.size());
    EXPECT_EQ(report.frames, 50u);
    // 50 x 1152 / 44100 s, whatever the bytes say at the first frame's 64 kbps.
    EXPECT_EQ(mp3::DurationHundredths(report), 131);
}

TEST(StreamReport, FalseSyncBeforeTheStreamIsNotItsFirstFrame) {
    ScratchDir dir;
    Bytes bytes = Filler(300);
    Append(bytes, HeaderBytes(HeaderFields{}));  // a lone header with nothing after it
    Append(bytes, Filler(200, 1));
    // The lone header announces a 417-byte frame, but the real stream begins about 200 bytes after
    // it. The place where its successor is due therefore falls inside the first real frame, not at
    // the start of one.
    const std::size_t streamAt = bytes.size();
    Append(bytes, CbrStream(HeaderFields{}, 5));

    const mp3::StreamReport report = Describe(dir, bytes);

    ASSERT_EQ(report.status, mp3::StreamReportStatus::Described);
    EXPECT_EQ(report.firstFrameOffset, streamAt);
    EXPECT_EQ(report.frames, 5u);
}

TEST(StreamReport, FilesWithoutLayerIIIFrames) {
    ScratchDir dir;
    // Layer II shares the sync bits with Layer III, so the layer field has to be looked at as
    // well.
    HeaderFields layer2;
    layer2.layer = 2;
    Bytes two = HeaderBytes(layer2);
    Append(two, Filler(2000));
    Bytes wav = {'R', 'I', 'F', 'F'};
    Append(wav, Filler(3000));
    // The two-byte input begins like a Layer III header but ends before the four bytes that a
    // header needs.
    for (const Bytes& bytes : {Bytes{}, Bytes{0xFF, 0xFB}, two, wav}) {
        EXPECT_EQ(Describe(dir, bytes).status, mp3::StreamReportStatus::NoLayerIII);
    }
}

}  // namespace
}  // namespace coupilo::test
