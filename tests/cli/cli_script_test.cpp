// mp3coupilo-cli as a script uses it: strict times, dry runs that match the
// runs, reports a script can read, the join's format check and the usage errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/json_value.h"
#include "support/mp3_builder.h"
#include "support/scratch_dir.h"
#include "support/tool_run.h"

namespace coupilo::test {
namespace {

namespace fs = std::filesystem;

// Runs the command-line program as a separate process and hands back its exit code, stdout and
// stderr apart, which is what lets the tests below check which stream carries what.
ToolRun RunTool(const std::vector<std::string>& args, const fs::path& dir) {
    return RunProgram(COUPILO_CLI_PATH, args, dir);
}

// "@" in an argument or a message stands for the scratch folder.
std::string At(std::string text, const fs::path& dir) {
    // The search resumes after the inserted folder name, so an "@" inside that name is left alone.
    // Searching again from the same place would find it and replace it without end.
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
        text.replace(at, 1, dir.string());
        at += dir.string().size();
    }
    return text;
}
// Takes the list by value and edits that copy, so a const test parameter can be passed and stays
// as written. For each word the inner call picks the string overload.
std::vector<std::string> At(std::vector<std::string> args, const fs::path& dir) {
    for (std::string& arg : args) {
        arg = At(arg, dir);
    }
    return args;
}

// Uses EXPECT because a function that returns a value can't hold an ASSERT. On text that doesn't
// parse, the failure is recorded and a default JsonValue goes back, so the caller carries on to
// its own checks.
JsonValue ParseJson(const std::string& text) {
    const std::optional<JsonValue> value = JsonValue::Parse(text);
    EXPECT_TRUE(value) << "not one JSON value: " << text;
    return value.value_or(JsonValue{});
}

// 100 frames of 128 kbps (417 bytes, 26.12 ms each) after an Info frame, then a
// trailer: 2.61 s of audio from offset 417 to 42117.
constexpr std::uint64_t kInfoBytes = 417;
// The offset just past the last audio frame: 417 + 41700 = 42117. The trailer starts here and
// isn't counted as audio.
constexpr std::uint64_t kAudioEnd = 417 + 100 * 417;
Bytes SmallSource() { return InfoCbrFile(100); }

// Gives every test its own folder with a fresh song.mp3 in it. GoogleTest builds a new fixture
// object per test, so what one test writes can't be seen by the next.
class CliScript : public ::testing::Test {
protected:
    // Runs after the members are initialised, so both the folder and the path exist when the file
    // is written.
    CliScript() { WriteFileBytes(source, SmallSource()); }
    ScratchDir dir;
    // Built from `dir`, so it has to stay declared after it: members are initialised in order of
    // declaration.
    fs::path source = dir / "song.mp3";
};

// A scratch folder for a whole suite whose files take time to make; the
// suite's SetUpTestSuite makes it and fills it.
class SuiteScratch : public ::testing::Test {
protected:
    // Runs after the suite's last test. Setting the pointer back to null leaves it ready for the
    // next suite, whose SetUpTestSuite assigns a folder of its own.
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    // One pointer for every suite derived from this class, not one per suite. That works because
    // GoogleTest runs suites one after another and each ends with the tear-down above before the
    // next is set up.
    static ScratchDir* s_dir;
};
ScratchDir* SuiteScratch::s_dir = nullptr;

// ---------------------------------------------------------------- times

// An hour and five minutes of MPEG-2.5 at 8 kbps and 8000 Hz: 72-byte frames of
// 72 ms, 10 bytes a hundredth; made once for every time in the table.
class CliTimes : public SuiteScratch {
protected:
    static void SetUpTestSuite() {
        s_dir = new ScratchDir;
        HeaderFields fields;
        fields.version = mp3::MpegVersion::Mpeg25;
        fields.bitRateIndex = 1;
        fields.samplingIndex = 2;
        // The division drops the part frame: 3900000 / 72 gives 54166 frames, 3899.95 s. The
        // latest time in the table, 3723.40 s, lies well inside, so each accepted time does cut
        // the file in two.
        WriteFileBytes(*s_dir / "long.mp3", CbrStream(fields, 3900 * 1000 / 72));
    }
};

// A spelling that --at must take, with the time it stands for in hundredths of a second.
struct AcceptedTime {
    const char* text;
    std::int64_t hundredths;
};
// GoogleTest finds this by the argument's type and prints the case with it. The quotes make the
// leading blank and the trailing tab of one case visible.
void PrintTo(const AcceptedTime& c, std::ostream* os) { *os << '"' << c.text << '"'; }

// The fixture base is already a ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class CliAcceptedTime : public CliTimes, public ::testing::WithParamInterface<AcceptedTime> {};

// The second track starts at the time, moved on to the next frame (7.2 hundredths at most).
TEST_P(CliAcceptedTime, CutsWhereTheTextSays) {
    const AcceptedTime& c = GetParam();
    const ToolRun run = RunTool({"split", (*s_dir / "long.mp3").string(), "--at", c.text, "--dry-run",
                                 "--json"},
                                s_dir->Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const JsonValue plan = ParseJson(run.out);
    // Has to be an ASSERT, as the next lines read the second track. One cut inside the audio gives
    // two tracks.
    ASSERT_EQ(plan.Size(), 2u) << run.out;
    // The plan gives seconds; times 100 they compare with the table's hundredths.
    const double start = plan[1]["start_s"].Number() * 100;
    // Half a hundredth below allows for rounding in the report; 7.5 above allows for one frame of
    // 7.2 and a little rounding. For "1:30.5" the cut is at byte 90500, the next frame starts at
    // 90504, and 9050.4 falls between 9049.5 and 9057.5.
    EXPECT_GE(start, static_cast<double>(c.hundredths) - 0.5);
    EXPECT_LT(start, static_cast<double>(c.hundredths) + 7.5);
}

// The fraction is read by place, so ".5" is 50 hundredths and ".05" is 5. A comma serves as well
// as a point, blanks around the time are dropped, and minutes may pass 59 when no hour is given:
// "62:03.40" is 3723.40 s. Seconds may have one digit: "1:5" is 65 s.
INSTANTIATE_TEST_SUITE_P(
    CliTimes, CliAcceptedTime,
    ::testing::Values(AcceptedTime{"90", 9000}, AcceptedTime{"1:30.5", 9050},
                      AcceptedTime{"1:30.05", 9005}, AcceptedTime{"2:30,75", 15075},
                      AcceptedTime{" 4:30\t", 27000}, AcceptedTime{"1:02:03", 372300},
                      AcceptedTime{"62:03.40", 372340}, AcceptedTime{"3723", 372300},
                      AcceptedTime{"1:5", 6500}));

// A text that --at must turn down, and which of the two messages it earns.
struct RefusedTime {
    const char* text;
    // Set for a text of the right form whose value is beyond the greatest time; left false, the
    // message says that the text isn't a time.
    bool tooLate = false;
};
void PrintTo(const RefusedTime& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class CliRefusedTime : public CliScript, public ::testing::WithParamInterface<RefusedTime> {};

// Takes the small source of CliScript, as the text is refused whatever the length of the audio.
TEST_P(CliRefusedTime, IsAUsageErrorBeforeAnythingIsWritten) {
    const RefusedTime& c = GetParam();
    const auto before = FileNames(dir.Path());
    // The first --at is good and inside the audio, so a tool that cut as it read its arguments
    // would leave a file behind. The comparison of the folder before and after would show it.
    const ToolRun run = RunTool({"split", source.string(), "--at", "0:01", "--at", c.text}, dir.Path());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    // The whole of stderr is compared, so the refused text has to be echoed exactly, blanks
    // included, and no other line may come with it.
    const std::string expected =
        std::string("--at : « ") + c.text + " » " +
        (c.tooLate ? "dépasse le temps le plus grand, 5965:13:56.47 ; voir --help .\n"
                   : "n'est pas un temps : écrivez SS, M:SS ou H:MM:SS, avec au besoin une "
                     "fraction .F ou ,F (par exemple 90, 4:30.25, 1:02:03) ; voir --help .\n");
    EXPECT_EQ(run.err, expected);
    EXPECT_EQ(FileNames(dir.Path()), before);
}

// After a colon, seconds stop at 59 and have at most two digits, so "0:90" is refused though "90"
// is a time. A fraction needs digits on both sides, and signs, inner blanks and trailing letters
// are refused. The last two are one hundredth too late: 5965:13:56.47 is 2147483647 hundredths,
// the largest signed 32-bit value, and 357913:56.48 is the same instant as 5965:13:56.48.
INSTANTIATE_TEST_SUITE_P(
    CliTimes, CliRefusedTime,
    ::testing::Values(RefusedTime{"1:02:03:04"}, RefusedTime{"4:30abc"}, RefusedTime{"1:00,2:00"},
                      RefusedTime{"1:60"}, RefusedTime{"0:90"}, RefusedTime{"1:234"},
                      RefusedTime{".5"}, RefusedTime{"1:05."}, RefusedTime{""}, RefusedTime{"-5"},
                      RefusedTime{"+1:00"}, RefusedTime{"1:30 5"}, RefusedTime{"357913:56.48", true},
                      RefusedTime{"5965:13:56.48", true}));

// Sixteen hours and 41 minutes of the same stream (60 MB, written a frame at a
// time): past 999:59.99, the window's latest time, which the command line
// does not keep.
class CliLongTimes : public SuiteScratch {
protected:
    static void SetUpTestSuite() {
        s_dir = new ScratchDir;
        HeaderFields fields;
        fields.version = mp3::MpegVersion::Mpeg25;
        fields.bitRateIndex = 1;
        fields.samplingIndex = 2;
        // Built once and written over and over, so the 60 MB file never has to stand in memory.
        const Bytes frame = Frame(fields);
        std::ofstream out(*s_dir / "long.mp3", std::ios::binary);
        // 60060000 / 72 gives 834166 whole frames, that is 60059.952 s. This is where the end of
        // 1000:59.95 in the test below comes from.
        for (std::size_t n = 0; n < 60060u * 1000u / 72u; ++n) {
            out.write(reinterpret_cast<const char*>(frame.data()), static_cast<std::streamsize>(frame.size()));
        }
        // Pushes the buffered bytes out before the check, so a disk that fills up shows here and
        // not as a strangely short file in the tests.
        ASSERT_TRUE(out.flush());
    }
};

TEST_F(CliLongTimes, CutsPastTheSixteenthHourAndNamesTimesPastTheEnd) {
    // The times are given out of order on purpose: the plan has to come back sorted. Three of the
    // four lie inside the audio, which makes four tracks.
    const ToolRun run = RunTool({"split", (*s_dir / "long.mp3").string(), "--at", "16:40:00", "--at",
                                 "1000:30", "--at", "20:00:00", "--at", "2:00", "--dry-run", "--json"},
                                s_dir->Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const JsonValue plan = ParseJson(run.out);
    ASSERT_EQ(plan.Size(), 4u) << run.out;
    // Track starts in hundredths: 0, then 2:00 = 120 s, 16:40:00 = 60000 s and 1000:30 = 60030 s.
    // The bounds below are those of the accepted times, for the stream has the same 72 ms frames.
    const double expected[] = {0, 12000, 6000000, 6003000};
    for (std::size_t n = 0; n < 4; ++n) {
        const double start = plan[n]["start_s"].Number() * 100;
        EXPECT_GE(start, expected[n] - 0.5) << "track " << n + 1;
        EXPECT_LT(start, expected[n] + 7.5) << "track " << n + 1;
    }
    // 834166 frames of 72 ms last 60059.952 s; the tolerance takes in the rounding to hundredths.
    EXPECT_NEAR(plan[3]["end_s"].Number(), 60059.95, 0.01);
    // The twentieth hour is past the end: named, as any such time, and no track.
    EXPECT_NE(run.err.find("au-delà de la fin de l'audio (1000:59.95) : 1200:00.00 ;"), std::string::npos)
        << run.err;

    // Asked without --dry-run, so that a track written before the refusal would be found in the
    // folder. The exit code is 1 and not 2: the time is well written, and it takes the file to
    // know that it's too late.
    const ToolRun strict = RunTool({"split", (*s_dir / "long.mp3").string(), "--at", "16:40:00", "--at",
                                    "20:00:00", "--strict"},
                                   s_dir->Path());
    EXPECT_EQ(strict.exitCode, 1);
    EXPECT_EQ(FileNames(s_dir->Path()), std::vector<std::string>{"long.mp3"});
}

TEST_F(CliScript, CueSheetTimesFollowTheSameGrammar) {
    // One stray letter after a good time is enough for a refusal, and the sheet must not have been
    // started.
    const ToolRun bad = RunTool({"cue", source.string(), "--at", "1:30.5x", "-o", (dir / "s.cue").string()},
                                dir.Path());
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.err.find("--at : « 1:30.5x »"), std::string::npos) << bad.err;
    EXPECT_FALSE(fs::exists(dir / "s.cue"));

    // The source lasts 2.61 s, yet a time past the hour is expected to go into the sheet: cue
    // isn't held to the end of the audio here.
    const ToolRun good = RunTool({"cue", source.string(), "--at", "1:02:03.5", "-o", (dir / "s.cue").string()},
                                 dir.Path());
    ASSERT_EQ(good.exitCode, 0) << good.err;
    // 1 h 02 min 03.50 s is 62:03 and 37.5 frames of 1/75 s in a sheet, rounded.
    EXPECT_NE(ReadText(dir / "s.cue").find("INDEX 01 62:03:38"), std::string::npos) << ReadText(dir / "s.cue");
}

// ---------------------------------------------------------------- dry run and run

struct PlanCase {
    // Shown through PrintTo when a case fails. The instantiation gives no name generator, so the
    // test names themselves carry numbers.
    const char* name;
    std::vector<std::string> args;   // after "split SOURCE"
    std::vector<std::string> names;  // of the tracks, in order
};
void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

// One set of arguments goes through three calls: the dry run as JSON, the dry run as a table, then
// the real run.
class CliPlan : public CliScript, public ::testing::WithParamInterface<PlanCase> {};

// The dry run writes nothing and lists exactly the tracks the run then writes:
// same names, same sizes, byte ranges that follow one another over the audio.
TEST_P(CliPlan, DryRunListsTheTracksTheRunWrites) {
    const PlanCase& c = GetParam();
    std::vector<std::string> args = {"split", source.string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // Taken before any call. The dry runs must come before the real one, or its files would hide
    // one that a dry run wrote.
    const auto before = FileNames(dir.Path());

    std::vector<std::string> dryArgs = args;
    dryArgs.insert(dryArgs.end(), {"--dry-run", "--json"});
    const ToolRun dry = RunTool(dryArgs, dir.Path());
    ASSERT_EQ(dry.exitCode, 0) << dry.err;
    // Checked at once after the first dry run, while the folder should still hold nothing but the
    // source.
    EXPECT_EQ(FileNames(dir.Path()), before) << "a dry run wrote a file";
    const JsonValue plan = ParseJson(dry.out);
    ASSERT_EQ(plan.kind(), JsonValue::Kind::Array);
    ASSERT_EQ(plan.Size(), c.names.size()) << dry.out;

    std::vector<std::string> tableArgs = args;
    tableArgs.push_back("--dry-run");
    const ToolRun table = RunTool(tableArgs, dir.Path());
    ASSERT_EQ(table.exitCode, 0) << table.err;
    // Counts line ends: one for the heading and one per track, so a case with three names needs
    // four lines.
    EXPECT_EQ(static_cast<std::size_t>(std::count(table.out.begin(), table.out.end(), '\n')),
              c.names.size() + 1)
        << table.out;

    std::vector<std::string> runArgs = args;
    runArgs.push_back("--json");
    const ToolRun run = RunTool(runArgs, dir.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const JsonValue report = ParseJson(run.out);
    EXPECT_EQ(report["outcome"].String(), "completed");
    const JsonValue& files = report["files"];
    // An ASSERT, since the loop below reads files[t] for every name.
    ASSERT_EQ(files.Size(), c.names.size()) << run.out;

    // Carries the end of each track to the next turn of the loop. It starts after the Info frame,
    // which belongs to no track.
    std::uint64_t expectedStart = kInfoBytes;
    for (std::size_t t = 0; t < c.names.size(); ++t) {
        SCOPED_TRACE("track " + std::to_string(t + 1));
        const JsonValue& track = plan[t];
        const fs::path path = dir / c.names[t];
        EXPECT_EQ(track["track"].Number(), static_cast<double>(t + 1));
        EXPECT_EQ(track["path"].String(), path.string());
        EXPECT_EQ(files[t]["path"].String(), path.string());
        ASSERT_TRUE(fs::exists(path));
        EXPECT_EQ(track["size_bytes"].Number(), static_cast<double>(fs::file_size(path)));
        EXPECT_EQ(files[t]["size_bytes"].Number(), static_cast<double>(fs::file_size(path)));
        // Every track ends where the next begins; each file is its range and a tag copy.
        const auto start = static_cast<std::uint64_t>(track["start_offset"].Number());
        const auto end = static_cast<std::uint64_t>(track["end_offset"].Number());
        EXPECT_EQ(start, expectedStart);
        // The 128 bytes are the ID3v1 trailer of the source, copied to the end of each track; the
        // byte range of the plan doesn't count them.
        EXPECT_EQ(end - start + 128, fs::file_size(path));
        expectedStart = end;
        // Times as cut: the offsets in blocks of 160 bytes, to the nearest.
        EXPECT_NEAR(track["start_s"].Number(), static_cast<double>((start - kInfoBytes + 80) / 160) / 100, 1e-9);
        EXPECT_NEAR(track["end_s"].Number(), static_cast<double>((end - kInfoBytes + 80) / 160) / 100, 1e-9);
        // The duration has to be the difference of the two rounded times, not a figure rounded on
        // its own, so that the columns of the plan add up.
        EXPECT_NEAR(track["duration_s"].Number(), track["end_s"].Number() - track["start_s"].Number(), 1e-9);
        EXPECT_NEAR(files[t]["duration_s"].Number(), track["duration_s"].Number(), 1e-9);
    }
    // With the chain of starts checked in the loop, this proves that the tracks cover the audio
    // without gap or overlap right to the trailer.
    EXPECT_EQ(expectedStart, kAudioEnd);
}

// The cut at 5 s lies past the end of 2.61 s and adds no name, so two tracks remain. With --equal,
// 0.8 s goes three times into 2.61 s and leaves a shorter fourth track. The last case also checks
// that a template decides the order of number and name.
INSTANTIATE_TEST_SUITE_P(
    CliScript, CliPlan,
    ::testing::Values(
        PlanCase{"Listed", {"--at", "0:01", "--at", "2"}, {"song - 01.mp3", "song - 02.mp3", "song - 03.mp3"}},
        PlanCase{"CutBeyondTheEnd", {"--at", "1.5", "--at", "5"}, {"song - 01.mp3", "song - 02.mp3"}},
        PlanCase{"Equal", {"--equal", "--at", "0.8"},
                 {"song - 01.mp3", "song - 02.mp3", "song - 03.mp3", "song - 04.mp3"}},
        PlanCase{"Parts", {"--parts", "3"}, {"song - 01.mp3", "song - 02.mp3", "song - 03.mp3"}},
        PlanCase{"Digits", {"--at", "1", "--digits", "4", "--template", "%track%-%file%"},
                 {"0001-song.mp3", "0002-song.mp3"}}));

TEST_F(CliScript, PartsAreOfEqualLength) {
    const ToolRun run = RunTool({"split", source.string(), "--parts", "4", "--dry-run", "--json"}, dir.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const JsonValue plan = ParseJson(run.out);
    ASSERT_EQ(plan.Size(), 4u);
    for (std::size_t t = 0; t < 4; ++t) {
        // 2.61 s in four: 0.65 s each, within one frame.
        EXPECT_NEAR(plan[t]["duration_s"].Number(), 2.61 / 4, 0.027) << t;
    }
}

TEST_F(CliScript, DigitsKeepTrackOrderInNameOrder) {
    const ToolRun run = RunTool({"split", source.string(), "--equal", "--at", "0.1", "--digits", "3",
                                 "--template", "%track%", "--dry-run", "--json"},
                                dir.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const JsonValue plan = ParseJson(run.out);
    // Lengths of 0.1 s give about 26 tracks. The bound is loose because moving cuts to frame
    // boundaries shifts the count, and being an ASSERT it also guards the front() below against an
    // empty list.
    ASSERT_GT(plan.Size(), 20u);
    std::vector<std::string> names;
    for (const JsonValue& track : plan.Items()) {
        names.push_back(fs::path(track["path"].String()).filename().string());
    }
    EXPECT_EQ(names.front(), "001.mp3");
    // Compares the names as text, as a file list sorts them. Padded with zeros, 009 comes before
    // 010; without padding, 10 would come before 9.
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    // Without --digits the names keep the window's two digits.
    const ToolRun plain = RunTool({"split", source.string(), "--equal", "--at", "0.1", "--template",
                                   "%track%", "--dry-run", "--json"},
                                  dir.Path());
    EXPECT_EQ(fs::path(ParseJson(plain.out)[0]["path"].String()).filename(), "01.mp3");
}

TEST_F(CliScript, RunListsEachFileOnStdoutAndTalksOnStderr) {
    // The folder is made first because the tool is expected to fail on a missing one, as the test
    // of -q shows.
    fs::create_directory(dir / "out");
    const ToolRun run = RunTool({"split", source.string(), "--at", "1", "--dir", (dir / "out").string()},
                                dir.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Stdout carries the paths alone, one to a line, so a script can read it as it is; progress
    // and the closing message go to stderr.
    EXPECT_EQ(run.out, (dir / "out" / "song - 01.mp3").string() + "\n" +
                           (dir / "out" / "song - 02.mp3").string() + "\n");
    EXPECT_EQ(run.err, " Etat : Création... [001]\n Etat : Création... [002]\n Etat : Vide\n"
                       "Création des pistes bien réalisées.   \n");

    // Joins the two tracks just written, so this step depends on the split above having gone
    // through.
    const ToolRun join = RunTool({"join", "-o", (dir / "j.mp3").string(), (dir / "out" / "song - 01.mp3").string(),
                                  (dir / "out" / "song - 02.mp3").string()},
                                 dir.Path());
    ASSERT_EQ(join.exitCode, 0) << join.err;
    EXPECT_EQ(join.out, (dir / "j.mp3").string() + "\n");
    EXPECT_EQ(join.err, " Etat : Joindre... [001]\n Etat : Joindre... [002]\n Etat : Vide\n"
                        "Pistes ont été correctement jointes .\n");
}

TEST_F(CliScript, QuietPrintsNothingButErrors) {
    // The cut at 9 s is past the end and would bring a warning without -q. Here stderr must stay
    // empty while the tracks are still written.
    const ToolRun run = RunTool({"split", source.string(), "--at", "1", "--at", "9", "-q"}, dir.Path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(fs::exists(dir / "song - 02.mp3"));
    const ToolRun join = RunTool({"join", "--quiet", "-o", (dir / "j.mp3").string(), source.string(),
                                  source.string()},
                                 dir.Path());
    EXPECT_EQ(join.exitCode, 0);
    EXPECT_EQ(join.out + join.err, "");

    // The folder "no" was never made, so the run fails once it tries to write. Even with -q the
    // error has to come through, with the file it concerns.
    const ToolRun failed = RunTool({"split", source.string(), "--at", "1", "-q", "--dir", (dir / "no").string()},
                                   dir.Path());
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err, "Il y a eu une erreur pendant la création des pistes.   réessayez à nouveau   \n"
                          "Fichier : " + (dir / "no" / "song - 01.mp3").string() +
                          WithSystemReasons(" (<no folder>)\n"));
}

// The cuts appear sorted by time, though the command below gives 9.5, 5 and 2.61 in that order.
// The cut at 1 s is inside the audio and isn't named.
const char kBeyond[] =
    "split : avertissement : points de coupe à ou au-delà de la fin de l'audio (0:02.61) : 0:02.61, "
    "0:05.00, 0:09.50 ; ils ne donnent aucune piste .\n";

TEST_F(CliScript, CutsBeyondTheEndAreNamedAndStrictRefusesThem) {
    // Without --strict a cut past the end is a warning: the exit code stays 0. At 160 bytes a
    // hundredth, 2.61 s is byte 41760, 60 bytes past the audio, though the rounded length reads
    // 2.61 too.
    const ToolRun run = RunTool({"split", source.string(), "--at", "1", "--at", "9.5", "--at", "5", "--at",
                                 "2.61", "--dry-run"},
                                dir.Path());
    EXPECT_EQ(run.exitCode, 0);
    // The audio is 41700 bytes, 260.6 blocks of 160: a cut at 2.61 s lies beyond it.
    EXPECT_EQ(run.err, kBeyond);

    const auto before = FileNames(dir.Path());
    // The good cut at 1 s doesn't save the run: with --strict one cut past the end stops all of
    // it, before the first track. The message then ends with the source file in place of the
    // warning's closing words.
    const ToolRun strict =
        RunTool({"split", source.string(), "--at", "1", "--at", "5", "--at", "9.5", "--strict"}, dir.Path());
    EXPECT_EQ(strict.exitCode, 1);
    EXPECT_EQ(strict.out, "");
    EXPECT_EQ(strict.err,
              "split : points de coupe à ou au-delà de la fin de l'audio (0:02.61) : 0:05.00, 0:09.50 ; "
              "rien n'est écrit (--strict) .\nFichier : " + source.string() + "\n");
    EXPECT_EQ(FileNames(dir.Path()), before);

    // When all cuts lie inside the audio, --strict changes nothing and adds no word.
    const ToolRun fine = RunTool({"split", source.string(), "--at", "1", "--strict", "--dry-run"}, dir.Path());
    EXPECT_EQ(fine.exitCode, 0);
    EXPECT_EQ(fine.err, "");
}

TEST_F(CliScript, JoinDryRunListsEachInputWithItsFormatAndBytes) {
    // A file with something to skip at both ends: 10 bytes of ID3v2 header and 40 of content in
    // front, an ID3v1 tag behind. The audio thus starts at 50 and measures 10 frames of 417 bytes,
    // 4170.
    Bytes tagged = Id3v2Tag(Filler(40));
    Append(tagged, CbrStream(HeaderFields{}, 10));
    Append(tagged, Id3v1TagBytes());
    WriteFileBytes(dir / "a.mp3", tagged);
    const ToolRun run = RunTool({"join", "-o", (dir / "j.mp3").string(), (dir / "a.mp3").string(),
                                 source.string(), "--dry-run", "--json"},
                                dir.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_FALSE(fs::exists(dir / "j.mp3"));
    const JsonValue plan = ParseJson(run.out);
    ASSERT_EQ(plan.Size(), 2u);
    EXPECT_EQ(plan[0]["path"].String(), (dir / "a.mp3").string());
    EXPECT_EQ(plan[0]["format"].String(), "MPEG-1 Layer III, 44100 Hz, stéréo");
    EXPECT_EQ(plan[0]["start_offset"].Number(), 50);
    EXPECT_EQ(plan[0]["bytes"].Number(), 4170);
    // The second input has an Info frame, and the join is to leave it out: its bytes start at 417,
    // not 0.
    EXPECT_EQ(plan[1]["start_offset"].Number(), static_cast<double>(kInfoBytes));
    EXPECT_EQ(plan[1]["bytes"].Number(), static_cast<double>(kAudioEnd - kInfoBytes));
    EXPECT_NEAR(plan[1]["duration_s"].Number(), 2.61, 1e-9);

    const ToolRun table = RunTool({"join", "-o", (dir / "j.mp3").string(), (dir / "a.mp3").string(),
                                   source.string(), "--dry-run"},
                                  dir.Path());
    // The whole table is compared, spaces included, so a change in the width of a column has to be
    // made here as well. Ten frames of 26.12 ms read 0:00.26.
    EXPECT_EQ(table.out, "morceau  format                                durée  octets  fichier\n"
                         "      1  MPEG-1 Layer III, 44100 Hz, stéréo  0:00.26    4170  " +
                             (dir / "a.mp3").string() +
                             "\n"
                             "      2  MPEG-1 Layer III, 44100 Hz, stéréo  0:02.61   41700  " +
                             source.string() + "\n");
    EXPECT_FALSE(fs::exists(dir / "j.mp3"));
}

// ---------------------------------------------------------------- probe

struct EncodedFile {
    const char* name;
    std::vector<std::string> ffmpegArgs;  // empty: made by lame
    LameRequest lame;
    // From here on, what the probe has to report for the file that the fields above describe.
    const char* version;
    int sampleRateHz;
    int channels;
    // Zero where the rate varies from frame to frame; the test then leaves the reported rate
    // unchecked.
    int kbps;
    const char* infoKind;        // "Info", "Xing", or null for none
    // Compared with the start of the encoder's name alone, so the version that follows it may
    // change. Not looked at when infoKind is null.
    const char* encoderPrefix;
    bool id3v1;
    bool id3v2;
    bool accepted;
};
void PrintTo(const EncodedFile& c, std::ostream* os) { *os << c.name; }

// Fills a request from the values that differ between cases. The name is left out: each user of
// the request sets the file name before making the file.
LameRequest Lame(double seconds, int kbps, int rateHz, bool mono, std::string options) {
    LameRequest request;
    request.seconds = seconds;
    request.bitRateKbps = kbps;
    request.sampleRateHz = rateHz;
    request.mono = mono;
    request.lameOptions = std::move(options);
    return request;
}

// Stands apart from CliScript, as every case makes its own file and has no use for song.mp3.
class CliProbe : public ::testing::TestWithParam<EncodedFile> {};

TEST_P(CliProbe, JsonHoldsEveryFactOfTheFile) {
    const EncodedFile& c = GetParam();
    ScratchDir dir;
    fs::path file = dir / "probed.mp3";
    if (c.ffmpegArgs.empty()) {
        // A copy, because the parameter is const and the request still needs its file name.
        LameRequest request = c.lame;
        request.name = "probed.mp3";
        ASSERT_TRUE(MakeLameMp3(dir.Path(), request));
    } else {
        std::vector<std::string> args = {"-v", "error", "-y"};
        args.insert(args.end(), c.ffmpegArgs.begin(), c.ffmpegArgs.end());
        // ffmpeg reads options as belonging to the file that follows them, so the output has to
        // come last, after the codec options of the case.
        args.push_back(file.string());
        ASSERT_EQ(RunProgram("ffmpeg", args, dir.Path()).exitCode, 0);
    }

    const ToolRun run = RunTool({"probe", file.string(), "--json"}, dir.Path());
    EXPECT_EQ(run.exitCode, c.accepted ? 0 : 1) << run.err;
    const JsonValue probe = ParseJson(run.out);
    // Compares the list of keys whole, so a key that is added, dropped or moved fails the test.
    // Scripts may count on all keys being there: what a file lacks is null and not left out.
    EXPECT_EQ(probe.Keys(),
              (std::vector<std::string>{"path", "size_bytes", "mpeg_version", "layer", "sample_rate_hz",
                                        "channels", "channel_mode", "bit_rate_kbps", "bitrate_index",
                                        "first_frame_offset", "audio_start_offset", "audio_end_offset",
                                        "frames", "duration_s", "info_frame", "id3v1", "id3v2_bytes",
                                        "accepted", "refusal", "outcome"}));
    const auto size = fs::file_size(file);
    EXPECT_EQ(probe["path"].String(), file.string());
    EXPECT_EQ(probe["size_bytes"].Number(), static_cast<double>(size));
    EXPECT_EQ(probe["mpeg_version"].String(), c.version);
    EXPECT_EQ(probe["layer"].Number(), 3);
    EXPECT_EQ(probe["sample_rate_hz"].Number(), c.sampleRateHz);
    EXPECT_EQ(probe["channels"].Number(), c.channels);
    // Compares two truths, so it checks both ways: mono for one channel, and another word for two.
    EXPECT_EQ(probe["channel_mode"].String() == "mono", c.channels == 1);
    if (c.kbps != 0) {
        EXPECT_EQ(probe["bit_rate_kbps"].Number(), c.kbps);
    }
    EXPECT_EQ(probe["first_frame_offset"].Number() > 0, c.id3v2);
    // The ID3v2 tag is what stands before the first frame, so its length and that frame's offset
    // agree; without a tag both are 0.
    EXPECT_EQ(probe["id3v2_bytes"].Number(), probe["first_frame_offset"].Number());
    // An ID3v1 tag takes the last 128 bytes of a file and isn't audio; without one the audio runs
    // to the end.
    EXPECT_EQ(probe["audio_end_offset"].Number(), static_cast<double>(size - (c.id3v1 ? 128 : 0)));
    EXPECT_GT(probe["frames"].Number(), 0);
    // The duration within one frame of ffprobe's.
    const double frameSeconds = (c.sampleRateHz >= 32000 ? 1152.0 : 576.0) / c.sampleRateHz;
    EXPECT_NEAR(probe["duration_s"].Number(), ProbeSeconds(file, dir.Path()), frameSeconds + 0.005);
    if (c.infoKind == nullptr) {
        EXPECT_TRUE(probe["info_frame"].IsNull());
        // With no header frame to skip, the audio starts at the first frame; in the other branch
        // it has to start later.
        EXPECT_EQ(probe["audio_start_offset"].Number(), probe["first_frame_offset"].Number());
    } else {
        const JsonValue& info = probe["info_frame"];
        EXPECT_EQ(info["kind"].String(), c.infoKind);
        EXPECT_EQ(info.Keys(), (std::vector<std::string>{"kind", "frames", "bytes", "encoder"}));
        // rfind from position 0 can match only at the very start, which makes this a test for a
        // prefix.
        EXPECT_EQ(info["encoder"].String().rfind(c.encoderPrefix, 0), 0u) << info["encoder"].String();
        // The header frame counts the audio frames that the walk finds after it.
        EXPECT_NEAR(info["frames"].Number(), probe["frames"].Number(), 1);
        EXPECT_GT(probe["audio_start_offset"].Number(), probe["first_frame_offset"].Number());
    }
    if (c.id3v1) {
        const JsonValue& tag = probe["id3v1"];
        // The values expected here are those that kTags gives to lame, so the two have to change
        // together.
        EXPECT_EQ(tag.Keys(), (std::vector<std::string>{"title", "artist", "album", "year", "comment", "track"}));
        EXPECT_EQ(tag["title"].String(), "Titre");
        EXPECT_EQ(tag["artist"].String(), "Artiste");
        EXPECT_EQ(tag["year"].String(), "2024");
        EXPECT_EQ(tag["track"].Number(), 5);
    } else {
        EXPECT_TRUE(probe["id3v1"].IsNull());
    }
    EXPECT_EQ(probe["accepted"].Bool(), c.accepted);
    // A refusal is given exactly when the file isn't accepted, so a script may test either key.
    EXPECT_EQ(probe["refusal"].IsNull(), c.accepted);

    // The plain report says the same in aligned French lines.
    const ToolRun plain = RunTool({"probe", file.string()}, dir.Path());
    // Both forms of the report must agree on the exit code too, not on the text alone.
    EXPECT_EQ(plain.exitCode, run.exitCode);
    EXPECT_NE(plain.out.find("Fréquence        : " + std::to_string(c.sampleRateHz) + " Hz\n"), std::string::npos)
        << plain.out;
    EXPECT_NE(plain.out.find("Découpable       : " + std::string(c.accepted ? "oui" : "non")), std::string::npos)
        << plain.out;
}

// --id3v1-only keeps lame from adding an ID3v2 tag, so the first frame of these files stays at
// offset 0, as their cases expect.
const char kTags[] = "--id3v1-only --tt Titre --ta Artiste --tl Album --ty 2024 --tn 5";

// Encoders write "Info" in the header frame at a constant rate and "Xing" at a variable one.
// ffmpeg's sine source is mono, hence one channel unless -ac 2 asks for two. It also writes an
// ID3v2 tag unless -id3v2_version 0 turns it off, and the last case goes without both tag and
// header frame.
INSTANTIATE_TEST_SUITE_P(
    CliProbe, CliProbe,
    ::testing::Values(
        EncodedFile{"LameCbrWithId3v1", {}, Lame(3, 128, 44100, false, kTags), "1", 44100, 2, 128,
                    "Info", "LAME", true, false, true},
        EncodedFile{"LameMpeg2MonoWithId3v2", {}, Lame(2.5, 64, 22050, true, "--id3v2-only --tt T"), "2",
                    22050, 1, 64, "Info", "LAME", false, true, true},
        EncodedFile{"LameVbr", {}, Lame(3, 128, 48000, false, std::string("-V 2 ") + kTags), "1", 48000, 2, 0,
                    "Xing", "LAME", true, false, true},
        EncodedFile{"FfmpegCbr",
                    {"-f", "lavfi", "-i", "sine=f=440:d=2:r=48000", "-c:a", "libmp3lame", "-b:a", "192k"},
                    {}, "1", 48000, 1, 192, "Info", "Lavc", false, true, true},
        EncodedFile{"FfmpegWithoutHeaderFrame",
                    {"-f", "lavfi", "-i", "sine=f=440:d=2:r=32000", "-ac", "2", "-c:a", "libmp3lame", "-b:a",
                     "96k", "-write_xing", "0", "-id3v2_version", "0"},
                    {}, "1", 32000, 2, 96, nullptr, "", false, false, true}));

TEST_F(CliScript, ProbeErrorsAreJsonToo) {
    // An MPEG frame header begins with the byte 0xFF; 3000 times the letter "a" holds none, so the
    // file opens well but has no frame to find.
    WriteFileBytes(dir / "text.mp3", Bytes(3000, 'a'));
    const struct {
        std::string file;
        int exitCode;
        std::string error;
    } cases[] = {
        {"none.mp3", 1, "Le fichier ne peut pas être ouvert : @/none.mp3 (<no file>) ."},
        {"text.mp3", 1, "Le fichier choisi n'a pas la bonne taille, et corrompu ou ne peut être ouvert illico ."},
    };
    for (const auto& c : cases) {
        // The path is put together with "/" as in the expected messages, because the tool echoes
        // it as it was given.
        const ToolRun run = RunTool({"probe", At("@/" + c.file, dir.Path()), "--json"}, dir.Path());
        EXPECT_EQ(run.exitCode, c.exitCode);
        const JsonValue error = ParseJson(run.out);
        // A failure has its own, shorter set of keys. Both reports share "outcome", so a script
        // can read that one first.
        EXPECT_EQ(error.Keys(), (std::vector<std::string>{"outcome", "message", "file", "error"}));
        EXPECT_EQ(error["outcome"].String(), "refused");
        EXPECT_EQ(error["message"].String(), WithSystemReasons(At(c.error, dir.Path())));
        // "error" repeats "message" word for word, so a reader of either key gets the same text.
        EXPECT_EQ(error["error"].String(), error["message"].String());
        EXPECT_EQ(error["file"].String(), At("@/" + c.file, dir.Path()));
    }
}

// Checks the sizes and durations of the report against the disk and ffprobe, on a file from a real
// encoder; the tests above use frames built by hand.
TEST(CliRealFiles, RunReportMeasuresTheFilesItWrote) {
    ScratchDir dir;
    LameRequest request;
    request.name = "concert.mp3";
    request.seconds = 6;
    ASSERT_TRUE(MakeLameMp3(dir.Path(), request));
    const ToolRun run = RunTool({"split", (dir / "concert.mp3").string(), "--at", "2.5", "--at", "0:04",
                                 "--json"},
                                dir.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const JsonValue report = ParseJson(run.out);
    ASSERT_EQ(report["files"].Size(), 3u);
    for (const JsonValue& file : report["files"].Items()) {
        const fs::path path = file["path"].String();
        SCOPED_TRACE(path.string());
        EXPECT_EQ(file["size_bytes"].Number(), static_cast<double>(fs::file_size(path)));
        // The tolerance is a little over one frame of 1152 samples at 44100 Hz, 26.12 ms.
        EXPECT_NEAR(file["duration_s"].Number(), ProbeSeconds(path, dir.Path()), 0.027);
        // Matching figures don't prove that a track plays; this has each file decoded as well.
        ExpectDecodesCleanly(path, dir.Path());
    }

    // Takes the first and third tracks, which didn't follow each other in the source, so the seam
    // isn't one that was whole before.
    const ToolRun join = RunTool({"join", "-o", (dir / "all.mp3").string(), report["files"][0]["path"].String(),
                                  report["files"][2]["path"].String(), "--json"},
                                 dir.Path());
    ASSERT_EQ(join.exitCode, 0) << join.err;
    const JsonValue joined = ParseJson(join.out);
    // A join reports one file, the destination, and not its inputs.
    ASSERT_EQ(joined["files"].Size(), 1u);
    EXPECT_EQ(joined["files"][0]["path"].String(), (dir / "all.mp3").string());
    EXPECT_EQ(joined["files"][0]["size_bytes"].Number(), static_cast<double>(fs::file_size(dir / "all.mp3")));
    EXPECT_NEAR(joined["files"][0]["duration_s"].Number(), ProbeSeconds(dir / "all.mp3", dir.Path()), 0.027);
}

// ---------------------------------------------------------------- the join's check

class CliJoinCheck : public SuiteScratch {
protected:
    static void SetUpTestSuite() {
        s_dir = new ScratchDir;
        const fs::path& d = s_dir->Path();
        // An ASSERT returns from the function it stands in, here the lambda, so the lambda has to
        // return void. A failure is recorded and the next file is still tried.
        auto lame = [&](const char* name, int kbps, int rateHz, bool mono) {
            LameRequest request = Lame(1, kbps, rateHz, mono, "");
            request.name = name;
            ASSERT_TRUE(MakeLameMp3(d, request));
        };
        // a.mp3 sets the format that the others are held against. b.mp3 differs in bit rate alone,
        // which is no other format; the next three differ in channels, in MPEG version with its
        // sampling rate, and in sampling rate alone.
        lame("a.mp3", 128, 44100, false);
        lame("b.mp3", 192, 44100, false);
        lame("mono.mp3", 128, 44100, true);
        lame("mpeg2.mp3", 64, 22050, false);
        lame("rate48.mp3", 128, 48000, false);
        // From here on, files with no Layer III frame: plain samples, Ogg Vorbis, and MPEG audio
        // of Layer II, the closest to an MP3 of the three.
        WriteSineWav(d / "tone.wav", 1, 44100, 2);
        const auto ffmpeg = [&](const std::string& codec, const char* name) {
            ASSERT_EQ(RunProgram("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=d=1", "-c:a", codec,
                                            (d / name).string()},
                                 d)
                          .exitCode,
                      0);
        };
        ffmpeg("libvorbis", "tone.ogg");
        ffmpeg("mp2", "layer2.mp2");
    }
};

// A list of inputs and the message that the join has to give for it.
struct JoinCase {
    const char* name;
    std::vector<std::string> inputs;
    std::string err;  // "@" for the folder; empty: the join goes through
    bool mixed = false;  // a refusal that --mixed lifts
};
void PrintTo(const JoinCase& c, std::ostream* os) { *os << c.name; }

class CliJoinRefusal : public CliJoinCheck, public ::testing::WithParamInterface<JoinCase> {};

// The format of a.mp3 in the tool's words. The refusals quote it because the first input sets what
// the others must match.
const char kStereo[] = "MPEG-1 Layer III, 44100 Hz, stéréo";
// Follows the message of a refusal on a line of its own, and only for a difference of format. An
// input without MP3 frames gets no such advice, since --mixed wouldn't help it.
const char kMixedHint[] = "\nRien n'a été écrit.  Ajoutez --mixed pour joindre quand même des formats différents .";

// --force only replaces a destination; --mixed alone joins formats that differ,
// and the report says so; an input with no Layer III frame is never joined.
TEST_P(CliJoinRefusal, RefusesBeforeWritingUnlessMixedIsAsked) {
    const JoinCase& c = GetParam();
    const fs::path& d = s_dir->Path();
    // Named after the case, so that cases sharing the suite's folder don't meet on one
    // destination.
    const fs::path destination = d / (std::string(c.name) + ".joined.mp3");
    std::vector<std::string> args = {"join", "-o", destination.string()};
    for (const std::string& input : c.inputs) {
        args.push_back(At("@/" + input, d));  // as the messages name them
    }
    const ToolRun run = RunTool(args, d);
    if (c.err.empty()) {
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(fs::exists(destination));
        // The folder serves the whole suite, so a joined file is taken away again once its case is
        // done.
        fs::remove(destination);
        return;
    }
    const std::string err = At(c.err, d) + (c.mixed ? kMixedHint : "") + "\n";
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, err);
    EXPECT_FALSE(fs::exists(destination));

    // The same refusal word for word is wanted with --force, and again no destination.
    std::vector<std::string> forcedArgs = args;
    forcedArgs.push_back("--force");
    const ToolRun forced = RunTool(forcedArgs, d);
    EXPECT_EQ(forced.exitCode, 1);
    EXPECT_EQ(forced.err, err);
    EXPECT_FALSE(fs::exists(destination));

    // Added to the plain arguments and not to the forced ones, so what follows is the effect of
    // --mixed alone.
    args.insert(args.end(), {"--mixed", "--json"});
    const ToolRun mixed = RunTool(args, d);
    const JsonValue report = ParseJson(mixed.out);
    // An input without a Layer III frame stays refused under --mixed, and the report's message is
    // the bare one without the hint.
    if (!c.mixed) {
        EXPECT_EQ(mixed.exitCode, 1);
        EXPECT_EQ(report["outcome"].String(), "refused");
        EXPECT_EQ(report["message"].String(), At(c.err, d));
        EXPECT_FALSE(fs::exists(destination));
        return;
    }
    EXPECT_EQ(mixed.exitCode, 0) << mixed.err;
    EXPECT_EQ(report["outcome"].String(), "completed");
    EXPECT_TRUE(report["mixed_formats"].Bool());
    // Looks at the start of stderr: the warning must come first, while the progress lines after it
    // aren't compared.
    EXPECT_EQ(mixed.err.rfind("join : avertissement : le fichier joint mêle des formats (--mixed) : " + At(c.err, d) +
                                  "\n",
                              0),
              0u)
        << mixed.err;
    EXPECT_TRUE(fs::exists(destination));
    fs::remove(destination);
}

// The messages give the format of the input at fault first and that of the first input after it.
// In MonoAmongStereo the second input differs in bit rate alone and is passed over, so the third
// is named. FirstIsNoMp3 shows that the first input is checked like the others and not simply
// taken as the model.
INSTANTIATE_TEST_SUITE_P(
    CliJoinCheck, CliJoinRefusal,
    ::testing::Values(
        JoinCase{"SameFormatOtherRate", {"a.mp3", "b.mp3", "a.mp3"}, ""},
        JoinCase{"Wav", {"a.mp3", "tone.wav"},
                 "Le morceau ne contient aucune trame MP3 (MPEG Layer III) : @/tone.wav ."},
        JoinCase{"Ogg", {"a.mp3", "b.mp3", "tone.ogg"},
                 "Le morceau ne contient aucune trame MP3 (MPEG Layer III) : @/tone.ogg ."},
        JoinCase{"LayerII", {"a.mp3", "layer2.mp2"},
                 "Le morceau ne contient aucune trame MP3 (MPEG Layer III) : @/layer2.mp2 ."},
        JoinCase{"FirstIsNoMp3", {"tone.wav", "a.mp3"},
                 "Le morceau ne contient aucune trame MP3 (MPEG Layer III) : @/tone.wav ."},
        JoinCase{"Mpeg1ThenMpeg2", {"a.mp3", "mpeg2.mp3"},
                 "Le morceau @/mpeg2.mp3 n'a pas le format du premier, @/a.mp3 : MPEG-2 Layer III, 22050 Hz, "
                 "stéréo au lieu de " + std::string(kStereo) + " .", true},
        JoinCase{"MonoAmongStereo", {"a.mp3", "b.mp3", "mono.mp3"},
                 "Le morceau @/mono.mp3 n'a pas le format du premier, @/a.mp3 : MPEG-1 Layer III, 44100 Hz, "
                 "mono au lieu de " + std::string(kStereo) + " .", true},
        JoinCase{"OtherSamplingRate", {"a.mp3", "rate48.mp3"},
                 "Le morceau @/rate48.mp3 n'a pas le format du premier, @/a.mp3 : MPEG-1 Layer III, 48000 Hz, "
                 "stéréo au lieu de " + std::string(kStereo) + " .", true}));

// Ten inputs, the seventh at fault: the text line and the JSON report name it,
// and the report gives its number.
TEST_F(CliJoinCheck, TheRefusalNamesTheInputAtFault) {
    const fs::path& d = s_dir->Path();
    // One case for each kind of fault: no MP3 frame, another format, and a file that isn't there.
    const struct {
        const char* seventh;
        std::string err;  // "@" for the folder
    } cases[] = {
        {"tone.wav", "Le morceau ne contient aucune trame MP3 (MPEG Layer III) : @/tone.wav ."},
        {"rate48.mp3", "Le morceau @/rate48.mp3 n'a pas le format du premier, @/a.mp3 : MPEG-1 Layer III, "
                       "48000 Hz, stéréo au lieu de " + std::string(kStereo) + " ."},
        {"none.mp3", "Le morceau ne peut pas être lu : @/none.mp3 ."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seventh);
        // Named as a script names them, "/" and all, as the messages echo them.
        std::vector<std::string> args = {"join", "-o", At("@/ten.mp3", d)};
        // Counts from 1, as the report numbers its inputs; the fault at i = 7 must come back as
        // "input": 7.
        for (int i = 1; i <= 10; ++i) {
            args.push_back(At(std::string("@/") + (i == 7 ? c.seventh : "a.mp3"), d));
        }
        const ToolRun text = RunTool(args, d);
        EXPECT_EQ(text.exitCode, 1);
        // Keeps the first line alone, because a difference of format is followed by the line about
        // --mixed. The JSON message is cut the same way below.
        EXPECT_EQ(text.err.substr(0, text.err.find('\n')), At(c.err, d));

        // -q doesn't silence a report that was asked for: the JSON still has to arrive on stdout.
        args.insert(args.end(), {"--json", "-q"});
        const ToolRun json = RunTool(args, d);
        EXPECT_EQ(json.exitCode, 1);
        const JsonValue report = ParseJson(json.out);
        EXPECT_EQ(report["outcome"].String(), "refused");
        EXPECT_EQ(report["file"].String(), At(std::string("@/") + c.seventh, d));
        EXPECT_EQ(report["input"].Number(), 7);
        EXPECT_EQ(report["message"].String().substr(0, report["message"].String().find('\n')), At(c.err, d));
        EXPECT_FALSE(fs::exists(d / "ten.mp3"));
    }
}

// The destination and every input are checked before the formats.
TEST_F(CliJoinCheck, ChecksInTheirOrder) {
    const fs::path& d = s_dir->Path();
    // Here tone.wav is at fault too and stands first, so the message shows which check comes
    // first. A destination that is also an input would be overwritten while it's still needed.
    const ToolRun same = RunTool({"join", "-o", (d / "a.mp3").string(), (d / "tone.wav").string(),
                                  (d / "a.mp3").string()},
                                 d);
    EXPECT_EQ(same.exitCode, 1);
    EXPECT_NE(same.err.find("Le fichier de destination est aussi un des morceaux à joindre : " +
                            (d / "a.mp3").string()),
              std::string::npos)
        << same.err;
    // The missing file is second and the WAV first, yet the missing one has to be named: all
    // inputs are opened before any format is judged.
    const ToolRun missing = RunTool({"join", "-o", (d / "j.mp3").string(), (d / "tone.wav").string(),
                                     (d / "none.mp3").string()},
                                    d);
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find((d / "none.mp3").string()), std::string::npos) << missing.err;
    EXPECT_EQ(missing.err.find("tone.wav"), std::string::npos) << missing.err;
    EXPECT_FALSE(fs::exists(d / "j.mp3"));
}

// ---------------------------------------------------------------- usage

struct UsageCase {
    const char* name;
    std::vector<std::string> args;  // "@" for the folder
    std::string err;
};
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class CliUsage : public CliScript, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(CliUsage, ExitsWith2NamingTheWordAtFault) {
    const UsageCase& c = GetParam();
    const auto before = FileNames(dir.Path());
    // Both arguments and messages hold "@", so the folder is put into each; a refused path can
    // then be compared as it is echoed.
    const ToolRun run = RunTool(At(c.args, dir.Path()), dir.Path());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    // The message is the whole of stderr: a single line, with no help text printed after it.
    EXPECT_EQ(run.err, At(c.err, dir.Path()) + "\n");
    EXPECT_EQ(FileNames(dir.Path()), before);
}

// The end shared by the usage messages. "split" gives " ; voir mp3coupilo-cli split --help ."; an
// empty name leaves the command out and points to the general help.
std::string SeeHelp(const std::string& command) {
    return " ; voir mp3coupilo-cli" + (command.empty() ? "" : " " + command) + " --help .";
}

// The first two cases fail before a command is known, so they point to the general help; the rest
// point to the help of their command. A zero length is refused with --equal, as it could never get
// through the file. --strict belongs to split, so to join it's an unknown option, even with all
// its other arguments in order.
INSTANTIATE_TEST_SUITE_P(
    CliScript, CliUsage,
    ::testing::Values(
        UsageCase{"NoCommand", {}, "mp3coupilo-cli : il faut une commande : probe, split, join ou cue" + SeeHelp("")},
        UsageCase{"UnknownCommand", {"scier", "@/song.mp3"},
                  "mp3coupilo-cli : « scier » n'est pas une commande : probe, split, join ou cue" + SeeHelp("")},
        UsageCase{"SplitWithoutSource", {"split"}, "split : il faut SOURCE" + SeeHelp("split")},
        UsageCase{"SplitWithoutCutPoint", {"split", "@/song.mp3"},
                  "split : il faut au moins un point de coupe : --at, --parts, --cue, --at-silences ou --trim" + SeeHelp("split")},
        UsageCase{"SplitEqualWithoutLength", {"split", "@/song.mp3", "--equal", "--at", "0"},
                  "split : --equal demande un --at non nul, la longueur des pistes" + SeeHelp("split")},
        UsageCase{"SplitAtWithoutValue", {"split", "@/song.mp3", "--at"}, "split : --at attend une valeur" + SeeHelp("split")},
        UsageCase{"SplitUnknownOption", {"split", "@/song.mp3", "--at", "1", "--bogus"},
                  "split : option inconnue « --bogus »" + SeeHelp("split")},
        UsageCase{"SplitTwoSources", {"split", "@/song.mp3", "@/song.mp3", "--at", "1"},
                  "split : argument en trop « @/song.mp3 »" + SeeHelp("split")},
        UsageCase{"PartsZero", {"split", "@/song.mp3", "--parts", "0"},
                  "split : --parts : « 0 » n'est pas un nombre entier de 1 à 9999" + SeeHelp("split")},
        UsageCase{"PartsNotANumber", {"split", "@/song.mp3", "--parts", "trois"},
                  "split : --parts : « trois » n'est pas un nombre entier de 1 à 9999" + SeeHelp("split")},
        UsageCase{"PartsWithAt", {"split", "@/song.mp3", "--parts", "2", "--at", "1"},
                  "split : --at et --parts ne vont pas ensemble" + SeeHelp("split")},
        UsageCase{"PartsWithEqual", {"split", "@/song.mp3", "--equal", "--parts", "2"},
                  "split : --equal et --parts ne vont pas ensemble" + SeeHelp("split")},
        UsageCase{"DigitsOutOfRange", {"split", "@/song.mp3", "--at", "1", "--digits", "10"},
                  "split : --digits : « 10 » n'est pas un nombre entier de 1 à 9" + SeeHelp("split")},
        UsageCase{"JoinWithoutDestination", {"join", "@/song.mp3", "@/song.mp3"},
                  "join : il faut -o DESTINATION et au moins deux fichiers" + SeeHelp("join")},
        UsageCase{"JoinOneInput", {"join", "-o", "@/j.mp3", "@/song.mp3"},
                  "join : il faut -o DESTINATION et au moins deux fichiers" + SeeHelp("join")},
        UsageCase{"JoinStrict", {"join", "-o", "@/j.mp3", "@/song.mp3", "@/song.mp3", "--strict"},
                  "join : option inconnue « --strict »" + SeeHelp("join")},
        UsageCase{"ProbeTwoFiles", {"probe", "@/song.mp3", "@/song.mp3"},
                  "probe : argument en trop « @/song.mp3 »" + SeeHelp("probe")},
        UsageCase{"CueWithoutOutput", {"cue", "@/song.mp3", "--at", "1"}, "cue : il faut --output" + SeeHelp("cue")}));

TEST_F(CliScript, HelpShowsTheTimeFormsAndExamples) {
    const ToolRun split = RunTool({"split", "--help"}, dir.Path());
    EXPECT_EQ(split.exitCode, 0);
    // The last word holds a line break and two blanks, so it's found only if an example stands on
    // an indented line right under the heading.
    for (const char* word : {"SS, M:SS ou H:MM:SS", "1:02:03", "--dry-run", "--json", "--quiet", "--strict",
                             "--parts", "--digits", "Exemples :\n  mp3coupilo-cli split "}) {
        EXPECT_NE(split.out.find(word), std::string::npos) << word;
    }
    const ToolRun join = RunTool({"join", "--help"}, dir.Path());
    for (const char* word : {"-o,--output DESTINATION OBLIGATOIRE", "--force", "--dry-run",
                             "Exemples :\n  mp3coupilo-cli join "}) {
        EXPECT_NE(join.out.find(word), std::string::npos) << word << "\n" << join.out;
    }
    const ToolRun probe = RunTool({"probe", "--help"}, dir.Path());
    EXPECT_NE(probe.out.find("Exemples :\n  mp3coupilo-cli probe "), std::string::npos);
}

// A build without libmpg123 or TagLib marks what it lacks in --help; a full
// build marks nothing.
TEST_F(CliScript, HelpMarksWhatThisBuildLacks) {
    constexpr char kAbsent[] = "(absent de cette version)";
    // The text of --help from `word` to the next option or command, with the
    // description on its own line when the name is long.
    const auto entry = [](const std::string& help, const std::string& word) {
        // The line break and exactly two blanks tie the search to the place where names stand, so
        // a mention of the word inside a description doesn't count.
        const std::size_t at = help.find("\n  " + word);
        EXPECT_NE(at, std::string::npos) << word << "\n" << help;
        if (at == std::string::npos) {
            return std::string();
        }
        std::size_t end = at;
        // Steps from line to line while the text after the two blanks begins with a third, which
        // marks a description carried on. The loop stops at the next name or at the end of the
        // text, and so needs no body.
        while ((end = help.find("\n  ", end + 1)) != std::string::npos && help[end + 3] == ' ') {
        }
        return help.substr(at, end == std::string::npos ? std::string::npos : end - at);
    };
    const ToolRun top = RunTool({"--help"}, dir.Path());
    const ToolRun split = RunTool({"split", "--help"}, dir.Path());
    const ToolRun silences = RunTool({"silences", "--help"}, dir.Path());
    const struct {
        // A reference, so each help text is fetched once and shared by its cases; the three
        // results above outlive the table.
        const ToolRun& help;
        const char* word;
        // Taken from the build's own settings, so the same test holds with or without the decoder
        // and TagLib. Cases that are plainly true need neither library.
        bool built;
    } cases[] = {
        {top, "silences", COUPILO_HAS_DECODER != 0},  {top, "levels", COUPILO_HAS_DECODER != 0},
        {top, "split", true},                         {split, "--at-silences", COUPILO_HAS_DECODER != 0},
        {split, "--adjust", COUPILO_HAS_DECODER != 0}, {split, "--threshold", COUPILO_HAS_DECODER != 0},
        {split, "--trim", COUPILO_HAS_DECODER != 0},   {split, "--tag", COUPILO_HAS_TAGLIB != 0},
        {split, "--gapless", true},                    {silences, "--cut-at", COUPILO_HAS_DECODER != 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.help.exitCode, 0);
        // Compares "mark not found" with "built", which checks both ways: a missing feature must
        // carry the mark and a present one must not.
        EXPECT_EQ(entry(c.help.out, c.word).find(kAbsent) == std::string::npos, c.built) << c.word;
    }
}

// The manual page and the completion know every option that --help shows.
TEST_F(CliScript, ManualPageAndCompletionNameEveryOption) {
    std::string manual = ReadText(fs::path(COUPILO_CLI_SOURCES) / "mp3coupilo-cli.1");
    // Manual pages write a literal hyphen as a backslash and a hyphen. Undoing that turns
    // "\-\-json" into "--json", the spelling in the help. The replacement holds no backslash, so
    // searching on from the same place comes to an end.
    for (std::size_t at = manual.find("\\-"); at != std::string::npos; at = manual.find("\\-", at)) {
        manual.replace(at, 2, "-");
    }
    const std::string completion = ReadText(fs::path(COUPILO_CLI_SOURCES) / "mp3coupilo-cli.bash-completion");
    for (const char* command : {"probe", "split", "join", "cue", "silences", "levels"}) {
        const ToolRun help = RunTool({command, "--help"}, dir.Path());
        ASSERT_EQ(help.exitCode, 0);
        std::size_t options = 0;
        // Finds the lines of the help that open with two blanks and a long option, which leaves
        // mentions inside descriptions aside.
        for (std::size_t at = help.out.find("\n  --"); at != std::string::npos; at = help.out.find("\n  --", at + 1)) {
            // Skips the line break and the two blanks, then reads up to a blank, comma, equals
            // sign or line end: from "\n  --parts N" it takes "--parts".
            const std::size_t end = help.out.find_first_of(" ,=\n", at + 3);
            const std::string option = help.out.substr(at + 3, end - at - 3);
            ++options;
            EXPECT_NE(manual.find(option), std::string::npos) << command << " " << option;
            EXPECT_NE(completion.find(option), std::string::npos) << command << " " << option;
        }
        // If the layout of the help changed, the search above would find nothing and the loop
        // would pass without a check; this makes that fail.
        EXPECT_GT(options, 0u) << command;
    }
}

}  // namespace
}  // namespace coupilo::test
