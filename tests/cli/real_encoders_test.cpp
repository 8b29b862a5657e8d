// Files of real encoders (ffmpeg's libmp3lame and lame, at the rates and in the
// modes people's files come in, with the tags taggers append) split and joined
// by the command-line tool, and judged by ffmpeg, ffprobe and mp3val.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "mp3/frame_header.h"
#include "support/host_command.h"
#include "support/mp3_builder.h"
#include "support/scratch_dir.h"
#include "support/tool_run.h"

namespace coupilo::test {
namespace {

namespace fs = std::filesystem;

// Runs a shell command in `dir`; false when it fails.
bool Shell(const fs::path& dir, const std::string& command) {
    const std::string line = "cd " + HostShellPath(dir) + " && " + command + " </dev/null";
    const int status = RunHostCommand(line);
    EXPECT_EQ(status, 0) << line;
    return status == 0;
}

// "in.wav": a tone over pink noise, so the encoders' bit streams hold the byte
// patterns of real music rather than of one pure tone.
std::string MakeWav(int rateHz, int channels, double seconds) {
    char command[400];
    std::snprintf(command, sizeof command,
                  "ffmpeg -v error -filter_complex "
                  "\"sine=f=440:d=%.2f[a];anoisesrc=d=%.2f:c=pink:a=0.15[b];[a][b]amix=inputs=2\" "
                  "-ac %d -ar %d in.wav",
                  seconds, seconds, channels, rateHz);
    return command;
}

// "m:ss.pp" of a time in hundredths.
std::string TimeText(int hundredths) {
    char text[16];
    std::snprintf(text, sizeof text, "%d:%02d.%02d", hundredths / 6000, hundredths / 100 % 60,
                  hundredths % 100);
    return text;
}

// `count` cuts spread over `seconds` at uneven steps.
std::vector<int> SpreadCuts(int count, double seconds) {
    std::vector<int> cuts;
    const double step = seconds * 100 / (count + 1);
    for (int i = 1; i <= count; ++i) {
        cuts.push_back(static_cast<int>(i * step + (i % 3) * 7));
    }
    return cuts;
}

struct RealCase {
    const char* name;
    std::string encode;               // shell commands that make "src.mp3" in the folder
    std::function<Bytes()> appended;  // tags put after the encoder's bytes
    std::vector<int> cuts;            // hundredths
};
void PrintTo(const RealCase& c, std::ostream* os) { *os << c.name; }

Bytes NoTags() { return {}; }

// The source as the test sees it, independently of the tool: where its frames
// start, walked by their lengths from the first frame after the leading ID3v2
// tag or the RIFF header.
struct SourceFrames {
    std::set<std::size_t> starts;
    std::size_t audioEnd = 0;       // after the last frame
    double frameSeconds = 0;
    int kbps = 0;
};

SourceFrames WalkSource(const Bytes& bytes) {
    SourceFrames frames;
    std::size_t at = 0;
    if (bytes.size() >= 10 && std::memcmp(bytes.data(), "ID3", 3) == 0) {
        at = 10 + ((std::size_t{bytes[6]} << 21) | (std::size_t{bytes[7]} << 14) |
                   (std::size_t{bytes[8]} << 7) | bytes[9]);
    } else if (bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0) {
        const char data[] = "data";
        at = static_cast<std::size_t>(std::search(bytes.begin(), bytes.end(), data, data + 4) - bytes.begin()) + 8;
    }
    while (at + 4 <= bytes.size()) {
        const mp3::FrameHeader w = mp3::ReadFrameHeader(&bytes[at]);
        const std::optional<std::uint32_t> length = mp3::LayerIIIFrameBytes(w);
        if (!length || at + *length > bytes.size()) {
            break;
        }
        frames.starts.insert(at);
        const double samples = mp3::VersionOf(w) == mp3::MpegVersion::Mpeg1 ? 1152 : 576;
        frames.frameSeconds = samples / mp3::SamplingRateHzOf(w);
        frames.kbps = mp3::BitRateKbpsOf(w);  // the last frame's: the audio's
        at += *length;
    }
    frames.audioEnd = at;
    return frames;
}

class RealEncoders : public ::testing::TestWithParam<RealCase> {
protected:
    ToolRun Tool(const std::vector<std::string>& args) { return RunProgram(COUPILO_CLI_PATH, args, dir.Path()); }

