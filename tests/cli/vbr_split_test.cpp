// Variable-rate sources of lame (with its Xing header, at MPEG-2 in mono, and
// without a header) split by the command-line tool: every track decodes cleanly,
// lasts its planned time to a frame, begins with a Xing header that counts its
// own frames, and the tracks together last as long as the source.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "mp3/frame_header.h"
#include "mp3/info_frame.h"
#include "support/host_command.h"
#include "support/json_value.h"
#include "support/mp3_builder.h"
#include "support/scratch_dir.h"
#include "support/tool_run.h"

namespace coupilo::test {
namespace {

namespace fs = std::filesystem;

bool Shell(const fs::path& dir, const std::string& command) {
    const std::string line = "cd " + HostShellPath(dir) + " && " + command + " </dev/null";
    const int status = RunHostCommand(line);
    EXPECT_EQ(status, 0) << line;
    return status == 0;
}

// 20 s of a tone over pink noise of a fixed seed, so every run encodes the same bytes.
const std::string kWav =
    "ffmpeg -v error -filter_complex "
    "\"sine=f=440:d=20[a];anoisesrc=d=20:c=pink:a=0.15:seed=7[b];[a][b]amix=inputs=2\" -ac 2 -ar 44100 in.wav";

// The audio frames of a file, walked by their lengths from its first byte; a
// first frame holding a Xing or Info tag is counted apart.
struct Frames {
    std::size_t audioFrames = 0;
    double frameSeconds = 0;
    std::optional<mp3::InfoTag> header;
    std::vector<int> bitRates;  // of the audio frames, each once
};

Frames WalkFrames(const Bytes& bytes) {
    Frames frames;
    std::size_t at = 0;
    while (at + 4 <= bytes.size()) {
        const mp3::FrameHeader w = mp3::ReadFrameHeader(&bytes[at]);
        const std::optional<std::uint32_t> length = mp3::LayerIIIFrameBytes(w);
        if (!mp3::IsFrameHeader(w) || !length || at + *length > bytes.size()) {
            break;
        }
        if (at == 0) {
            frames.header = mp3::ReadInfoTag(&bytes[at], *length);
        }
        if (at != 0 || !frames.header) {
            ++frames.audioFrames;
            const int kbps = mp3::BitRateKbpsOf(w);
            if (std::find(frames.bitRates.begin(), frames.bitRates.end(), kbps) == frames.bitRates.end()) {
                frames.bitRates.push_back(kbps);
            }
        }
        frames.frameSeconds = (mp3::VersionOf(w) == mp3::MpegVersion::Mpeg1 ? 1152.0 : 576.0) /
                              mp3::SamplingRateHzOf(w);
        at += *length;
    }
    return frames;
}

std::string TimeText(int hundredths) {
    char text[16];
    std::snprintf(text, sizeof text, "%d:%02d.%02d", hundredths / 6000, hundredths / 100 % 60, hundredths % 100);
    return text;
}

struct VbrCase {
    const char* name;
    std::string encode;  // makes "src.mp3" from "in.wav"
    bool sourceHeader;   // the source begins with lame's Xing frame
};
void PrintTo(const VbrCase& c, std::ostream* os) { *os << c.name; }

class VbrSplit : public ::testing::TestWithParam<VbrCase> {
protected:
    ScratchDir dir;
};

TEST_P(VbrSplit, TracksDecodeLastTheirTimeAndAddUpToTheSource) {
    const VbrCase& c = GetParam();
    ASSERT_TRUE(Shell(dir.Path(), kWav + " && " + c.encode));
    const Frames source = WalkFrames(ReadFileBytes(dir / "src.mp3"));
    ASSERT_EQ(source.header.has_value(), c.sourceHeader);
    ASSERT_GT(source.bitRates.size(), 1u) << "the source is not of a variable rate";
    const double sourceSeconds = static_cast<double>(source.audioFrames) * source.frameSeconds;

    const std::vector<int> cuts = {537, 1000, 1466};
    fs::create_directory(dir / "out");
    std::vector<std::string> args = {"split", (dir / "src.mp3").string(), "--dir", (dir / "out").string(), "-q"};
    for (const int cut : cuts) {
        args.push_back("--at");
        args.push_back(TimeText(cut));
    }
    std::vector<std::string> dryRun = args;
    dryRun.push_back("--dry-run");
    const ToolRun planned = RunProgram(COUPILO_CLI_PATH, dryRun, dir.Path());
    ASSERT_EQ(planned.exitCode, 0) << planned.err;
    const ToolRun split = RunProgram(COUPILO_CLI_PATH, args, dir.Path());
    ASSERT_EQ(split.exitCode, 0) << split.err;
    EXPECT_EQ(FileNames(dir / "out").size(), cuts.size() + 1);
    // The plan's sizes are those written, the Xing frame included.
    std::istringstream lines(planned.out);
    std::string line;
    std::getline(lines, line);  // the column titles
    for (int n = 1; std::getline(lines, line); ++n) {
        int number = 0;
        unsigned long long bytes = 0;
        char start[16], end[16], length[16];
        ASSERT_EQ(std::sscanf(line.c_str(), "%d %15s %15s %15s %llu", &number, start, end, length, &bytes), 5) << line;
        char name[32];
        std::snprintf(name, sizeof name, "src - %02d.mp3", n);
        EXPECT_EQ(bytes, fs::file_size(dir / "out" / name)) << line;
    }

    std::vector<double> starts = {0};
    for (const int cut : cuts) {
        starts.push_back(cut / 100.0);
    }
    starts.push_back(sourceSeconds);
    double probedSum = 0;
    std::size_t framesSum = 0;
    for (std::size_t n = 0; n + 1 < starts.size(); ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "src - %02zu.mp3", n + 1);
        SCOPED_TRACE(name);
        const fs::path track = dir / "out" / name;
        ASSERT_TRUE(fs::exists(track));
        ExpectDecodesCleanly(track, dir.Path());
        ExpectMp3valFindsNoProblem(track, dir.Path());
        const double probed = ProbeSeconds(track, dir.Path());
        EXPECT_NEAR(probed, starts[n + 1] - starts[n], source.frameSeconds);
        probedSum += probed;

        // Its own Xing header, counting its own frames and bytes.
        const Bytes bytes = ReadFileBytes(track);
        const Frames frames = WalkFrames(bytes);
        ASSERT_TRUE(frames.header);
        EXPECT_TRUE(frames.header->variableBitRate);
        EXPECT_FALSE(frames.header->lame);
        EXPECT_EQ(frames.header->frameCount, frames.audioFrames);
        EXPECT_EQ(frames.header->streamBytes, bytes.size());
        framesSum += frames.audioFrames;
    }
    EXPECT_EQ(framesSum, source.audioFrames) << "every frame of the source in one track";
    EXPECT_NEAR(probedSum, sourceSeconds, 0.001 * static_cast<double>(cuts.size() + 1));
}

// 4 s of sound, 2 s of digital silence, 4 s of sound, at lame -V 2: the silence
// search and the levels take the Xing source, and the split at silences and
// with adjusted cuts places its cuts in that silence.
class VbrSilences : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Shell(dir.Path(),
                          "ffmpeg -v error -filter_complex "
                          "\"sine=f=440:d=4[a];anullsrc=r=44100:cl=stereo:d=2[s];sine=f=660:d=4[b];"
                          "[a]aformat=channel_layouts=stereo[a2];[b]aformat=channel_layouts=stereo[b2];"
                          "[a2][s][b2]concat=n=3:v=0:a=1\" -ac 2 -ar 44100 in.wav && "
                          "lame --quiet -V 2 in.wav src.mp3"));
        const Frames source = WalkFrames(ReadFileBytes(dir / "src.mp3"));
        ASSERT_TRUE(source.header && source.header->variableBitRate);
        ASSERT_GT(source.bitRates.size(), 1u) << "the source is not of a variable rate";
        fs::create_directory(dir / "out");
    }
    ScratchDir dir;
    // lame's delay, before the first sound
    static constexpr double kDelaySeconds = 1105.0 / 44100;
};

