// One intake for every command: the same files through the engine's analysis,
// probe, split and join, which must agree on whether there is a stream and on
// where it starts.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "app/property_list.h"
#include "mp3/stream_analysis.h"
#include "support/json_value.h"
#include "support/mp3_builder.h"
#include "support/scratch_dir.h"
#include "support/tool_run.h"

namespace coupilo::test {
namespace {

namespace fs = std::filesystem;

ToolRun RunTool(const std::vector<std::string>& args, const fs::path& dir) {
    return RunProgram(COUPILO_CLI_PATH, args, dir);
}

const char kNotMp3[] = "Le fichier choisi n'a pas la bonne taille, et corrompu ou ne peut être ouvert illico .";

// 100 frames of 128 kbps: 2.61 s.
Bytes Stream() { return CbrStream(HeaderFields{}, 100, true); }

// Bytes of noise with sync words in them, the same on every run.
Bytes Noise(std::size_t count) {
    std::mt19937 random(26);
    Bytes bytes(count);
    for (std::uint8_t& byte : bytes) {
        byte = static_cast<std::uint8_t>(random() & 0xFF);
    }
    for (std::size_t at = 100; at + 4 < count; at += 2000) {
        const Bytes sync = HeaderBytes(HeaderFields{});
        std::copy(sync.begin(), sync.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return bytes;
}

struct IntakeCase {
    const char* name;
    Bytes file;
    bool splittable;
    mp3::AnalysisOutcome outcome;
    std::uint64_t firstFrame;  // where probe and the analysis find the stream, when they do
    bool joinable;
    // A file of the same audio without what stands before it: a join copies the same.
    std::optional<Bytes> sameAudio;
};
void PrintTo(const IntakeCase& c, std::ostream* os) { *os << c.name; }

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes bytes;
    for (const Bytes& part : parts) {
        Append(bytes, part);
    }
    return bytes;
}

std::vector<IntakeCase> Cases() {
    const Bytes falseHeader{0xFF, 0xF3, 0xD4, 0x40};
    const Bytes junk = Concat({Filler(297), falseHeader, Filler(1950, 3)});
    const Bytes tag = Id3v2Tag(Filler(200));
    const Bytes xing = Concat({InfoFrame(HeaderFields{}, "Xing"), Stream()});
    return {
        {"CleanCbr", InfoCbrFile(100), true, mp3::AnalysisOutcome::Found, 0, true, std::nullopt},
        {"FalseHeaderInJunk", Concat({junk, Stream()}), true, mp3::AnalysisOutcome::Found, junk.size(), true,
         Stream()},
        {"TagJunkThenInfoStream", Concat({tag, junk, InfoCbrFile(100)}), true, mp3::AnalysisOutcome::Found,
         tag.size() + junk.size(), true, Concat({tag, InfoCbrFile(100)})},
        {"InfoFrameOnly", InfoFrame(HeaderFields{}), false, mp3::AnalysisOutcome::NoFrameFound, 0, false,
         std::nullopt},
        {"NoiseWithSyncWords", Noise(20000), false, mp3::AnalysisOutcome::NoFrameFound, 0, false, std::nullopt},
        {"JunkWithAFalseHeaderOnly", junk, false, mp3::AnalysisOutcome::NoFrameFound, 0, false, std::nullopt},
        // A "Xing" header: the window's analysis refuses it, the tool's probe and
        // split take it (its frames have one rate, so it is cut as any such file).
        {"Id3v2XingAfterJunk", Concat({tag, junk, xing}), false, mp3::AnalysisOutcome::XingFound,
         tag.size() + junk.size(), true, Concat({tag, xing})},
    };
}

class CliIntake : public ::testing::TestWithParam<IntakeCase> {
protected:
    ScratchDir dir;
};

TEST_P(CliIntake, AnalysisProbeSplitAndJoinAgree) {
    const IntakeCase& c = GetParam();
    const fs::path source = dir / "in.mp3";
    WriteFileBytes(source, c.file);
    const fs::path clean = dir / "clean.mp3";
    WriteFileBytes(clean, InfoCbrFile(20));

    // The engine's analysis, as the window's Bit Rate line comes from it.
    app::PropertyList* list = app::CreatePropertyList(nullptr, nullptr, 0, nullptr);
    const mp3::SourceReport analysis = mp3::CheckSource(source, list);
    app::DestroyPropertyList(list);
    EXPECT_EQ(analysis.outcome, c.outcome);
    EXPECT_EQ(analysis.accepted, c.splittable);
    if (c.splittable) {
        EXPECT_EQ(analysis.facts.firstFrameOffset, c.firstFrame);
    }

    // The tool splits variable-rate files, which the window refuses.
    const bool toolSplits = c.splittable || c.outcome == mp3::AnalysisOutcome::XingFound;
    const ToolRun probe = RunTool({"probe", source.string(), "--json"}, dir.Path());
    const std::optional<JsonValue> facts = JsonValue::Parse(probe.out);
    ASSERT_TRUE(facts) << probe.out;
    EXPECT_EQ(probe.exitCode, toolSplits ? 0 : 1) << probe.out << probe.err;
    const bool described = !facts->Has("error");
    EXPECT_EQ(described, c.outcome != mp3::AnalysisOutcome::NoFrameFound) << probe.out;
    if (described) {
        EXPECT_EQ((*facts)["accepted"].Bool(), toolSplits);
        ASSERT_FALSE((*facts)["first_frame_offset"].IsNull()) << probe.out;
        EXPECT_EQ((*facts)["first_frame_offset"].Number(), static_cast<double>(c.firstFrame));
        EXPECT_FALSE((*facts)["duration_s"].IsNull()) << probe.out;
    }

    const auto before = FileNames(dir.Path());
    const ToolRun split = RunTool({"split", source.string(), "--at", "1", "--dry-run", "--json"}, dir.Path());
    if (toolSplits) {
        ASSERT_EQ(split.exitCode, 0) << split.err;
        const std::optional<JsonValue> tracks = JsonValue::Parse(split.out);
        ASSERT_TRUE(tracks && tracks->Size() == 2) << split.out;
        // The split starts where probe says the audio does, and places the cut
        // on the first frame from 1 s on (26.12 ms frames), as in a clean file.
        EXPECT_EQ((*tracks)[0]["start_offset"].Number(), (*facts)["audio_start_offset"].Number());
        EXPECT_EQ((*tracks)[1]["start_s"].NumberText(), "1.02");
        EXPECT_TRUE(split.err.empty()) << split.err;
    } else {
        EXPECT_EQ(split.exitCode, 1);
        EXPECT_NE(split.err.find(analysis.message.text), std::string::npos) << split.err;
        if (c.outcome == mp3::AnalysisOutcome::NoFrameFound) {
            EXPECT_NE(split.err.find(kNotMp3), std::string::npos) << split.err;
            EXPECT_NE(split.err.find("Fichier : " + source.string()), std::string::npos) << split.err;
        }
        const ToolRun real = RunTool({"split", source.string(), "--at", "1"}, dir.Path());
        EXPECT_EQ(real.exitCode, 1);
        EXPECT_EQ(FileNames(dir.Path()), before) << "a refused split wrote a file";
    }

    const fs::path joined = dir / "joined.mp3";
    const ToolRun join = RunTool({"join", "-o", joined.string(), source.string(), clean.string()}, dir.Path());
    if (!c.joinable) {
        EXPECT_EQ(join.exitCode, 1) << join.err;
        EXPECT_NE(join.err.find(source.string()), std::string::npos) << join.err;
        EXPECT_FALSE(fs::exists(joined));
        return;
    }
    ASSERT_EQ(join.exitCode, 0) << join.err;
    if (c.sameAudio) {
        const fs::path same = dir / "same.mp3";
        WriteFileBytes(same, *c.sameAudio);
        const fs::path expected = dir / "expected.mp3";
        ASSERT_EQ(RunTool({"join", "-o", expected.string(), same.string(), clean.string()}, dir.Path()).exitCode, 0);
        EXPECT_EQ(ReadFileBytes(joined), ReadFileBytes(expected)) << "the join copied bytes before the stream";
    }
}

INSTANTIATE_TEST_SUITE_P(Intake, CliIntake, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The junk of the tag libraries' test files, before a lame stream: noise with a
// false header (FF F3 D4 40) in it. The tracks are those of the stream alone,
// byte for byte, every cut where it was asked.
TEST(CliIntakeLame, JunkWithAFalseHeaderBeforeALameStreamCutsLikeTheStream) {
    ScratchDir dir;
    LameRequest clean;
    clean.name = "clean.mp3";
    clean.seconds = 8.0;
    const std::optional<fs::path> lame = MakeLameMp3(dir.Path(), clean);
    ASSERT_TRUE(lame);
    std::mt19937 random(297);
    Bytes junk(2251);
    for (std::uint8_t& byte : junk) {
        byte = static_cast<std::uint8_t>(random() & 0xFF);
    }
    const Bytes falseHeader{0xFF, 0xF3, 0xD4, 0x40};
    std::copy(falseHeader.begin(), falseHeader.end(), junk.begin() + 297);
    const fs::path source = dir / "junk.mp3";
    WriteFileBytes(source, Concat({junk, ReadFileBytes(*lame)}));
    for (const char* folder : {"clean", "junk"}) {
        fs::create_directory(dir / folder);
    }
    const std::vector<std::string> cuts{"--at", "2", "--at", "4", "--at", "6", "--template", "%track%"};
    auto split = [&](const fs::path& file, const char* folder) {
        std::vector<std::string> args{"split", file.string(), "--dir", (dir / folder).string()};
        args.insert(args.end(), cuts.begin(), cuts.end());
        return RunTool(args, dir.Path());
    };
    ASSERT_EQ(split(*lame, "clean").exitCode, 0);
    const ToolRun run = split(source, "junk");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(FileNames(dir / "junk"), (std::vector<std::string>{"01.mp3", "02.mp3", "03.mp3", "04.mp3"}));
    for (const std::string& name : FileNames(dir / "clean")) {
        EXPECT_EQ(ReadFileBytes(dir / "junk" / name), ReadFileBytes(dir / "clean" / name)) << name;
    }
    const ToolRun probe = RunTool({"probe", source.string(), "--json"}, dir.Path());
    const std::optional<JsonValue> facts = JsonValue::Parse(probe.out);
    ASSERT_TRUE(facts) << probe.out;
    EXPECT_EQ((*facts)["first_frame_offset"].Number(), static_cast<double>(junk.size()));
}

// ---------------------------------------------------------------- cuts not placed

// A listed cut that gives no track is named on stderr with its reason, never
// dropped silently; with --strict nothing is written.
struct UnplacedCase {
    const char* name;
    std::vector<std::string> times;
    bool strict;
    int exitCode;
    std::size_t tracks;         // written
    std::vector<std::string> err;  // parts of stderr
};
void PrintTo(const UnplacedCase& c, std::ostream* os) { *os << c.name; }

class CliUnplacedCuts : public ::testing::TestWithParam<UnplacedCase> {
protected:
    ScratchDir dir;
};

TEST_P(CliUnplacedCuts, AreNamedWithTheirReason) {
    const UnplacedCase& c = GetParam();
    // 100 frames at 44.1 kHz (2.61 s), then 100 at 48 kHz: a cut after the
    // change finds no frame of the stream.
    HeaderFields otherRate;
    otherRate.samplingIndex = 1;
    const fs::path source = dir / "change.mp3";
    WriteFileBytes(source, Concat({Stream(), CbrStream(otherRate, 100)}));
    fs::create_directory(dir / "out");
    std::vector<std::string> args{"split", source.string(), "--dir", (dir / "out").string()};
    for (const std::string& time : c.times) {
        args.insert(args.end(), {"--at", time});
    }
    if (c.strict) {
        args.push_back("--strict");
    }
    const ToolRun run = RunTool(args, dir.Path());
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(FileNames(dir / "out").size(), c.tracks);
    for (const std::string& part : c.err) {
        EXPECT_NE(run.err.find(part), std::string::npos) << run.err;
    }
    if (c.err.empty()) {
        EXPECT_EQ(run.err.find("avertissement"), std::string::npos) << run.err;
    }
}

const char kAfterChange[] = "points de coupe après un changement du flux (débit ou format) : ";
const char kBeyondEnd[] = "points de coupe à ou au-delà de la fin de l'audio (0:05.01) : ";

INSTANTIATE_TEST_SUITE_P(
    Intake, CliUnplacedCuts,
    ::testing::Values(
        UnplacedCase{"AllPlaced", {"1", "2"}, false, 0, 3, {}},
        UnplacedCase{"AfterTheChange", {"1", "3", "4"}, false, 0, 2,
                     {std::string(kAfterChange) + "0:03.00, 0:04.00 ;", "ne donnent aucune piste"}},
        UnplacedCase{"AfterTheChangeAndBeyondTheEnd", {"1", "3", "9"}, false, 0, 2,
                     {std::string(kAfterChange) + "0:03.00 ;", std::string(kBeyondEnd) + "0:09.00 ;"}},
        UnplacedCase{"StrictWritesNothing", {"1", "3"}, true, 1, 0,
                     {std::string(kAfterChange) + "0:03.00 ;", "rien n'est écrit (--strict)"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace coupilo::test