    ScratchDir dir;
    fs::path source = dir / "src.mp3";
};

TEST_P(RealEncoders, SplitTracksAndJoinedFilesPlayCleanly) {
    const RealCase& c = GetParam();
    ASSERT_TRUE(Shell(dir.Path(), c.encode));
    Bytes bytes = ReadFileBytes(source);
    Append(bytes, c.appended());
    WriteFileBytes(source, bytes);
    const SourceFrames frames = WalkSource(bytes);
    ASSERT_GT(frames.starts.size(), 10u);

    // The join first: the same file three times, each junction clean.
    const ToolRun joined = Tool({"join", "-o", (dir / "joined.mp3").string(), source.string(),
                                 source.string(), source.string()});
    ASSERT_EQ(joined.exitCode, 0) << joined.err;
    ExpectDecodesCleanly(dir / "joined.mp3", dir.Path());
    ExpectMp3valFindsNoProblem(dir / "joined.mp3", dir.Path());

    fs::create_directory(dir / "out");
    std::vector<std::string> args = {"split", source.string(), "--dir", (dir / "out").string()};
    for (const int cut : c.cuts) {
        args.push_back("--at");
        args.push_back(TimeText(cut));
    }
    const ToolRun split = Tool(args);
    ASSERT_EQ(split.exitCode, 0) << split.err;

    // Each track without its tag copy is the next stretch of the source, from a
    // frame boundary of it.
    const bool tagged = bytes.size() >= 128 && std::memcmp(&bytes[bytes.size() - 128], "TAG", 3) == 0;
    const std::size_t tagBytes = tagged ? 128 : 0;
    std::vector<int> starts = {0};
    starts.insert(starts.end(), c.cuts.begin(), c.cuts.end());
    std::size_t at = 0;
    const double frameCount = static_cast<double>(frames.starts.size());
    double totalSeconds = 0;
    for (std::size_t n = 0; n < starts.size(); ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "src - %02zu.mp3", n + 1);
        SCOPED_TRACE(name);
        const fs::path track = dir / "out" / name;
        ASSERT_TRUE(fs::exists(track));
        const Bytes trackBytes = ReadFileBytes(track);
        ASSERT_GT(trackBytes.size(), tagBytes);
        const std::size_t audioBytes = trackBytes.size() - tagBytes;
        if (n == 0) {
            // Track 1 begins at the first audio frame, past an Info frame.
            at = static_cast<std::size_t>(
                std::search(bytes.begin(), bytes.end(), trackBytes.begin(), trackBytes.begin() + 256) -
                bytes.begin());
            const std::size_t leftOut = static_cast<std::size_t>(
                std::distance(frames.starts.begin(), frames.starts.find(at)));
            totalSeconds = (frameCount - static_cast<double>(leftOut)) * frames.frameSeconds;
        }
        EXPECT_TRUE(frames.starts.count(at) == 1) << "track starts at " << at << ", no frame boundary";
        ASSERT_LE(at + audioBytes, bytes.size());
        EXPECT_TRUE(std::equal(trackBytes.begin(), trackBytes.begin() + static_cast<long>(audioBytes),
                               bytes.begin() + static_cast<long>(at)));
        if (tagged) {
            EXPECT_TRUE(std::equal(trackBytes.end() - 128, trackBytes.end(), bytes.end() - 128));
        }

        // The last track keeps what follows the source's last frame (its
        // tags, a RIFF pad byte), which ffmpeg and mp3val take for a broken
        // frame in the source too: it is judged on its frames and tag copy.
        fs::path judged = track;
        if (n + 1 == starts.size() && at + audioBytes > frames.audioEnd) {
            Bytes frameBytes(trackBytes.begin(), trackBytes.begin() + static_cast<long>(frames.audioEnd - at));
            frameBytes.insert(frameBytes.end(), trackBytes.end() - static_cast<long>(tagBytes), trackBytes.end());
            judged = dir / "judged.mp3";
            WriteFileBytes(judged, frameBytes);
        }
        ExpectDecodesCleanly(judged, dir.Path());
        ExpectMp3valFindsNoProblem(judged, dir.Path());
        const double end = n + 1 < starts.size() ? starts[n + 1] / 100.0 : totalSeconds;
        const double tagSeconds = tagBytes * 8.0 / (frames.kbps * 1000.0);
        EXPECT_NEAR(ProbeSeconds(judged, dir.Path()), end - starts[n] / 100.0,
                    frames.frameSeconds + tagSeconds + 0.002);
        at += audioBytes;
    }
    EXPECT_FALSE(fs::exists(dir / "out" / ("src - " + std::to_string(starts.size() + 1) + ".mp3")));
    EXPECT_EQ(at, bytes.size() - tagBytes) << "the tracks hold the source to its end";
}

// Silent frames (a header, then zeros: no main data, so nothing a decoder
// reads) of 64 kbps, with headers of the stream's bit-rate index but another
// layer, version or sampling rate planted in the unread bytes at each cut.
Bytes FalseSyncsAtTheCuts(const std::vector<int>& cuts) {
    const HeaderFields fields{.bitRateIndex = 5};
    Bytes bytes = CbrStream(fields, 766, true);  // 20 s
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at < bytes.size();) {
        starts.push_back(at);
        const std::size_t length = *mp3::LayerIIIFrameBytes(mp3::ReadFrameHeader(&bytes[at]));
        std::fill(bytes.begin() + static_cast<long>(at) + 4, bytes.begin() + static_cast<long>(at + length), 0);
        at += length;
    }
    const std::vector<Bytes> falseSyncs = {
        {0xFF, 0xFF, 0x52, 0x57},  // Layer I, as met inside a 64 kbps stream
        HeaderBytes({.version = mp3::MpegVersion::Mpeg2, .bitRateIndex = 5}),
        HeaderBytes({.bitRateIndex = 5, .samplingIndex = 1}),
        HeaderBytes({.layer = 2, .bitRateIndex = 5}),
    };
    for (std::size_t k = 0; k < cuts.size(); ++k) {
        const std::size_t target = static_cast<std::size_t>(cuts[k]) * 80;  // 80 bytes a centisecond
        const auto next = std::upper_bound(starts.begin(), starts.end(), target);
        std::size_t at = std::max(target, *std::prev(next) + 36);  // past the header and side information
        if (next != starts.end() && at + 4 > *next) {
            at = *next + 36;
        }
        std::copy(falseSyncs[k % 4].begin(), falseSyncs[k % 4].end(), bytes.begin() + static_cast<long>(at));
    }
    return bytes;
}

