// The join's format check: which inputs make one readable stream together.
#include "join/join_check.h"

#include <gtest/gtest.h>

#include <ostream>

#include "support/mp3_builder.h"
#include "support/scratch_dir.h"

namespace coupilo::test {
namespace {

// Builds a Layer III header description; fields not set here keep the HeaderFields defaults. The
// sampling index only means a rate together with the version: index 0 is 44100 Hz in MPEG-1, 22050
// Hz in MPEG-2 and 11025 Hz in MPEG-2.5.
HeaderFields With(mp3::MpegVersion version, int samplingIndex, int channelMode, int bitRateIndex = 9) {
    HeaderFields fields;
    fields.version = version;
    fields.samplingIndex = samplingIndex;
    fields.channelMode = channelMode;
    fields.bitRateIndex = bitRateIndex;
    return fields;
}

struct CheckCase {
    const char* name;
    // Format of the input under test, which the test writes as the third file, 3.mp3.
    HeaderFields second;
    join::FormatCheckStatus status;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class JoinFormatCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(JoinFormatCheck, ComparesEveryInputWithTheFirst) {
    const CheckCase& c = GetParam();
    ScratchDir dir;
    // The first input: MPEG-1, 44100 Hz, joint stereo, with an Info frame and a trailer.
    const HeaderFields first = With(mp3::MpegVersion::Mpeg1, 0, 1);
    Bytes one = InfoFrame(first);
    Append(one, CbrStream(first, 10));
    Append(one, Id3v1TagBytes());
    WriteFileBytes(dir / "1.mp3", one);
    // Shares the first input's format, so a mismatch can only come from 3.mp3, and a check that
    // stopped after two inputs would miss it.
    WriteFileBytes(dir / "2.mp3", CbrStream(first, 4));
    WriteFileBytes(dir / "3.mp3", CbrStream(c.second, 10));

    const join::FormatCheck check =
        join::CheckJoinFormats({dir / "1.mp3", dir / "2.mp3", dir / "3.mp3"});

    EXPECT_EQ(check.status, c.status);
    if (c.status == join::FormatCheckStatus::Compatible) {
        // A compatible set yields one report per input, and no message.
        EXPECT_EQ(check.reports.size(), 3u);
        EXPECT_EQ(check.message, "");
    } else {
        // Input positions count from zero, so 2 is 3.mp3.
        EXPECT_EQ(check.input, 2u);
        EXPECT_NE(check.message.find((dir / "3.mp3").string()), std::string::npos) << check.message;
    }
}

// Channel modes 0, 1 and 2 (stereo, joint stereo, dual channel) all carry two channels and pass;
// mode 3 has one and does not. The MPEG-2 and MPEG-2.5 rows keep sampling index 0, yet differ from
// the first input in both version and sampling rate.
INSTANTIATE_TEST_SUITE_P(
    JoinCheck, JoinFormatCheck,
    ::testing::Values(
        // Bit rate and stereo mode may change from file to file, as in a variable stream.
        CheckCase{"OtherBitRateAndStereoMode", With(mp3::MpegVersion::Mpeg1, 0, 0, 5),
                  join::FormatCheckStatus::Compatible},
        CheckCase{"DualChannel", With(mp3::MpegVersion::Mpeg1, 0, 2), join::FormatCheckStatus::Compatible},
        CheckCase{"Mono", With(mp3::MpegVersion::Mpeg1, 0, 3), join::FormatCheckStatus::Mismatch},
        CheckCase{"OtherSamplingRate", With(mp3::MpegVersion::Mpeg1, 1, 1), join::FormatCheckStatus::Mismatch},
        CheckCase{"Mpeg2", With(mp3::MpegVersion::Mpeg2, 0, 1, 8), join::FormatCheckStatus::Mismatch},
        CheckCase{"Mpeg25", With(mp3::MpegVersion::Mpeg25, 0, 1, 8), join::FormatCheckStatus::Mismatch}));

TEST(JoinCheck, MismatchNamesBothInputsAndBothFormats) {
    ScratchDir dir;
    WriteFileBytes(dir / "a.mp3", CbrStream(HeaderFields{}, 5));
    // Version, rate and channel count all differ from a.mp3 here, so each part of the format text
    // has to change in the message.
    WriteFileBytes(dir / "b.mp3", CbrStream(With(mp3::MpegVersion::Mpeg2, 0, 3, 8), 5));

    const join::FormatCheck check = join::CheckJoinFormats({dir / "a.mp3", dir / "b.mp3"});

    EXPECT_EQ(check.message, "Le morceau " + (dir / "b.mp3").string() +
                                 " n'a pas le format du premier, " + (dir / "a.mp3").string() +
                                 " : MPEG-2 Layer III, 22050 Hz, mono au lieu de MPEG-1 Layer III, "
                                 "44100 Hz, stéréo .");
}

TEST(JoinCheck, InputsThatAreNoLayerIIIStreamOrCannotBeRead) {
    ScratchDir dir;
    WriteFileBytes(dir / "a.mp3", CbrStream(HeaderFields{}, 5));
    // A lone Layer II header followed by filler: an MPEG audio header alone must not count as a
    // Layer III frame.
    HeaderFields layer2;
    layer2.layer = 2;
    Bytes two = HeaderBytes(layer2);
    Append(two, Filler(3000));
    WriteFileBytes(dir / "two.mp2", two);
    Bytes wav = {'R', 'I', 'F', 'F'};
    Append(wav, Filler(5000));
    WriteFileBytes(dir / "tone.wav", wav);

    struct Case {
        std::vector<std::filesystem::path> inputs;
        join::FormatCheckStatus status;
        // Zero-based position of the input at fault; the tone.wav case expects 0, so the first
        // input is itself checked and not just used as the reference.
        std::size_t input;
        std::string message;
    };
    // The two unreadable inputs fail differently: none.mp3 was never written, while the scratch
    // folder exists but is a directory.
    const Case cases[] = {
        {{dir / "a.mp3", dir / "two.mp2"}, join::FormatCheckStatus::NoLayerIII, 1,
         "Le morceau ne contient aucune trame MP3 (MPEG Layer III) : " + (dir / "two.mp2").string() + " ."},
        {{dir / "tone.wav", dir / "a.mp3"}, join::FormatCheckStatus::NoLayerIII, 0,
         "Le morceau ne contient aucune trame MP3 (MPEG Layer III) : " + (dir / "tone.wav").string() + " ."},
        {{dir / "a.mp3", dir / "none.mp3"}, join::FormatCheckStatus::CannotRead, 1,
         "Le morceau ne peut pas être lu : " + (dir / "none.mp3").string() + " ."},
        {{dir / "a.mp3", dir.Path()}, join::FormatCheckStatus::CannotRead, 1,
         "Le morceau ne peut pas être lu : " + dir.Path().string() + " ."},
    };
    for (const Case& c : cases) {
        const join::FormatCheck check = join::CheckJoinFormats(c.inputs);
        // The cases have no name, so the expected message labels a failure.
        EXPECT_EQ(check.status, c.status) << c.message;
        EXPECT_EQ(check.input, c.input) << c.message;
        EXPECT_EQ(check.message, c.message);
    }
}

}  // namespace
}  // namespace coupilo::test