TEST_F(VbrSilences, SearchFindsTheSilenceAndTheSplitCutsInIt) {
    if (!COUPILO_HAS_DECODER) {
        GTEST_SKIP() << "a build without a decoder";
    }
    const ToolRun found = RunProgram(COUPILO_CLI_PATH, {"silences", (dir / "src.mp3").string(), "--json"}, dir.Path());
    ASSERT_EQ(found.exitCode, 0) << found.err;
    const std::optional<JsonValue> json = JsonValue::Parse(found.out);
    ASSERT_TRUE(json) << found.out;
    const JsonValue& cuts = (*json)["cuts"];
    ASSERT_EQ(cuts.Size(), 1u) << found.out;
    const double frame = 1152.0 / 44100;
    EXPECT_NEAR(cuts[0]["silence_start_s"].Number(), 4.0 + kDelaySeconds, frame + 0.01);
    EXPECT_NEAR(cuts[0]["silence_end_s"].Number(), 6.0 + kDelaySeconds, frame + 0.01);
    // The levels, read on the same extent, have that silence at its place.
    const ToolRun levels = RunProgram(COUPILO_CLI_PATH, {"levels", (dir / "src.mp3").string(), "--per-second", "1"},
                                      dir.Path());
    EXPECT_EQ(levels.exitCode, 0) << levels.err;

    // Each split option that searches, and the first track's length it gives.
    struct Case {
        std::vector<std::string> options;
        double firstSeconds;
    };
    for (const Case& c : {Case{{"--at-silences"}, 5.0 + kDelaySeconds},
                          Case{{"--at", "0:04.60", "--adjust", "1"}, 5.0 + kDelaySeconds}}) {
        SCOPED_TRACE(c.options.front());
        fs::remove_all(dir / "out");
        fs::create_directory(dir / "out");
        std::vector<std::string> args = {"split", (dir / "src.mp3").string(), "--dir", (dir / "out").string(), "-q"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ToolRun split = RunProgram(COUPILO_CLI_PATH, args, dir.Path());
        ASSERT_EQ(split.exitCode, 0) << split.err;
        ASSERT_EQ(FileNames(dir / "out"), (std::vector<std::string>{"src - 01.mp3", "src - 02.mp3"}));
        const fs::path first = dir / "out" / "src - 01.mp3";
        ExpectDecodesCleanly(first, dir.Path());
        EXPECT_NEAR(ProbeSeconds(first, dir.Path()), c.firstSeconds, frame + 0.01);
        const Frames frames = WalkFrames(ReadFileBytes(first));
        ASSERT_TRUE(frames.header);
        EXPECT_TRUE(frames.header->variableBitRate);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cli, VbrSplit,
    ::testing::Values(VbrCase{"LameV2", "lame --quiet -V 2 in.wav src.mp3", true},
                      VbrCase{"LameMpeg2MonoV5", "lame --quiet --resample 22.05 -V 5 -m m in.wav src.mp3", true},
                      VbrCase{"LameV2WithoutXing", "lame --quiet -V 2 -t in.wav src.mp3", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace coupilo::test