Bytes LameTail(Bytes tags) {
    Append(tags, Id3v1TagBytes("Titre", "Artiste"));
    return tags;
}

const std::string kLame128 = MakeWav(44100, 2, 12) + " && lame --quiet -b 128 in.wav src.mp3";
const std::vector<int> kFourCuts = {461, 1022, 1743};
const std::vector<int> kTwelveSecondCuts = {300, 750, 1025};

INSTANTIATE_TEST_SUITE_P(
    Cli, RealEncoders,
    ::testing::Values(
        // ffmpeg writes its Info frame at 64 kbps before 32 kbps audio.
        RealCase{"Ffmpeg32kStereo",
                 "ffmpeg -v error -f lavfi -i sine=f=440:d=20 -ac 2 -ar 44100 -c:a libmp3lame -b:a 32k "
                 "src.mp3",
                 NoTags, kFourCuts},
        RealCase{"Ffmpeg24kMono22050",
                 MakeWav(22050, 1, 20) + " && ffmpeg -v error -i in.wav -c:a libmp3lame -b:a 24k src.mp3",
                 NoTags, kFourCuts},
        // lame -p writes "Info" before the CRC's 2 bytes would put it.
        RealCase{"LameWithCrc", MakeWav(44100, 2, 12) + " && lame --quiet -p -b 128 in.wav src.mp3",
                 NoTags, kTwelveSecondCuts},
        RealCase{"Lame8kHzFortyCuts", MakeWav(8000, 1, 60) + " && lame --quiet -b 8 in.wav src.mp3",
                 NoTags, SpreadCuts(40, 60)},
        RealCase{"Lame11kHzFortyCuts",
                 MakeWav(11025, 1, 60) + " && lame --quiet -b 16 -m m in.wav src.mp3", NoTags,
                 SpreadCuts(40, 60)},
        RealCase{"ApeAndId3v1", kLame128, [] { return LameTail(ApeTag("Titre", true)); },
                 kTwelveSecondCuts},
        RealCase{"Lyrics3v2AndId3v1", kLame128, [] { return LameTail(Lyrics3v2Block("La la la")); },
                 kTwelveSecondCuts},
        RealCase{"TrailingId3v2WithFooter", kLame128,
                 [] { return Id3v2Tag(Id3v2Utf16TitleBody("Titre", 16), true); }, kTwelveSecondCuts},
        RealCase{"Mp3InRiff",
                 MakeWav(44100, 2, 12) + " && ffmpeg -v error -i in.wav -c:a libmp3lame -b:a 128k -f wav "
                                         "src.mp3",
                 NoTags, kTwelveSecondCuts},
        RealCase{"HandBuiltFalseSyncsAtTheCuts", ": > src.mp3", [] { return FalseSyncsAtTheCuts(kFourCuts); },
                 kFourCuts}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace coupilo::test
