#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cuts/level_envelope.h"
#include "cuts/silence_detector.h"
#include "mp3/header_search.h"
#include "mp3/stream_analysis.h"
#include "support/mp3_builder.h"
#include "support/scratch_dir.h"
#include "support/silence_fixture.h"

namespace coupilo::cuts {
namespace {

using test::ScratchDir;

std::vector<unsigned char> ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteAll(const std::filesystem::path& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The first audio frame, after lame's Info frame, as the silence search starts.
std::uint64_t AudioStart(const std::filesystem::path& path) {
    std::optional<app::File> file = app::File::OpenForReading(path);
    const std::uint64_t size = *file->Size();
    return mp3::FindAudioStart(*file, mp3::ScanForFirstFrame(*file).facts.firstFrameOffset, size)->offsetBytes;
}

// The first frame start at or after `from` in a 44.1 kHz 128 kbps stream whose
// first audio frame is at `begin`: a header of the stream's kind with another
// one a frame length after it.
std::size_t NextFrame(const std::vector<unsigned char>& bytes, std::size_t from, std::uint64_t begin) {
    auto isHeader = [&](std::size_t at) {
        return at + 3 < bytes.size() && bytes[at] == 0xFF && bytes[at + 1] == bytes[begin + 1] &&
               (bytes[at + 2] & 0xFC) == (bytes[begin + 2] & 0xFC);
    };
    for (std::size_t at = from; at + 3 < bytes.size(); ++at) {
        if (isHeader(at) && isHeader(at + 144 * 128000 / 44100 + ((bytes[at + 2] >> 1) & 1))) {
            return at;
        }
    }
    return bytes.size();
}

struct Envelope {
    EnvelopeReport report;
    std::vector<double> levels;
};

Envelope EndToEnd(const std::filesystem::path& path, std::uint64_t begin) {
    Envelope envelope;
    std::optional<app::File> file = app::File::OpenForReading(path);
    envelope.report = DecodeLevelEnvelope(*file, begin, *file->Size(),
                                          [&](double level) { envelope.levels.push_back(level); }, {});
    return envelope;
}

Envelope InStretches(const std::filesystem::path& path, std::uint64_t begin, std::uint64_t stretchBytes,
                     const DecodeProgress& progress = {}) {
    Envelope envelope;
    const std::uint64_t size = std::filesystem::file_size(path);
    envelope.report = DecodeLevelEnvelopeInStretches(
        path, begin, size, [&](double level) { envelope.levels.push_back(level); }, progress,
        {.threads = 4, .stretchBytes = stretchBytes});
    return envelope;
}

std::vector<Silence> SilencesOf(const std::vector<double>& levels) {
    SilenceParameters parameters;
    parameters.minLengthSeconds = 0.2;
    SilenceDetector detector(parameters);
    for (const double level : levels) {
        detector.AddBlock(level);
    }
    return detector.Finish().silences;
}

// A source made at test time, and what is done to its bytes after the first
// audio frame (at `begin`) before it is decoded both ways.
enum class Damage {
    None,
    CorruptStretch,  // 3000 bytes of noise across a stretch border (holding headers of other formats)
    ZeroedStretch,   // 3000 bytes of zeros across a stretch border: no header, the decoder resyncs
    FalseSync,       // junk holding a frame header put between two frames at a border
    BitRateChange,   // a 192 kbps stream put after the 128 kbps one, a border where they meet
};

struct SourceCase {
    const char* name;
    int sampleRateHz;
    int bitRateKbps;
    const char* lameOptions;
    std::uint64_t stretchBytes;
    Damage damage;
};

class StretchedEnvelope : public ::testing::TestWithParam<SourceCase> {};

// Block for block and bit for bit the end-to-end envelope, on borders every
// few frames: borders inside the fixture's silences, inside its tone bursts and
// on its edges, at rates whose 10 ms are no whole number of samples, with the
// bit reservoir reaching several frames back at the lowest rates.
TEST_P(StretchedEnvelope, EqualsTheEndToEndRun) {
    const SourceCase& source = GetParam();
    ScratchDir dir;
    const auto fixture = test::MakeSilenceFixture(dir.Path(), {.sampleRateHz = source.sampleRateHz,
                                                               .bitRateKbps = source.bitRateKbps,
                                                               .lameOptions = source.lameOptions});
    ASSERT_TRUE(fixture);
    const std::uint64_t begin = AudioStart(fixture->path);
    std::uint64_t stretchBytes = source.stretchBytes;
    if (source.damage == Damage::BitRateChange) {
        const auto second = test::MakeSilenceFixture(dir.Path(), {.name = "second.mp3", .bitRateKbps = 192});
        ASSERT_TRUE(second);
        std::vector<unsigned char> bytes = ReadAll(fixture->path);
        stretchBytes = bytes.size() - begin;  // the first stretch ends where the second stream begins
        const std::vector<unsigned char> more = ReadAll(second->path);
        bytes.insert(bytes.end(), more.begin(), more.end());
        WriteAll(fixture->path, bytes);
    } else if (source.damage != Damage::None) {
        std::vector<unsigned char> bytes = ReadAll(fixture->path);
        const std::size_t at = begin + 7 * source.stretchBytes - 1000;
        ASSERT_LT(at + 3000, bytes.size());
        if (source.damage == Damage::CorruptStretch) {
            for (std::size_t i = 0; i < 3000; ++i) {
                bytes[at + i] = static_cast<unsigned char>((i * 2654435761u) >> 13);
            }
        } else if (source.damage == Damage::ZeroedStretch) {
            // Whole frames, so that what follows the zeros is the next frame.
            const std::size_t from = NextFrame(bytes, at, begin);
            const std::size_t to = NextFrame(bytes, from + 3000, begin);
            ASSERT_LT(to, bytes.size());
            std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                      bytes.begin() + static_cast<std::ptrdiff_t>(to), 0);
        } else {
            // Between the two frames nearest the border: a header word of the
            // stream's own kind with nothing after it that a frame would be.
            const std::size_t frame = NextFrame(bytes, at, begin);
            ASSERT_LT(frame, bytes.size());
            std::vector<unsigned char> junk(bytes.begin() + static_cast<std::ptrdiff_t>(frame),
                                            bytes.begin() + static_cast<std::ptrdiff_t>(frame) + 4);
            junk.resize(300, 0x55);
            bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(frame), junk.begin(), junk.end());
        }
        WriteAll(fixture->path, bytes);
    }

    const Envelope serial = EndToEnd(fixture->path, begin);
    ASSERT_EQ(serial.report.outcome, DecodeOutcome::Completed) << serial.report.reason;
    const Envelope stretched = InStretches(fixture->path, begin, stretchBytes);
    ASSERT_EQ(stretched.report.outcome, DecodeOutcome::Completed) << stretched.report.reason;
    EXPECT_EQ(stretched.report.blocks, serial.report.blocks);
    EXPECT_EQ(stretched.report.sampleRateHz, serial.report.sampleRateHz);
    EXPECT_EQ(stretched.report.channels, serial.report.channels);
    ASSERT_EQ(stretched.levels.size(), serial.levels.size());
    for (std::size_t i = 0; i < serial.levels.size(); ++i) {
        ASSERT_EQ(std::memcmp(&stretched.levels[i], &serial.levels[i], sizeof(double)), 0)
            << "block " << i << ": " << stretched.levels[i] << " against " << serial.levels[i];
    }
    EXPECT_EQ(SilencesOf(stretched.levels), SilencesOf(serial.levels));
    EXPECT_FALSE(SilencesOf(serial.levels).empty());
    if (source.damage == Damage::None || source.damage == Damage::ZeroedStretch) {
        EXPECT_GT(stretched.report.stretches, 20);  // the stretches did decode it, not a fallback
    } else if (source.damage == Damage::BitRateChange) {
        EXPECT_GE(stretched.report.stretches, 2);  // the second decoded apart, maybe again from the first's start
    }
}

INSTANTIATE_TEST_SUITE_P(
    LevelEnvelope, StretchedEnvelope,
    ::testing::Values(SourceCase{"Stereo44k128", 44100, 128, "", 4096, Damage::None},
                      SourceCase{"JointStereo48k320", 48000, 320, "", 8192, Damage::None},
                      SourceCase{"Mono22k32", 22050, 32, "-m m", 1500, Damage::None},
                      SourceCase{"Mono8k8", 8000, 8, "-m m", 600, Damage::None},
                      SourceCase{"Stereo11k16", 11025, 16, "", 700, Damage::None},
                      SourceCase{"CorruptStretch", 44100, 128, "", 4096, Damage::CorruptStretch},
                      SourceCase{"ZeroedStretch", 44100, 128, "", 4096, Damage::ZeroedStretch},
                      SourceCase{"FalseSync", 44100, 128, "", 4096, Damage::FalseSync},
                      SourceCase{"BitRateChange", 44100, 128, "", 0, Damage::BitRateChange}),
    [](const auto& info) { return std::string(info.param.name); });

// Progress only grows, up to the whole range; a stop asked part way ends the
// run as stopped, with fewer blocks than the whole, and nothing asked after.
TEST(StretchedEnvelopeRun, ReportsGrowingProgressAndStopsWhenAsked) {
    ScratchDir dir;
    const auto path = test::MakeLameMp3(dir.Path(), {.seconds = 60.0, .lameOptions = ""});
    ASSERT_TRUE(path);
    const std::uint64_t begin = AudioStart(*path);
    const std::uint64_t total = std::filesystem::file_size(*path) - begin;

    std::vector<std::uint64_t> seen;
    const Envelope whole = InStretches(*path, begin, 16384, [&](std::uint64_t done, std::uint64_t all) {
        EXPECT_EQ(all, total);
        seen.push_back(done);
        return true;
    });
    ASSERT_EQ(whole.report.outcome, DecodeOutcome::Completed);
    EXPECT_GT(whole.report.stretches, 20);
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), total);

    bool askedAfterStop = false;
    bool stopped = false;
    const Envelope part = InStretches(*path, begin, 16384, [&](std::uint64_t done, std::uint64_t) {
        askedAfterStop = askedAfterStop || stopped;
        stopped = stopped || done > 0;
        return !stopped;
    });
    EXPECT_EQ(part.report.outcome, DecodeOutcome::Stopped);
    EXPECT_LT(part.levels.size(), whole.levels.size());
    EXPECT_FALSE(askedAfterStop);
}

}  // namespace
}  // namespace coupilo::cuts
