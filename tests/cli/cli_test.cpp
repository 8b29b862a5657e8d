// mp3coupilo-cli run as a user's script runs it.
#ifndef _WIN32
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/path_text.h"
#include "support/mp3_builder.h"
#include "support/posix_only.h"
#include "support/scratch_dir.h"
#include "support/json_value.h"
#include "support/silence_fixture.h"
#include "support/tool_run.h"

#ifndef _WIN32
// Starts the tool as a child process and compares its exit code, both output streams and the files
// it leaves with exact expected values. Synthetic MP3 streams built in memory give byte-exact
// checks, while recordings encoded by LAME are measured with outside programs within small
// tolerances. CliTest gives each test its own folder holding song.mp3; CliSilences adds a set of
// encoded recordings shared by a whole suite, which its tests read while writing elsewhere. Most
// tests go through RunTool and get a ToolRun back, but the two interrupt tests start the process
// themselves because they must send a signal while it runs. Table-driven suites hold their cases
// in small structs whose placeholders are replaced by real folders just before the run.
extern char** environ;
#endif

namespace coupilo::test {
namespace {

namespace fs = std::filesystem;

// The path of the tool comes in as a macro from the build, so the tests run that binary and not
// one found through PATH. Arguments go as a list, so names with blanks need no quoting.
ToolRun RunTool(const std::vector<std::string>& args, const fs::path& dir) {
    return RunProgram(COUPILO_CLI_PATH, args, dir);
}

// The doubled and trailing blanks are part of the tool's text. Comparisons are exact, so tidying
// them here breaks the tests that use these constants.
const char kCreationError[] = "Il y a eu une erreur pendant la création des pistes.   réessayez à nouveau   \n";
const char kSplitDone[] = "Création des pistes bien réalisées.   \n";
// A std::string, unlike its neighbours, because the interrupt tests append it to a plain literal,
// and two character arrays cannot be added with +. The neighbours are wrapped in std::string where
// they are joined to other text.
const std::string kJoinStopped = "La jonction des pistes a été annulée : rien n'a été écrit .\n";
const char kJoined[] = "Pistes ont été correctement jointes .\n";
const char kJoinFields[] =
    "join : il faut -o DESTINATION et au moins deux fichiers ; voir mp3coupilo-cli join --help .\n";

// 100 frames of 128 kbps (2.6 s) after an Info frame, then a trailer.
Bytes SmallSource() { return InfoCbrFile(100); }

// Base of the tests that need one valid MP3 on disk. googletest builds a fresh object per test, so
// a test may add or damage files in dir without touching another test.
class CliTest : public ::testing::Test {
protected:
    // The members are initialised before this body runs, so source already names a path inside an
    // existing folder when the file is written.
    CliTest() { WriteFileBytes(source, SmallSource()); }
    // Must stay declared before source, whose initialiser reads it; members are initialised in
    // declaration order.
    ScratchDir dir;
    // Tests that compare the whole folder listing must count this file in: song.mp3 is there
    // before they begin.
    fs::path source = dir / "song.mp3";
};

// ---------------------------------------------------------------- exit codes

struct ExitCase {
    // Printed when a case fails. No name generator is given to the suite, so the test's own name
    // carries the case's index.
    const char* name;
    // One "@" per argument is replaced, the first one found.
    std::vector<std::string> args;  // "@" stands for the scratch folder
    // The tables use three values: 0 for a run that did its work, 1 for a source, file or name
    // that is refused or fails, and 2 for a command line that is wrong in itself.
    int exitCode;
    // One "@" is replaced here too, the first, and the folder put in its place is escaped when the
    // text begins with a brace.
    std::string out;  // exact
    // Here every "@" is replaced, since a message can name the same file twice, as
    // "JoinDestinationCannotBeCreated" does. Text in angle brackets, such as "<no file>", goes
    // through WithSystemReasons first.
    std::string err;  // exact, or a part of it when `errContains`
    // With this set and err empty, as in "NoCommand", the search for an empty string succeeds on
    // whatever stderr holds, so that case checks the exit code and the empty stdout.
    bool errContains = false;
};
// googletest finds this by argument-dependent lookup; without it a failing case would be shown as
// a dump of the struct's raw bytes. It has to stay in the same namespace as ExitCase.
void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.name; }

// CliTest is a plain fixture, so the parameter comes in through WithParamInterface instead of
// TestWithParam. Two tables feed this suite, one for the general commands and one for cue sheets.
class CliExit : public CliTest, public ::testing::WithParamInterface<ExitCase> {};

// Builds all the sample files for each case, whichever of them the case names, then fills in the
// placeholders, runs the tool and compares. A new case can use any of these files without more
// set-up.
TEST_P(CliExit, AnswersWithItsExitCodeAndMessage) {
    const ExitCase& c = GetParam();
    // 3000 bytes of the letter a hold no 0xFF byte, so no frame header can be found in them.
    WriteFileBytes(dir / "text.mp3", Bytes(3000, 'a'));
    // An Info-style first frame marked "Xing", then five audio frames. At 417 bytes a frame the
    // file is 6 * 417 = 2502 bytes with audio from 417 on, the figures that "ProbeVbr" expects.
    Bytes xing = InfoFrame(HeaderFields{}, "Xing");
    Append(xing, CbrStream(HeaderFields{}, 5));
    WriteFileBytes(dir / "vbr.mp3", xing);
    HeaderFields layer2;
    // The other header fields keep their defaults. The same bit rate index that means 128 kbps in
    // Layer III means 160 kbps in Layer II, hence 522 bytes a frame instead of 417.
    layer2.layer = 2;
    // Three Layer II frames of 522 bytes (160 kbps), a fourth header, filler: 2004 bytes.
    Bytes two;
    // A header of 4 bytes and 518 of filler make one 522-byte frame, so the next header lies just
    // where the first one's length says it does. The frames are therefore consistent, and the
    // refusal is about the layer, not about broken data.
    for (int n = 0; n < 3; ++n) {
        Append(two, HeaderBytes(layer2));
        Append(two, Filler(518));
    }
    Append(two, HeaderBytes(layer2));
    // 3 * 522 + 4 + 434 = 2004 bytes, the size that "ProbeLayer2" expects.
    Append(two, Filler(434));
    WriteFileBytes(dir / "layer2.mp3", two);
    // Four free-format frames of 300 bytes, then filler: 2004 bytes.
    HeaderFields free;
    // Index 0 means free format in an MPEG audio header: the bit rate is not given, and the frame
    // length has to be found from the distance between headers.
    free.bitRateIndex = 0;
    Bytes freeFormat;
    // Four headers 300 bytes apart give that distance several times over: 4 header bytes and 296
    // of filler per frame.
    for (int n = 0; n < 4; ++n) {
        Append(freeFormat, HeaderBytes(free));
        Append(freeFormat, Filler(296));
    }
    // 4 * 300 + 804 = 2004 bytes. The filler lies after the last frame, and
    // "ProbeFreeFormatIsNotSplittable" expects the audio to be reported up to the end of the file,
    // filler included.
    Append(freeFormat, Filler(804));
    WriteFileBytes(dir / "free.mp3", freeFormat);
    // Taken after the last sample file is written and before the tool runs, so a difference later
    // can come from the run alone. A sample file added below this line would look like one the
    // tool made.
    const auto before = FileNames(dir.Path());

    std::vector<std::string> args;
    // Copied by value, because the placeholder is replaced in place and the table's own strings
    // must stay as they are.
    for (std::string arg : c.args) {
        if (const std::size_t at = arg.find('@'); at != std::string::npos) {
            arg.replace(at, 1, dir.Path().string());
        }
        args.push_back(arg);
    }
    // The reasons are put in before the folder, so an "@" or a bracket in the folder's name is
    // never taken for part of the table's text at this step.
    std::string err = WithSystemReasons(c.err);
    // The search resumes behind the text just inserted. Without that step a scratch folder with an
    // "@" in its own name would be replaced again and again without end.
    for (std::size_t at = err.find('@'); at != std::string::npos; at = err.find('@', at)) {
        err.replace(at, 1, dir.Path().string());
        at += dir.Path().string().size();
    }
    std::string out = c.out;
    if (const std::size_t at = out.find('@'); at != std::string::npos) {
        // Inside JSON text a backslash (Windows' separator) is written twice.
        std::string folder = dir.Path().string();
        // Runs only for JSON output, told by its leading brace. For "C:\a" the backslash at index
        // 2 gets a second one before it, i++ moves to the old one at 3, and the loop's own step
        // goes on to "a", so no backslash is doubled twice. Reading out[0] is valid because an "@"
        // was found in out.
        for (std::size_t i = 0; out[0] == '{' && i < folder.size(); ++i) {
            if (folder[i] == '\\') {
                folder.insert(i++, 1, '\\');
            }
        }
        out.replace(at, 1, folder);
    }
    const ToolRun run = RunTool(args, dir.Path());

    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.out, out);
    if (c.errContains) {
        // The whole of stderr is printed on failure, since a failed substring search would
        // otherwise show nothing of what the tool said.
        EXPECT_NE(run.err.find(err), std::string::npos) << run.err;
    } else {
        EXPECT_EQ(run.err, err);
    }
    // Checked for the failing cases alone. The names are compared, not the contents of the files.
    if (c.exitCode != 0) {
        EXPECT_EQ(FileNames(dir.Path()), before) << "a refused or failed run made a file";
    }
}

// The song's figures follow from its build: one Info frame of 417 bytes, 100 audio frames ending
// at 417 + 41700 = 42117, and a 128-byte trailer that makes 42245. Its length is 100 * 1152 /
// 44100 = 2.61 s. A refused probe still prints its report on stdout with exit code 1; as text the
// reason is repeated on stderr, as JSON it stands in "refusal" and stderr stays empty. A file that
// cannot be opened or has no frame gives no report.
INSTANTIATE_TEST_SUITE_P(
    Cli, CliExit,
    ::testing::Values(
        ExitCase{"ProbeAccepted", {"probe", "@/song.mp3"}, 0,
                 "Fichier          : @/song.mp3\n"
                 "Taille           : 42245 octets\n"
                 "Version MPEG     : 1\n"
                 "Couche           : III\n"
                 "Fréquence        : 44100 Hz\n"
                 "Canaux           : 2 (stéréo)\n"
                 "Débit            : 128 kbps (indice 9)\n"
                 "Première trame   : 0\n"
                 "Début de l'audio : 417\n"
                 "Fin de l'audio   : 42117\n"
                 "Trames           : 100\n"
                 "Durée            : 2.61 s (0:02.61)\n"
                 "Trame d'en-tête  : Info, 0 trames, 0 octets\n"
                 "ID3v1            : « Title », « Artist », « Album », 2024\n"
                 "ID3v2            : 0 octets\n"
                 "Découpable       : oui\n",
                 ""},
        ExitCase{"ProbeJson", {"probe", "@/song.mp3", "--json"}, 0,
                 "{\"path\":\"@/song.mp3\",\"size_bytes\":42245,\"mpeg_version\":\"1\",\"layer\":3,"
                 "\"sample_rate_hz\":44100,\"channels\":2,\"channel_mode\":\"stereo\",\"bit_rate_kbps\":128,"
                 "\"bitrate_index\":9,\"first_frame_offset\":0,\"audio_start_offset\":417,"
                 "\"audio_end_offset\":42117,\"frames\":100,\"duration_s\":2.61,\"info_frame\":{\"kind\":"
                 "\"Info\",\"frames\":0,\"bytes\":0,\"encoder\":null},\"id3v1\":{\"title\":\"Title\","
                 "\"artist\":\"Artist\",\"album\":\"Album\",\"year\":\"2024\",\"comment\":\"\","
                 "\"track\":null},\"id3v2_bytes\":0,\"accepted\":true,\"refusal\":null,\"outcome\":\"completed\"}\n",
                 ""},
        ExitCase{"ProbeCannotOpen", {"probe", "@/none.mp3"}, 1, "",
                 "Le fichier ne peut pas être ouvert : @/none.mp3 (<no file>) .\n"},
        ExitCase{"ProbeNoFrame", {"probe", "@/text.mp3"}, 1, "",
                 "Le fichier choisi n'a pas la bonne taille, et corrompu ou ne peut être ouvert "
                 "illico .\nFichier : @/text.mp3\n"},
        // A "Xing" header: the window refuses it, the tool's split takes it.
        ExitCase{"ProbeVbr", {"probe", "@/vbr.mp3"}, 0,
                 "Fichier          : @/vbr.mp3\n"
                 "Taille           : 2502 octets\n"
                 "Version MPEG     : 1\n"
                 "Couche           : III\n"
                 "Fréquence        : 44100 Hz\n"
                 "Canaux           : 2 (stéréo)\n"
                 "Débit            : 128 kbps (indice 9)\n"
                 "Première trame   : 0\n"
                 "Début de l'audio : 417\n"
                 "Fin de l'audio   : 2502\n"
                 "Trames           : 5\n"
                 "Durée            : 0.13 s (0:00.13)\n"
                 "Trame d'en-tête  : Xing, 0 trames, 0 octets\n"
                 "ID3v1            : aucune\n"
                 "ID3v2            : 0 octets\n"
                 "Découpable       : oui\n",
                 ""},
        ExitCase{"ProbeLayer2", {"probe", "@/layer2.mp3"}, 1,
                 "Fichier         : @/layer2.mp3\n"
                 "Taille          : 2004 octets\n"
                 "Format          : inconnu (aucune trame Layer III)\n"
                 "Trame d'en-tête : aucune\n"
                 "ID3v1           : aucune\n"
                 "ID3v2           : 0 octets\n"
                 "Découpable      : non : Le MP3 sélectionné pour découpage ne peut l'être parce qu'il "
                 "n'est pas un au bon format   .\n",
                 "Le MP3 sélectionné pour découpage ne peut l'être parce qu'il n'est pas un au bon "
                 "format   .\nFichier : @/layer2.mp3\n"},
        // A free-format stream: the analysis takes it, the split refuses it, and
        // probe says what the split does.
        ExitCase{"ProbeFreeFormatIsNotSplittable", {"probe", "@/free.mp3", "--json"}, 1,
                 "{\"path\":\"@/free.mp3\",\"size_bytes\":2004,\"mpeg_version\":\"1\",\"layer\":3,"
                 "\"sample_rate_hz\":44100,\"channels\":2,\"channel_mode\":\"stereo\",\"bit_rate_kbps\":0,"
                 "\"bitrate_index\":0,\"first_frame_offset\":0,\"audio_start_offset\":0,"
                 "\"audio_end_offset\":2004,\"frames\":0,\"duration_s\":0.00,\"info_frame\":null,"
                 "\"id3v1\":null,\"id3v2_bytes\":0,\"accepted\":false,"
                 "\"refusal\":\"Ce fichier est à débit libre : il ne peut pas être découpé.\","
                 "\"outcome\":\"refused\"}\n",
                 ""},
        ExitCase{"SplitTimeThatDoesNotParse", {"split", "@/song.mp3", "--at", "0:01", "--at", "1:75"},
                 2, "", "« 1:75 »", true},
        // Without a cut point the window asks for durations; for the tool it is a usage error.
        ExitCase{"SplitWithoutTimes", {"split", "@/song.mp3"}, 2, "",
                 "split : il faut au moins un point de coupe : --at, --parts, --cue, --at-silences ou --trim ; voir "
                 "mp3coupilo-cli split --help .\n"},
        ExitCase{"SplitEqualWithoutTimes", {"split", "@/song.mp3", "--equal"}, 2, "",
                 "il faut au moins un point de coupe", true},
        ExitCase{"SplitForbiddenTemplate", {"split", "@/song.mp3", "--at", "0:01", "--template", "a:b"},
                 1, "", "The destination name you gave contained invalid characters.  Utilisez un "
                        "autre nom.  \n"},
        ExitCase{"SplitFreeFormat", {"split", "@/free.mp3", "--at", "0:01"}, 1, "",
                 "Ce fichier est à débit libre : il ne peut pas être découpé.\nFichier : @/free.mp3\n"},
        ExitCase{"SplitRefusedSource", {"split", "@/layer2.mp3", "--at", "0:01"}, 1, "",
                 "n'est pas un au bon format", true},
        ExitCase{"SplitFolderThatDoesNotExist", {"split", "@/song.mp3", "--at", "0:01", "--dir", "@/no"},
                 1, "", kCreationError, true},
        ExitCase{"SplitUnknownOption", {"split", "@/song.mp3", "--bogus"}, 2, "", "--bogus", true},
        ExitCase{"JoinOneInput", {"join", "-o", "@/j.mp3", "@/song.mp3"}, 2, "", kJoinFields},
        ExitCase{"JoinNoDestination", {"join", "@/song.mp3", "@/song.mp3"}, 2, "", kJoinFields},
        ExitCase{"JoinDestinationCannotBeCreated",
                 {"join", "-o", "@/no/j.mp3", "@/song.mp3", "@/song.mp3"}, 1, "",
                 "Le fichier de destination ne peut pas être créé : @/no/j.mp3 .\n"
                 "Fichier : @/no/j.mp3 (<no folder>)\n"},
        ExitCase{"JoinDestinationIsAnInput", {"join", "-o", "@/song.mp3", "@/text.mp3", "@/song.mp3"},
                 1, "", "Le fichier de destination est aussi un des morceaux à joindre : @/song.mp3",
                 true},
        ExitCase{"NoCommand", {}, 2, "", "", true},
        ExitCase{"Version", {"--version"}, 0, "mp3coupilo-cli " COUPILO_VERSION "\n", ""}));

// Looks for words and not for the whole text, so the help can be reworded freely. "130" is the
// exit code of an interrupted run, and "%file% - %track%" is the pattern the split help must
// mention.
TEST_F(CliTest, HelpNamesEveryCommand) {
    const ToolRun run = RunTool({"--help"}, dir.Path());
    EXPECT_EQ(run.exitCode, 0);
    for (const char* word : {"probe", "split", "join", "--version", "130"}) {
        EXPECT_NE(run.out.find(word), std::string::npos) << word;
    }
    const ToolRun split = RunTool({"split", "--help"}, dir.Path());
    for (const char* word : {"--at", "--equal", "--template", "--dir", "%file% - %track%"}) {
        EXPECT_NE(split.out.find(word), std::string::npos) << word;
    }
}

// ---------------------------------------------------------------- what it makes

// The tracks' bytes without their tag copies, in order, are the source's audio:
// everything after the Info frame and before the trailer.
TEST_F(CliTest, SplitMakesTracksThatTogetherAreTheSourceAudio) {
    // The tracks get a folder of their own, so its listing contains them and nothing else.
    fs::create_directory(dir / "out");
    // The times are given out of order and one of them twice, on purpose. Sorted and without the
    // duplicate they are 0.50, 1 and 2 s, and three cuts make four tracks.
    const ToolRun run = RunTool({"split", source.string(), "--at", "0:01", "--at", "0:00.50",
                                 "--at", "0:01", "--at", "0:02", "--dir", (dir / "out").string(),
                                 "--template", "%track% of %file%"},
                                dir.Path());

    // Stops here on failure, because the later steps read the track files and would only add
    // misleading errors.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The expected stdout: one full path per line, in play order, with a newline after the last
    // one as well.
    std::string written;
    for (const char* name : {"01 of song.mp3", "02 of song.mp3", "03 of song.mp3", "04 of song.mp3"}) {
        written += (dir / "out" / name).string() + "\n";
    }
    EXPECT_EQ(run.out, written);
    // Plain status lines on a stderr that is no terminal.
    EXPECT_EQ(run.err,
              " Etat : Création... [001]\n Etat : Création... [002]\n Etat : Création... [003]\n"
              " Etat : Création... [004]\n Etat : Vide\n" +
                  std::string(kSplitDone));
    // The exact listing also shows that no fifth track, from the repeated 0:01, and no leftover
    // temporary file is in the folder.
    EXPECT_EQ(FileNames(dir / "out"), (std::vector<std::string>{"01 of song.mp3", "02 of song.mp3",
                                                                "03 of song.mp3", "04 of song.mp3"}));
    const Bytes whole = SmallSource();
    const Bytes tag = Id3v1TagBytes();
    Bytes audio;
    // FileNames gives a sorted list, and the two-digit number leads these names, so the pieces are
    // appended in play order. With another order the comparison at the end would fail even for
    // correct tracks.
    for (const std::string& name : FileNames(dir / "out")) {
        Bytes track = ReadFileBytes(dir / "out" / name);
        // Keeps the two uses of end() - 128 within the track's bytes; an ID3v1 tag is 128 bytes
        // long.
        ASSERT_GE(track.size(), tag.size());
        EXPECT_TRUE(std::equal(tag.begin(), tag.end(), track.end() - 128)) << name;
        // 0xFF is the first byte of a frame's sync word, so a cut in the middle of a frame is
        // noticed here.
        EXPECT_EQ(track[0], 0xFF) << name << " does not begin with a frame header";
        audio.insert(audio.end(), track.begin(), track.end() - 128);
    }
    const std::size_t infoBytes = InfoFrame(HeaderFields{}).size();
    // Drops the 417-byte Info frame and the 128-byte trailer, leaving 42245 - 417 - 128 = 41700
    // bytes. Equality shows that no frame is lost, repeated or changed at a cut.
    EXPECT_EQ(audio, Bytes(whole.begin() + static_cast<std::ptrdiff_t>(infoBytes), whole.end() - 128));
}

// No --dir is given, so the tracks land in the source's folder, and no --template, so they get the
// usual "song - 01" names.
TEST_F(CliTest, SplitEqualSegmentsGoBesideTheSource) {
    const ToolRun run = RunTool({"split", source.string(), "--equal", "--at", "0:01"}, dir.Path());
    // With --equal the one time is a track length and not a cut point: as a cut, 0:01 would give
    // two tracks, not three.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // 2.6 s of audio in tracks of 1 s: three tracks.
    EXPECT_EQ(FileNames(dir.Path()), (std::vector<std::string>{"song - 01.mp3", "song - 02.mp3",
                                                               "song - 03.mp3", "song.mp3"}));
    // The first two tracks are full segments of the same size; the third holds the remaining 0.6 s
    // and is left out of the comparison.
    EXPECT_EQ(fs::file_size(dir / "song - 01.mp3"), fs::file_size(dir / "song - 02.mp3"));
}

// The command line's names: %file% loses only its extension, and %track% is as
// wide as the count of tracks, so that a sorted listing is the play order.
struct CliNameCase {
    // May contain blanks and dashes, because it is printed by PrintTo and never becomes part of a
    // test's name, where googletest would not accept them.
    const char* label;
    const char* source;
    std::vector<std::string> args;
    // A sample, not the full list: with 120 tracks the first, one from the middle and the last are
    // enough to show the width of the number.
    std::vector<std::string> someNames;  // among those written
    std::size_t count;
    // False for a number width that is too small for the track count, where a sorted listing and
    // the play order differ.
    bool sortsInPlayOrder;
};
void PrintTo(const CliNameCase& c, std::ostream* os) { *os << c.label; }

// CliTest's song.mp3 is present as well but stays unused, since each case writes a source under
// the name it is about.
class CliNames : public CliTest, public ::testing::WithParamInterface<CliNameCase> {};

TEST_P(CliNames, NamesTheTracksSoThatTheySortInPlayOrder) {
    const CliNameCase& c = GetParam();
    fs::create_directory(dir / "out");
    const fs::path named = dir / c.source;
    // 200 frames are 5.2 s, so even with 120 parts a track has about 1.7 frames on average.
    WriteFileBytes(named, InfoCbrFile(200));
    std::vector<std::string> args = {"split", named.string(), "--dir", (dir / "out").string()};
    // Appended last, so a case can add any option after the fixed source and folder.
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolRun run = RunTool(args, dir.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> names = FileNames(dir / "out");
    // Checked before the names, so that a wrong number of tracks is reported as such.
    ASSERT_EQ(names.size(), c.count);
    for (const std::string& name : c.someNames) {
        // Searched by name and not by position, because the position depends on the sorting that
        // this very test examines.
        EXPECT_TRUE(std::find(names.begin(), names.end(), name) != names.end()) << name;
    }
    // stdout lists the tracks in play order; FileNames sorts them.
    std::string sorted;
    for (const std::string& name : names) {
        sorted += (dir / "out" / name).string() + "\n";
    }
    // Compares a comparison: the case with --digits 2 must come out unequal, so it would fail if
    // the tool quietly widened a number the user had asked for.
    EXPECT_EQ(run.out == sorted, c.sortsInPlayOrder) << run.out;
}

// One cut at 1 s gives two tracks. Without --digits the width follows the count: 99 tracks take
// two digits, 120 take three. An explicit --digits 4 pads to 0001, while --digits 2 is a minimum,
// so the last track is still written as 120.
INSTANTIATE_TEST_SUITE_P(
    Cli, CliNames,
    ::testing::Values(
        CliNameCase{"dots in the name", "Mr. Brightside.mp3", {"--at", "1"},
                    {"Mr. Brightside - 01.mp3", "Mr. Brightside - 02.mp3"}, 2, true},
        CliNameCase{"two extensions", "Concert.live.mp3", {"--at", "1"}, {"Concert.live - 01.mp3"}, 2, true},
        CliNameCase{"99 tracks", "a.mp3", {"--parts", "99"}, {"a - 01.mp3", "a - 99.mp3"}, 99, true},
        CliNameCase{"120 tracks", "a.mp3", {"--parts", "120"}, {"a - 001.mp3", "a - 099.mp3", "a - 120.mp3"},
                    120, true},
        CliNameCase{"--digits 4", "a.mp3", {"--parts", "120", "--digits", "4"}, {"a - 0001.mp3", "a - 0120.mp3"},
                    120, true},
        // Asked for, two digits at least: 100 sorts before 11 again.
        CliNameCase{"--digits 2", "a.mp3", {"--parts", "120", "--digits", "2"}, {"a - 01.mp3", "a - 120.mp3"},
                    120, false}));

// The first input has a tag at each end and the second has none, so both the removal and the
// untouched copy are covered.
TEST_F(CliTest, JoinConcatenatesTheInputsWithoutTheirTags) {
    const Bytes first = CbrStream(HeaderFields{}, 10);
    // An ID3v2 tag stands before the audio and an ID3v1 tag after it; the join has to find the 10
    // frames between them.
    Bytes tagged = Id3v2Tag(Filler(40));
    Append(tagged, first);
    Append(tagged, Id3v1TagBytes());
    WriteFileBytes(dir / "a.mp3", tagged);
    const Bytes second = CbrStream(HeaderFields{}, 7);
    WriteFileBytes(dir / "b.mp3", second);

    const ToolRun run = RunTool({"join", "-o", (dir / "ab.mp3").string(), (dir / "a.mp3").string(),
                                 (dir / "b.mp3").string()},
                                dir.Path());

    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, (dir / "ab.mp3").string() + "\n");
    // One numbered status line per input, then the idle state and the closing message.
    EXPECT_EQ(run.err, " Etat : Joindre... [001]\n Etat : Joindre... [002]\n Etat : Vide\n" +
                           std::string(kJoined));
    // 10 and 7 frames of 417 bytes, 7089 bytes in all, with no header frame in front and nothing
    // between the inputs.
    Bytes expected = first;
    Append(expected, second);
    EXPECT_EQ(ReadFileBytes(dir / "ab.mp3"), expected);
}

// Every input is opened before the destination is made: a missing one, or a
// folder, refuses the join with nothing written.
TEST_F(CliTest, JoinInputThatCannotBeOpenedIsRefusedNamingIt) {
    WriteFileBytes(dir / "a.mp3", CbrStream(HeaderFields{}, 3));
    fs::create_directory(dir / "folder.mp3");
    // Both are reported with the same message; what differs is the system's reason in brackets,
    // which WithSystemReasons supplies for the platform.
    const std::pair<const char*, const char*> bads[] = {{"gone.mp3", "<no file>"},
                                                         {"folder.mp3", "<a folder>"}};
    for (const auto& [bad, reason] : bads) {
        // The bad input stands between two good ones, so a join that worked through its inputs one
        // by one would already have written the first before meeting it.
        const ToolRun run = RunTool({"join", "-o", (dir / "ab.mp3").string(), (dir / "a.mp3").string(),
                                     (dir / bad).string(), (dir / "a.mp3").string()},
                                    dir.Path());
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "Le morceau ne peut pas être lu : " + (dir / bad).string() + " .\n" +
                               "Fichier : " + (dir / bad).string() + " (" + WithSystemReasons(reason) + ")\n");
        // Within the loop, because both rounds use the same destination: a file left by the first
        // would otherwise go unnoticed until the second.
        EXPECT_FALSE(fs::exists(dir / "ab.mp3"));
    }
}

#ifndef _WIN32  // POSIX-only: SIGINT, and the tool's signal mask read in /proc
// True once the process has a handler for SIGINT (its SigCgt mask in /proc).
bool CatchesInterrupt(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) == 0) {
            // The mask is hexadecimal, and signal n has bit n - 1. SIGINT is 2, so the bit is 1 <<
            // 1: a mask ending in 4002 has it, one ending in 4000 does not. substr(7) drops
            // "SigCgt:", and stoull skips the tab after it.
            return (std::stoull(line.substr(7), nullptr, 16) & (1ull << (SIGINT - 1))) != 0;
        }
    }
    return false;
}

// Ctrl-C during a join: the run stops at its next stop test, before the first
// input or before the second, and the tool ends with 130 and says so; as
// stopped, the join leaves no destination. The tool's stderr is a pipe the test
// has filled, so the run cannot get past its first status line (and so past
// the first input) before the test reads.
TEST_F(CliTest, InterruptStopsTheRunBetweenTwoInputsWith130) {
    const Bytes first = CbrStream(HeaderFields{}, 5);
    WriteFileBytes(dir / "a.mp3", first);
    WriteFileBytes(dir / "b.mp3", CbrStream(HeaderFields{}, 5));
    WriteFileBytes(dir / "c.mp3", CbrStream(HeaderFields{}, 5));

    int errPipe[2];
    ASSERT_EQ(::pipe(errPipe), 0);
    // Without this the filling loop would itself block on the write that no longer fits.
    ASSERT_EQ(::fcntl(errPipe[1], F_SETFL, O_NONBLOCK), 0);
    // The number of filler bytes that the tool's own output follows in the pipe; needed later to
    // cut them off again.
    std::size_t filled = 0;
    // Large pieces fill the pipe quickly, then single bytes take any room smaller than a piece. A
    // write that does not go through in full ends the loop for its size.
    for (const std::size_t chunk : {std::size_t{4096}, std::size_t{1}}) {
        const std::string bytes(chunk, 'x');
        while (::write(errPipe[1], bytes.data(), chunk) == static_cast<ssize_t>(chunk)) {
            filled += chunk;
        }
    }
    // Back to blocking before the tool starts. The flag belongs to the open pipe and not to the
    // descriptor, so the tool would inherit it and get an error on a full pipe instead of waiting.
    ASSERT_EQ(::fcntl(errPipe[1], F_SETFL, 0), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    // The read end belongs to the test alone. A copy in the tool would keep the pipe readable even
    // after the test had closed its own end.
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);
    // The join's normal output is not looked at here, so it is discarded and cannot mix with the
    // test program's.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const std::string program = COUPILO_CLI_PATH;
    // The first entry is the program's own name, as argv[0] has to be when a process is started
    // directly.
    std::vector<std::string> args = {program, "join", "-o", (dir / "abc.mp3").string(),
                                     (dir / "a.mp3").string(), (dir / "b.mp3").string(),
                                     (dir / "c.mp3").string()};
    std::vector<char*> argv;
    // argv holds pointers into the strings of args, so args must not grow, shrink or go away
    // between here and the spawn.
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    // The list handed to a new process ends with a null pointer.
    argv.push_back(nullptr);
    pid_t pid = 0;
    // Returns an error number directly, 0 for success, and does not use errno.
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(errPipe[1]);

    // The handler is in place before the run says anything.
    int status = 0;
    // Before its handler is installed, SIGINT would kill the tool outright, and it could neither
    // report nor end with 130.
    while (!CatchesInterrupt(pid)) {
        // waitpid with WNOHANG gives 0 while the tool is still running. If the tool ends early the
        // assertion stops the test, where the loop would otherwise wait forever for a handler.
        ASSERT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "the tool ended before its run";
        std::this_thread::yield();
    }
    ASSERT_EQ(::kill(pid, SIGINT), 0);
    std::string err;
    char c = 0;
    // Reading makes room in the pipe and lets the tool go on. The loop ends at end of file, which
    // comes once the tool has exited, because the test closed its own write end after the spawn.
    while (::read(errPipe[0], &c, 1) == 1) {
        err += c;
    }
    ::close(errPipe[0]);
    // Only after the reading: waiting first would hang, with the tool blocked on a pipe that
    // nobody empties.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);

    // The tool must end by a normal exit and not be killed by the signal; 130 is 128 + 2, the
    // shell's usual code for SIGINT.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    // Guards the erase below and shows that the whole filler arrived before the tool's first byte.
    ASSERT_GE(err.size(), filled);
    err.erase(0, filled);
    const std::string stopped = " Etat : Vide\n" + kJoinStopped;
    // Both outcomes are right. The signal may be noticed before the first input, with no status
    // line, or after the first line was let through, with exactly one. A second line would mean
    // that the run went past the stop test between two inputs.
    if (err != stopped) {
        EXPECT_EQ(err, " Etat : Joindre... [001]\n" + stopped);
    }
    EXPECT_FALSE(fs::exists(dir / "abc.mp3"));
}

// Ctrl-C while the first input is copied: the run stops within one copy piece
// and the tool ends with 130, saying that nothing was written; the destination,
// new to this run, was never made. The input is a long sparse file, and a file
// size limit turns a run that ignored the stop into a failure, not a full disk.
TEST_F(CliTest, InterruptDuringACopyStopsTheJoinWith130) {
    WriteFileBytes(dir / "a.mp3", CbrStream(HeaderFields{}, 5));
    // Growing the file this way adds a hole that takes hardly any disk space but is read as zeros.
    // The type is widened before the shift because 4 << 30 is 4 GiB, too large for a 32-bit int.
    fs::resize_file(dir / "a.mp3", std::uintmax_t{4} << 30);
    WriteFileBytes(dir / "c.mp3", CbrStream(HeaderFields{}, 5));

    int errPipe[2];
    ASSERT_EQ(::pipe(errPipe), 0);
    const std::string program = COUPILO_CLI_PATH;
    std::vector<std::string> args = {program, "join", "-o", (dir / "ac.mp3").string(),
                                     (dir / "a.mp3").string(), (dir / "c.mp3").string()};
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    // fork and not posix_spawn, because the file size limit has to be set in the child before the
    // tool replaces it. The arguments are built beforehand, so the child makes only plain system
    // calls between fork and exec.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(errPipe[1], STDERR_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::close(errPipe[0]);
        // 256 MiB, a sixteenth of the input, as both soft and hard limit, so the tool cannot raise
        // it again. A copy that runs on hits the limit and fails, which is not an exit with 130.
        const struct rlimit limit {rlim_t{256} << 20, rlim_t{256} << 20};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    // Excludes -1, a failed fork. Sending a signal to -1 would reach every process the user may
    // signal.
    ASSERT_GT(pid, 0);
    ::close(errPipe[1]);

    // The first status line shows that the copy of the first input has begun.
    std::string err;
    char c = 0;
    // Looks for the text before it reads, so not a single read follows the line that was waited
    // for. If the tool ends early, read gives 0 and the loop stops instead of hanging.
    while (err.find("[001]\n") == std::string::npos && ::read(errPipe[0], &c, 1) == 1) {
        err += c;
    }
    ASSERT_EQ(::kill(pid, SIGINT), 0);
    // Keeps what was read so far and collects the rest up to end of file, so err holds the
    // complete output.
    while (::read(errPipe[0], &c, 1) == 1) {
        err += c;
    }
    ::close(errPipe[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);

    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    // One exact text here, unlike the test between two inputs: the first status line was seen
    // before the signal went out, so it must be there, and no second one may follow.
    EXPECT_EQ(err, " Etat : Joindre... [001]\n Etat : Vide\n" + kJoinStopped);
    // The complete listing, which would also show a half-written destination under a temporary
    // name. song.mp3 comes from the fixture.
    EXPECT_EQ(FileNames(dir.Path()), (std::vector<std::string>{"a.mp3", "c.mp3", "song.mp3"}));
}
#endif

// ---------------------------------------------------------------- real files

TEST(CliRealFiles, LameFileSplitIntoTracksThatPlayersMeasureRight) {
    ScratchDir dir;
    LameRequest request;
    request.name = "concert.mp3";
    request.seconds = 12;
    request.lameOptions = "--id3v1-only --tt Titre --ta Artiste";
    const std::optional<fs::path> source = MakeLameMp3(dir.Path(), request);
    ASSERT_TRUE(source);
    // Measured and not taken as 12 s, because an encoder pads the sound; the last track's expected
    // length depends on it.
    const double total = ProbeSeconds(*source, dir.Path());
    fs::create_directory(dir / "tracks");

    const ToolRun run = RunTool({"split", source->string(), "--at", "0:03", "--at", "0:07.50",
                                 "--at", "0:10.25", "--dir", (dir / "tracks").string()},
                                dir.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;

    // "0:07.50" is 7.50 s; "0:10.25" is 10.25 s.
    const std::array<double, 5> cuts = {0.0, 3.0, 7.5, 10.25, total};
    for (int t = 1; t <= 4; ++t) {
        SCOPED_TRACE("track " + std::to_string(t));
        const fs::path track = dir / "tracks" / ("concert - 0" + std::to_string(t) + ".mp3");
        ASSERT_TRUE(fs::exists(track));
        ExpectDecodesCleanly(track, dir.Path());
        ExpectMp3valFindsNoProblem(track, dir.Path());
        // A cut lands on a frame boundary, and a frame of 1152 samples lasts 26 ms at 44100 Hz, so
        // 0.05 s allows for about two of them.
        EXPECT_NEAR(ProbeSeconds(track, dir.Path()), cuts[t] - cuts[t - 1], 0.05);
    }
}

// Adds up the measured lengths of the parts and compares the sum with the length of the joined
// file.
TEST(CliRealFiles, ThreeLameFilesJoinIntoOneCleanStream) {
    ScratchDir dir;
    std::vector<std::string> args = {"join", "-o", (dir / "joined.mp3").string()};
    double sum = 0;
    for (int i = 1; i <= 3; ++i) {
        LameRequest request;
        request.name = "part" + std::to_string(i) + ".mp3";
        // 2.5, 3.5 and 4.5 s: different lengths, so a part that is missing or joined twice changes
        // the total by far more than the tolerance.
        request.seconds = 1.5 + i;
        request.lameOptions = "--tt Part" + std::to_string(i);  // ID3v1 and ID3v2 tags
        const std::optional<fs::path> part = MakeLameMp3(dir.Path(), request);
        ASSERT_TRUE(part);
        sum += ProbeSeconds(*part, dir.Path());
        args.push_back(part->string());
    }

    const ToolRun run = RunTool(args, dir.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;

    ExpectDecodesCleanly(dir / "joined.mp3", dir.Path());
    EXPECT_NEAR(ProbeSeconds(dir / "joined.mp3", dir.Path()), sum, 0.1);
}

// ---------------------------------------------------------------- cue sheets

const char kNotASheet[] =
    "Ce fichier n'est pas un fichier .CUE, ou il ne contient aucune piste utilisable .\n";

// These cases run through the same CliExit test as the general ones, with the same sample files,
// the same placeholders and the same check that a failed run leaves no file. A sheet that cannot
// be used stops the split even when a valid --at is given beside it. "CueOverTheSource" names the
// source as the output and must be refused.
INSTANTIATE_TEST_SUITE_P(
    CliCue, CliExit,
    ::testing::Values(
        ExitCase{"SplitCueThatCannotBeRead", {"split", "@/song.mp3", "--cue", "@/none.cue"}, 1, "",
                 "Le fichier ne peut pas être ouvert : @/none.cue (<no file>) .\n"},
        ExitCase{"SplitCueThatIsText", {"split", "@/song.mp3", "--cue", "@/text.mp3", "--at", "0:01"},
                 1, "", kNotASheet + std::string("Fichier : @/text.mp3\n")},
        ExitCase{"SplitCueThatIsAnMp3", {"split", "@/song.mp3", "--cue", "@/song.mp3"}, 1, "",
                 kNotASheet + std::string("Fichier : @/song.mp3\n")},
        ExitCase{"CueEmptyList", {"cue", "@/song.mp3", "-o", "@/out.cue"}, 1, "",
                 "La liste des durées est vide : ajoutez des durées avant d'exporter un fichier "
                 ".CUE .\n"},
        ExitCase{"CueOverTheSource", {"cue", "@/song.mp3", "--at", "0:01", "-o", "@/song.mp3"}, 1, "",
                 "Le fichier .CUE ne peut pas remplacer le fichier source .  Choisissez un autre "
                 "nom.\n"},
        ExitCase{"CueFolderThatDoesNotExist", {"cue", "@/song.mp3", "--at", "0:01", "-o", "@/no/x.cue"},
                 1, "",
                 "Il y a eu une erreur pendant l'écriture du fichier .CUE .   réessayez à nouveau   \n"
                 "Fichier : @/no/x.cue (<no folder>)\n"},
        ExitCase{"CueTimeThatDoesNotParse", {"cue", "@/song.mp3", "--at", "1:75", "-o", "@/x.cue"}, 2,
                 "", "« 1:75 »", true},
        ExitCase{"CueWithoutOutput", {"cue", "@/song.mp3", "--at", "0:01"}, 2, "", "--output", true}));

// A sheet for song.mp3 in the Windows code page, after the tracks of another file.
const std::string kSongSheet =
    "PERFORMER \"Groupe\"\r\n"
    "FILE \"autre.wav\" WAVE\r\n  TRACK 01 AUDIO\r\n    TITLE \"Pas celle-ci\"\r\n"
    "    INDEX 01 00:00:00\r\n"
    "FILE \"C:\\Disques\\SONG.MP3\" MP3\r\n"
    "  TRACK 02 AUDIO\r\n    TITLE \"D\xE9" "but\"\r\n    PERFORMER \"Chor\xE9\"\r\n"
    "    INDEX 01 00:00:00\r\n"
    "  TRACK 03 AUDIO\r\n    TITLE \"Deux/../trois\"\r\n    INDEX 01 00:01:00\r\n";

// The sheet's first track belongs to another file and is skipped, while the second FILE line
// matches song.mp3 in spite of its folder and capitals. That gives tracks at 0 and 1 s; of the
// added times 0:01 is there already and 0:02 makes a third track with neither artist nor title.
TEST_F(CliTest, SplitCueNamesTheTracksFromTheSheetThenAddsTheTimes) {
    // Written as raw bytes, so the sheet's single 0xE9 bytes reach the tool unchanged; it has to
    // turn them into the é of the file names.
    WriteFileBytes(dir / "song.cue", Bytes(kSongSheet.begin(), kSongSheet.end()));
    fs::create_directory(dir / "out");
    const ToolRun run = RunTool({"split", source.string(), "--cue", (dir / "song.cue").string(),
                                 "--at", "0:02", "--at", "0:01", "--dir", (dir / "out").string(),
                                 "--template", "%track% - %artist% - %title%"},
                                dir.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The names hold accented letters, so they are converted by the application's own functions.
    // On Windows, path::string() would go through the system code page and might not give the text
    // that the tool prints.
    auto out = [&](const std::string& name) { return app::PathText(dir / "out" / app::TextPath(name)); };
    // The first track has a performer of its own; the second has none and takes the one at the top
    // of the sheet.
    EXPECT_EQ(run.out, out("01 - Choré - Début.mp3") + "\n" + out("02 - Groupe - Deux_.._trois.mp3") +
                           "\n" + out("03 -  - .mp3") + "\n");
    // 0:01 is the sheet's second track already; the slash stays out of the names.
    EXPECT_EQ(FileNames(dir / "out"),
              (std::vector<std::string>{"01 - Choré - Début.mp3", "02 - Groupe - Deux_.._trois.mp3",
                                        "03 -  - .mp3"}));
}

// A round trip: the tool writes a sheet from an older one and an added time, and a split by the
// new sheet must give the same names as a split by the old one.
TEST_F(CliTest, CueWritesTheSheetThatSplitReadsBack) {
    WriteFileBytes(dir / "song.cue", Bytes(kSongSheet.begin(), kSongSheet.end()));
    const ToolRun run = RunTool({"cue", source.string(), "--cue", (dir / "song.cue").string(), "--at",
                                 "0:02.50", "-o", (dir / "new.cue").string()},
                                dir.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    const Bytes written = ReadFileBytes(dir / "new.cue");
    // Tracks are numbered from 01 again, though the old sheet had 02 and 03 for them. Cue times
    // count 75 frames a second, so 0.50 s is 37.5 frames and is written as 38. The accents are now
    // UTF-8, the inherited performer is written out, and the title keeps its slash, which is
    // replaced in file names alone. The added time gets a track without a title.
    EXPECT_EQ(std::string(written.begin(), written.end()),
              "REM COMMENT \"MP3 Coupilo v1.5\"\r\n"
              "FILE \"song.mp3\" MP3\r\n"
              "  TRACK 01 AUDIO\r\n    TITLE \"Début\"\r\n    PERFORMER \"Choré\"\r\n"
              "    INDEX 01 00:00:00\r\n"
              "  TRACK 02 AUDIO\r\n    TITLE \"Deux/../trois\"\r\n    PERFORMER \"Groupe\"\r\n"
              "    INDEX 01 00:01:00\r\n"
              "  TRACK 03 AUDIO\r\n    INDEX 01 00:02:38\r\n");

    fs::create_directory(dir / "out");
    // No --at this time: the third cut has to come from the new sheet itself.
    const ToolRun again = RunTool({"split", source.string(), "--cue", (dir / "new.cue").string(),
                                   "--dir", (dir / "out").string(), "--template",
                                   "%track% - %artist% - %title%"},
                                  dir.Path());
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(FileNames(dir / "out"),
              (std::vector<std::string>{"01 - Choré - Début.mp3", "02 - Groupe - Deux_.._trois.mp3",
                                        "03 -  - .mp3"}));
}

// On standard output the sheet keeps its own CR LF, neither doubled into CR CR
// LF by a text-mode stream nor cut to LF.
TEST_F(CliTest, CueOnStandardOutputIsTheSheetsOwnBytes) {
    // Ends with "-o" and no value; the two copies add a file name and "-", so the runs differ in
    // nothing but the destination.
    const std::vector<std::string> args = {"cue", source.string(), "--at", "0:01", "-o"};
    std::vector<std::string> toFile = args;
    toFile.push_back((dir / "s.cue").string());
    ASSERT_EQ(RunTool(toFile, dir.Path()).exitCode, 0);
    std::vector<std::string> toOutput = args;
    toOutput.push_back("-");
    const ToolRun run = RunTool(toOutput, dir.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The file is the reference, so this holds whatever the sheet contains; the two checks below
    // look at the line ends on their own, which a fault common to both runs could not hide.
    EXPECT_EQ(run.out, ReadText(dir / "s.cue"));
    EXPECT_NE(run.out.find("\r\n"), std::string::npos);
    EXPECT_EQ(run.out.find("\r\r"), std::string::npos);
}

// Joined into the discard device, the join succeeds and its report lists no
// file: nothing was kept.
TEST_F(CliTest, JoinIntoTheDiscardDeviceReportsNothingKept) {
#ifdef _WIN32
    const std::string discard = "NUL";
#else
    const std::string discard = "/dev/null";
#endif
    // The same input twice is allowed; it is the destination that must not be among the inputs.
    const ToolRun run =
        RunTool({"join", "--json", "-o", discard, source.string(), source.string()}, dir.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The JSON report is compared whole: the outcome is "completed", although the list of files is
    // empty.
    EXPECT_EQ(run.out, "{\"outcome\":\"completed\",\"files\":[]}\n");
    EXPECT_EQ(FileNames(dir.Path()), std::vector<std::string>{"song.mp3"});
}

// Names that Windows would write elsewhere (a device, or without their last
// dots and blanks) are refused with nothing written, never reported as written.
TEST_F(CliTest, NamesWindowsWouldChangeAreRefused) {
#ifndef _WIN32
    // Ends the test here on other systems, where these are ordinary names that can be written.
    GTEST_SKIP() << "Windows-only: device names and names ending in a dot";
#endif
    const std::string song = source.string();
    // Relative names with nothing in front, because the name itself is under test. They cover
    // device names with an extension, a dot or a blank at the end, and both cases for a split's
    // folder.
    const std::vector<std::vector<std::string>> runs = {
        {"join", "--json", "-o", "aux.mp3", song, song},
        {"join", "--json", "-o", "nul.mp3", song, song},
        {"join", "--json", "-o", "fin.", song, song},
        {"join", "--json", "-o", "fin ", song, song},
        {"cue", song, "--at", "0:01", "-o", "con.cue"},
        {"cue", song, "--at", "0:01", "-o", "com1.txt"},
        {"split", "--json", song, "--at", "0:01", "--dir", "pistes."},
        {"split", "--json", song, "--at", "0:01", "--dir", "lpt1.d"},
    };
    for (const std::vector<std::string>& args : runs) {
        const ToolRun run = RunTool(args, dir.Path());
        // A join ends with its two inputs, so its destination is third from the end; for cue and
        // split the name comes last. A new entry has to keep to this order.
        const std::string& name = args[args.size() - (args[0] == "join" ? 3 : 1)];
        EXPECT_EQ(run.exitCode, 1) << name;
        // No file listed as written; the report's message and file follow.
        if (args[0] == "cue") {
            EXPECT_EQ(run.out, "") << name;
        } else {
            // rfind with position 0 tests for a prefix. The message after it depends on the case
            // and is not fixed here.
            EXPECT_EQ(run.out.rfind("{\"outcome\":\"failed\",\"files\":[],\"message\":", 0), 0u) << name << ": " << run.out;
        }
        EXPECT_NE(run.err.find("Fichier : " + name), std::string::npos) << name << ": " << run.err;
        // Within the loop, so that a file left behind is reported with the name that caused it.
        EXPECT_EQ(FileNames(dir.Path()), std::vector<std::string>{"song.mp3"}) << name;
    }
}

// "/?" and "-?", the Windows way of asking for the help, show --help's text.
TEST_F(CliTest, WindowsHelpSwitchesShowTheHelp) {
#ifndef _WIN32
    GTEST_SKIP() << "Windows-only: /? and -?";
#endif
    // The empty list stands for the tool without a command. Each entry is run once with --help and
    // then with both switches, and the outputs must be equal, so the help text itself is free to
    // change.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{"split"}, std::vector<std::string>{"join"}}) {
        std::vector<std::string> help = args;
        help.push_back("--help");
        const ToolRun expected = RunTool(help, dir.Path());
        ASSERT_EQ(expected.exitCode, 0);
        for (const char* sign : {"/?", "-?"}) {
            std::vector<std::string> asked = args;
            asked.push_back(sign);
            const ToolRun run = RunTool(asked, dir.Path());
            EXPECT_EQ(run.exitCode, 0) << sign;
            EXPECT_EQ(run.out, expected.out) << sign;
        }
    }
}

TEST_F(CliTest, HelpNamesTheCueOptions) {
    const ToolRun run = RunTool({"--help"}, dir.Path());
    EXPECT_NE(run.out.find("cue"), std::string::npos);
    const ToolRun split = RunTool({"split", "--help"}, dir.Path());
    EXPECT_NE(split.out.find("--cue"), std::string::npos);
    const ToolRun cue = RunTool({"cue", "--help"}, dir.Path());
    for (const char* word : {"SOURCE", "--cue", "--at", "-o,--output"}) {
        EXPECT_NE(cue.out.find(word), std::string::npos) << word;
    }
}

// ---------------------------------------------------------------- silences

#if !COUPILO_HAS_DECODER
// A build without a decoder says so for each command that would decode, and
// reads and writes nothing.
TEST_F(CliTest, BuildWithoutDecoderRefusesTheSilenceSearch) {
    // named is the beginning of the message: the command, followed by the option that needs the
    // decoder if it is not the command itself.
    const struct {
        std::vector<std::string> args;
        const char* named;
    } cases[] = {
        {{"silences", source.string()}, "silences"},
        {{"split", source.string(), "--at-silences"}, "split --at-silences"},
        {{"split", source.string(), "--at", "0:01", "--adjust", "2"}, "split --adjust"},
        {{"split", source.string(), "--trim"}, "split --trim"},
    };
    for (const auto& c : cases) {
        const ToolRun run = RunTool(c.args, dir.Path());
        // 1 and not 2: the command line is correct, but this build cannot carry it out.
        EXPECT_EQ(run.exitCode, 1) << c.named;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, std::string(c.named) +
                               " : cette version de mp3coupilo-cli ne décode pas l'audio (construite "
                               "sans libmpg123) : la recherche des silences n'y est pas .\n");
        EXPECT_EQ(FileNames(dir.Path()), std::vector<std::string>{"song.mp3"});
    }
    // Kept out of the table because its message ends differently, naming the measuring of levels
    // and not the search for silences.
    const ToolRun levels = RunTool({"levels", source.string()}, dir.Path());
    EXPECT_EQ(levels.exitCode, 1);
    EXPECT_EQ(levels.out, "");
    EXPECT_EQ(levels.err, "levels : cette version de mp3coupilo-cli ne décode pas l'audio (construite sans "
                          "libmpg123) : la mesure des niveaux n'y est pas .\n");
}
#endif

#if !COUPILO_HAS_TAGLIB
// A build without TagLib refuses to tag tracks, and writes none.
TEST_F(CliTest, BuildWithoutTagLibRefusesToTagTracks) {
    const ToolRun run = RunTool({"split", source.string(), "--at", "0:01", "--tag"}, dir.Path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "split --tag : cette version de mp3coupilo-cli n'écrit pas d'étiquettes "
                       "(construite sans TagLib) .\n");
    // The split needs no tags to cut the file, yet nothing may be written: tracks without the tags
    // asked for would look like a success.
    EXPECT_EQ(FileNames(dir.Path()), std::vector<std::string>{"song.mp3"});
}
#endif

// The recording with silences of 0.3, 0.6, 1 and 2 s, made once for these tests.
class CliSilences : public ::testing::Test {
protected:
    // Runs once per suite, since encoding is slow. CliSilencesExit is a suite of its own and
    // inherits this, so the recordings are made again for it, after the other suite's folder was
    // deleted or before it is made.
    static void SetUpTestSuite() {
        folder = new ScratchDir;
        // A failed encoding leaves an empty path here, which SetUp turns into a failure of each
        // test instead of a crash on an empty optional.
        fixture = MakeSilenceFixture(folder->Path(), {}).value_or(EncodedFixture{});
        const auto silent = MakeSilenceFixture(
            folder->Path(), {.name = "silent.mp3", .segments = {{SegmentKind::Silence, 2.0}}});
        const auto tone = MakeSilenceFixture(
            folder->Path(), {.name = "tone.mp3", .segments = {{SegmentKind::Tone, 2.0}}});
        // A recording with silence before and after it, as a digitised side has.
        const auto padded = MakeSilenceFixture(
            folder->Path(), {.name = "padded.mp3",
                             .segments = {{SegmentKind::Silence, 1.5}, {SegmentKind::Tone, 2.0},
                                          {SegmentKind::Silence, 1.0}, {SegmentKind::Tone, 1.5},
                                          {SegmentKind::Silence, 2.0}}});
        ASSERT_TRUE(silent && tone && padded);
    }
    static void TearDownTestSuite() {
        // Held by pointer so that the folder can be deleted here, at the end of the suite, and not
        // at the end of the program. The pointer is cleared so that no stale one is left.
        delete folder;
        folder = nullptr;
    }
    // The decoder is asked for first, because without it the state of the recordings does not
    // matter.
    void SetUp() override {
        COUPILO_NEEDS_DECODER();
        ASSERT_FALSE(fixture.path.empty());
    }

    // The "at_s" of each cut in the tool's JSON; empty when the output is no JSON.
    static std::vector<double> CutSeconds(const std::string& json) {
        std::vector<double> seconds;
        if (const std::optional<JsonValue> value = JsonValue::Parse(json)) {
            for (const JsonValue& cut : (*value)["cuts"].Items()) {
                seconds.push_back(cut["at_s"].Number());
            }
        }
        return seconds;
    }

    static inline ScratchDir* folder = nullptr;
    // Shared by the tests of a suite, which must treat the recordings as read-only. Its
    // delaySeconds is how much later a sound lies in the encoded file than in the recording it was
    // made from.
    static inline EncodedFixture fixture;
    // Made anew for each test and empty at first, as there is no song.mp3 here. Whatever a test
    // writes belongs in it.
    ScratchDir dir;
};

TEST_F(CliSilences, JsonListsACutInTheMiddleOfEachSilence) {
    const ToolRun run = RunTool({"silences", fixture.path.string(), "--json"}, dir.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::optional<JsonValue> json = JsonValue::Parse(run.out);
    ASSERT_TRUE(json) << run.out;
    EXPECT_EQ(json->Keys(), (std::vector<std::string>{"length_s", "cuts", "outcome"}));
    // 13.9 s is the length of the recorded segments together; the encoded file is longer by the
    // delay.
    EXPECT_NEAR((*json)["length_s"].Number(), 13.9 + fixture.delaySeconds, 0.05);
    // Silences of at least 0.5 s are expected, which leaves out the gap of 0.3 s and keeps those
    // of 0.6, 1 and 2 s.
    const auto expected = ExpectedSilences(SilenceFixtureSegments(), 0.5, fixture.delaySeconds);
    const JsonValue& cuts = (*json)["cuts"];
    ASSERT_EQ(cuts.Size(), expected.size()) << run.out;
    for (std::size_t i = 0; i < cuts.Size(); ++i) {
        const JsonValue& cut = cuts[i];
        EXPECT_EQ(cut.Keys(), (std::vector<std::string>{"time", "at_s", "silence_start_s", "silence_end_s",
                                                        "level_dbfs"}));
        const double middle = (expected[i].startSeconds + expected[i].endSeconds) / 2;
        // The tolerance is one frame, 1152 / 44100 = 0.026 s. The edges below get 0.01 s more.
        EXPECT_NEAR(cut["at_s"].Number(), middle, 1152.0 / 44100) << i;
        EXPECT_NEAR(cut["silence_start_s"].Number(), expected[i].startSeconds, 1152.0 / 44100 + 0.01) << i;
        EXPECT_NEAR(cut["silence_end_s"].Number(), expected[i].endSeconds, 1152.0 / 44100 + 0.01) << i;
        EXPECT_LT(cut["level_dbfs"].Number(), -55.0);
        // The time as the duration list writes it, and the seconds with two decimals.
        const auto hundredths = static_cast<int>(std::lround(cut["at_s"].Number() * 100));
        char text[16];
        std::snprintf(text, sizeof text, "%03d:%02d.%02d", hundredths / 6000, hundredths / 100 % 60,
                      hundredths % 100);
        EXPECT_EQ(cut["time"].String(), text);
        // Uses the number as it was written, since its value cannot show a trailing zero. In
        // "8.40" the point is at index 1 and the length is 4.
        EXPECT_EQ(cut["at_s"].NumberText().size(), cut["at_s"].NumberText().find('.') + 3);
    }
}

// The dry run of a split at the silences: one track more than cuts, each track
// after the first starting at its cut moved on to the next frame header, and
// nothing written.
TEST_F(CliSilences, DryRunShowsTheTracksAtTheSilences) {
    // The cuts come from a separate search, so the test shows that split finds the same silences
    // as the silences command.
    const ToolRun search = RunTool({"silences", fixture.path.string(), "--json"}, dir.Path());
    const std::vector<double> cuts = CutSeconds(search.out);
    ASSERT_EQ(cuts.size(), 3u);
    const ToolRun run = RunTool(
        {"split", fixture.path.string(), "--at-silences", "--dry-run", "--json", "--dir", dir.Path().string()},
        dir.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::optional<JsonValue> plan = JsonValue::Parse(run.out);
    ASSERT_TRUE(plan) << run.out;
    ASSERT_EQ(plan->Size(), 4u) << run.out;
    EXPECT_EQ((*plan)[0]["start_s"].Number(), 0.0);
    for (std::size_t i = 0; i < cuts.size(); ++i) {
        const double start = (*plan)[i + 1]["start_s"].Number();
        // A start may be later than its cut by up to one frame, but never earlier: the cut moves
        // forward to a frame header.
        EXPECT_GE(start, cuts[i]);
        EXPECT_LE(start, cuts[i] + 1152.0 / 44100 + 0.01);
        // Exact equality is meant: a track ends where the next one begins, with no gap and no
        // overlap in the plan.
        EXPECT_EQ((*plan)[i]["end_s"].Number(), start);
    }
    // --dir points at this folder, so a track written in spite of --dry-run would show up here.
    EXPECT_TRUE(FileNames(dir.Path()).empty());
}

// The options reach the search: a shorter minimum finds the 0.3 s gap too, a
// higher threshold the quiet passage, and at most two cuts keeps the two
// longest silences (1 and 2 s).
TEST_F(CliSilences, OptionsChangeWhatIsFound) {
    struct Case {
        std::vector<std::string> options;
        // Times in the recording before encoding; the delay is added when they are compared.
        std::vector<double> nearSeconds;  // the sox times of the cuts
    };
    // The silences lie at 3.8 to 4.4, 7.9 to 8.9 and 10.4 to 12.4 s, so the default cuts are their
    // middles: 4.1, 8.4 and 11.4. The 0.3 s gap adds 2.15 and the quiet passage 6.4. --max-cuts
    // picks by length but lists by time, and "all" lifts the limit.
    const std::vector<Case> cases = {
        {{}, {4.1, 8.4, 11.4}},
        {{"--min", "0.25"}, {2.15, 4.1, 8.4, 11.4}},
        {{"--threshold", "-30"}, {4.1, 6.4, 8.4, 11.4}},
        {{"--max-cuts", "2"}, {8.4, 11.4}},
        {{"--cut-at", "start"}, {3.8, 7.9, 10.4}},
        {{"--cut-at", "end", "--max-cuts", "all"}, {4.4, 8.9, 12.4}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"silences", fixture.path.string(), "--json"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ToolRun run = RunTool(args, dir.Path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::vector<double> cuts = CutSeconds(run.out);
        // Must come before the loop, which indexes both lists with one counter.
        ASSERT_EQ(cuts.size(), c.nearSeconds.size()) << run.out;
        for (std::size_t i = 0; i < cuts.size(); ++i) {
            // The quiet passage at -30 dB is 1 s long, its edges sharp: a frame either way.
            EXPECT_NEAR(cuts[i], c.nearSeconds[i] + fixture.delaySeconds, 0.03) << run.out;
        }
    }
}

TEST_F(CliSilences, TextListsOneCutALine) {
    const ToolRun run = RunTool({"silences", fixture.path.string()}, dir.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // regex_match has to cover the whole output, so exactly three lines are accepted and nothing
    // before or after them. Each has the cut, the silence's start and end, and a level below zero.
    const std::regex lines(R"((\d{3}:\d{2}\.\d{2}  silence \d{3}:\d{2}\.\d{2} - \d{3}:\d{2}\.\d{2}  -\d+\.\d{2} dBFS\n){3})");
    EXPECT_TRUE(std::regex_match(run.out, lines)) << run.out;
}

struct SilencesExit {
    const char* name;
    // Two folders are meant: "@/text.mp3" lies in the test's own folder, "@silent.mp3" in the
    // shared one with the recordings.
    std::vector<std::string> args;  // "@" stands for the folder of the files
    int exitCode;
    std::string out;
    // An empty text is found in any output, so the cases that succeed say nothing here about
    // stderr.
    std::string err;  // a part of stderr
};
void PrintTo(const SilencesExit& c, std::ostream* os) { *os << c.name; }

class CliSilencesExit : public CliSilences, public ::testing::WithParamInterface<SilencesExit> {};

TEST_P(CliSilencesExit, AnswersWithItsExitCodeAndMessage) {
    const SilencesExit& c = GetParam();
    WriteFileBytes(dir / "text.mp3", Bytes(3000, 'a'));
    // One frame that ends the file: a stream, of no sound the decoder can find.
    Bytes lone = HeaderBytes(HeaderFields{});
    // 4 header bytes and the rest of the frame's length make exactly one whole frame. The analysis
    // accepts that as a stream, so the refusal has to come from the decoder.
    Append(lone, Bytes(*mp3::LayerIIIFrameBytes(HeaderWord(HeaderFields{})) - 4, 'a'));
    WriteFileBytes(dir / "lone.mp3", lone);
    std::vector<std::string> args;
    for (const std::string& arg : c.args) {
        // Unlike in CliExit, "@" counts at the start of an argument alone. For "@/absent.mp3" the
        // second character is a slash and the test's folder goes in front; "@tone.mp3" gets the
        // shared folder and a slash.
        args.push_back(arg[0] == '@' ? (arg.substr(1, 1) == "/" ? dir.Path().string() + arg.substr(1)
                                                               : folder->Path().string() + "/" + arg.substr(1))
                                     : arg);
    }
    const ToolRun run = RunTool(args, dir.Path());
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.out, c.out);
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
}

// Finding no silence is a success with an empty list for the silences command, but a failure for a
// split that has no other cut point. A recording that is silent throughout has no cut either, as
// there is no sound to separate. The names become test names through the lambda at the end, so
// they must be unique and consist of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Silences, CliSilencesExit,
    ::testing::Values(
        SilencesExit{"AllSilence", {"silences", "@silent.mp3"}, 0, "", ""},
        SilencesExit{"AllSilenceJson", {"silences", "@silent.mp3", "--json"}, 0,
                     "{\"length_s\":2.04,\"cuts\":[],\"outcome\":\"completed\"}\n", ""},
        SilencesExit{"NoSilence", {"silences", "@tone.mp3", "--trim"}, 0, "", ""},
        SilencesExit{"Missing", {"silences", "@/absent.mp3"}, 1, "", "Le fichier ne peut pas être ouvert : "},
        SilencesExit{"NotMp3", {"silences", "@/text.mp3"}, 1, "",
                     "Le fichier choisi n'a pas la bonne taille"},
        SilencesExit{"DecoderRefuses", {"silences", "@/lone.mp3"}, 1, "",
                     "Le décodeur ne trouve aucun son dans ce fichier"},
        SilencesExit{"BadMaxCuts", {"silences", "@silent.mp3", "--max-cuts", "some"}, 2, "", "--max-cuts"},
        SilencesExit{"ThresholdAboveFullScale", {"silences", "@silent.mp3", "--threshold", "3"}, 2, "",
                     "--threshold"},
        SilencesExit{"BadCutPlace", {"silences", "@silent.mp3", "--cut-at", "side"}, 2, "", "--cut-at"},
        SilencesExit{"SplitAtNoSilence", {"split", "@tone.mp3", "--at-silences", "--dir", "@/"}, 1, "",
                     "split --at-silences : aucun silence assez long n'a été trouvé, et aucun autre "
                     "point de coupe n'est donné : rien n'est écrit .\n"},
        SilencesExit{"TrimOfEqualSegments", {"split", "@padded.mp3", "--trim", "--equal", "--at", "1"}, 2,
                     "", "--equal et --trim ne vont pas ensemble"}),
    [](const auto& info) { return std::string(info.param.name); });

// A split at the silences found, and a split whose given times move into the
// silence near them (and stay where no silence is near): the tracks' lengths, as
// ffprobe measures them, are the spans between the cuts, within a frame or two.
TEST_F(CliSilences, SplitCutsAtTheSilencesOrMovesGivenTimesIntoThem) {
    const double delay = fixture.delaySeconds;
    // The length of the whole encoded recording, which closes the last track.
    const double end = 13.9 + delay;
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::vector<double> cutsSeconds;  // after the zero entry
    };
    // Times found in the audio include the delay; times the user gives and that stay put, 1.0 and
    // 6.0, do not. With --adjust 0.7, 0:10 lies about 0.4 s before the silence that begins at
    // 10.4, so it moves to that silence's middle at 11.4: the distance counts to the silence, not
    // to the cut. 0:06 is more than 1.5 s from any silence and stays.
    const std::vector<Case> cases = {
        {"at silences", {"--at-silences"}, {4.1 + delay, 8.4 + delay, 11.4 + delay}},
        {"at the two longest, from a time",
         {"--at-silences", "--max-cuts", "2", "--at", "0:01"},
         {1.0, 8.4 + delay, 11.4 + delay}},
        {"adjusted", {"--at", "0:03.50", "--at", "0:06", "--at", "0:10", "--adjust", "0.7"},
         {4.1 + delay, 6.0, 11.4 + delay}},
        {"adjusted to the start", {"--at", "0:10", "--adjust", "0.5", "--cut-at", "start"}, {10.4 + delay}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder per case, so tracks of an earlier case are not counted.
        ScratchDir out;
        std::vector<std::string> args = {"split", fixture.path.string(), "--dir", out.Path().string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ToolRun run = RunTool(args, dir.Path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::vector<std::string> names = FileNames(out.Path());
        ASSERT_EQ(names.size(), c.cutsSeconds.size() + 1);
        // Puts both ends around the cuts, so n cuts give n + 2 bounds and n + 1 lengths. For the
        // second case the lengths are 1.0, 7.4 plus the delay, 3.0 and 2.5 s.
        std::vector<double> bounds = {0.0};
        bounds.insert(bounds.end(), c.cutsSeconds.begin(), c.cutsSeconds.end());
        bounds.push_back(end);
        for (std::size_t i = 0; i < names.size(); ++i) {
            const fs::path track = out.Path() / names[i];
            EXPECT_NEAR(ProbeSeconds(track, dir.Path()), bounds[i + 1] - bounds[i], 0.06) << names[i];
            ExpectDecodesCleanly(track, dir.Path());
        }
    }
}

// --trim leaves out the silence before the recording and after it: the tracks
// written are those between, numbered from 01, whatever else cuts the list.
TEST_F(CliSilences, SplitTrimLeavesOutTheSilenceAtEachEnd) {
    const double delay = fixture.delaySeconds;
    const double start = 1.5 + delay;  // the decoded audio's own silence included
    const double end = 6.0 + delay;
    struct Case {
        const char* name;
        const char* file;
        std::vector<std::string> options;
        // Both ends are listed, unlike in the test above, because here the first track need not
        // start at zero: n bounds stand for n - 1 tracks.
        std::vector<double> boundsSeconds;  // of the tracks written
    };
    // Between the trimmed ends lie 4.5 s of audio, so --parts 3 divides that span, not the file,
    // into tracks of 1.5 s. A file that is silent throughout is written whole, not reduced to
    // nothing.
    const std::vector<Case> cases = {
        {"trim alone", "padded.mp3", {"--trim"}, {start, end}},
        {"at silences", "padded.mp3", {"--trim", "--at-silences"}, {start, 4.0 + delay, end}},
        // A cut inside the leading silence gives no track either.
        {"a cut in the silence", "padded.mp3", {"--trim", "--at-silences", "--at", "0:01"},
         {start, 4.0 + delay, end}},
        {"parts of the audio between", "padded.mp3", {"--trim", "--parts", "3"},
         {start, start + 1.5, start + 3.0, end}},
        // Nothing to trim: the whole file.
        {"no silence", "tone.mp3", {"--trim"}, {0.0, 2.0 + delay}},
        {"nothing but silence", "silent.mp3", {"--trim"}, {0.0, 2.0 + delay}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir out;
        std::vector<std::string> args = {"split", (folder->Path() / c.file).string(), "--dir",
                                         out.Path().string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ToolRun run = RunTool(args, dir.Path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::string stem = fs::path(c.file).stem().string();
        std::vector<std::string> expected;
        // Starts at 1 because i is the track's number as well: three bounds give "padded - 01.mp3"
        // and "padded - 02.mp3".
        for (std::size_t i = 1; i < c.boundsSeconds.size(); ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "%s - %02zu.mp3", stem.c_str(), i);
            expected.push_back(name);
        }
        // An exact list, so a track made from the silence left out would be noticed, as would
        // numbering that does not begin at 01.
        ASSERT_EQ(FileNames(out.Path()), expected);
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const fs::path track = out.Path() / expected[i];
            EXPECT_NEAR(ProbeSeconds(track, dir.Path()), c.boundsSeconds[i + 1] - c.boundsSeconds[i], 0.06)
                << expected[i];
            ExpectDecodesCleanly(track, dir.Path());
        }
    }
}

// A sheet's first track starts at 0:00, in the silence: trimmed, it starts
// where the audio does and keeps its title; the tags count the tracks written.
TEST_F(CliSilences, TrimKeepsTheSheetsNamesOnTheTracksWritten) {
    COUPILO_NEEDS_TAGLIB();
    const fs::path padded = folder->Path() / "padded.mp3";
    // The second track starts at 00:04:00, which is 4.0 s, in the silence between the tones. This
    // time is taken as given, without the delay.
    const std::string sheet = "TITLE \"Face A\"\r\nFILE \"padded.mp3\" MP3\r\n"
                              "  TRACK 01 AUDIO\r\n    TITLE \"Un\"\r\n    INDEX 01 00:00:00\r\n"
                              "  TRACK 02 AUDIO\r\n    TITLE \"Deux\"\r\n    INDEX 01 00:04:00\r\n";
    WriteFileBytes(dir / "padded.cue", Bytes(sheet.begin(), sheet.end()));
    ScratchDir out;
    const ToolRun run = RunTool({"split", padded.string(), "--cue", (dir / "padded.cue").string(), "--trim",
                                 "--tag", "--template", "%track% %title%", "--dir", out.Path().string()},
                                dir.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_EQ(FileNames(out.Path()), (std::vector<std::string>{"01 Un.mp3", "02 Deux.mp3"}));
    const double delay = fixture.delaySeconds;
    // Track 1 loses its leading silence and lasts 2.5 s less the delay; track 2 ends where the
    // last tone does and lasts 2.0 s plus the delay.
    EXPECT_NEAR(ProbeSeconds(out / "01 Un.mp3", dir.Path()), 4.0 - (1.5 + delay), 0.06);
    EXPECT_NEAR(ProbeSeconds(out / "02 Deux.mp3", dir.Path()), 6.0 + delay - 4.0, 0.06);
    // Reads the tags back with ffprobe, so that the tool is not judged by its own reading. "2/2"
    // shows that the total counts the written tracks and not the spans left out.
    const ToolRun tags = RunProgram("ffprobe", {"-v", "error", "-show_entries", "format_tags=title,track",
                                                "-of", "default=nw=1", (out / "02 Deux.mp3").string()},
                                    dir.Path());
    EXPECT_EQ(tags.out, "TAG:title=Deux\nTAG:track=2/2\n");
}

// The tracks of a trimmed split are, byte for byte, the inner tracks of the
// same split with the audio's ends as plain cut points, gapless ones too: the
// silence left out changes nothing in what is kept.
TEST_F(CliSilences, TrimmedTracksAreTheInnerTracksOfTheWholeSplit) {
    const fs::path padded = folder->Path() / "padded.mp3";
    // With --trim the search lists the ends of the audio as cuts too: the start of the sound, the
    // middle of the inner silence and the end of the sound, three in all.
    const ToolRun search = RunTool({"silences", padded.string(), "--trim", "--json"}, dir.Path());
    ASSERT_EQ(search.exitCode, 0) << search.err;
    const std::optional<JsonValue> json = JsonValue::Parse(search.out);
    ASSERT_TRUE(json) << search.out;
    std::vector<std::string> times;
    for (const JsonValue& cut : (*json)["cuts"].Items()) {
        // Takes the text and not the number, because --at reads the same notation and nothing is
        // changed by formatting it again.
        times.push_back(cut["time"].String());
    }
    ASSERT_EQ(times.size(), 3u) << search.out;
    for (const bool gapless : {false, true}) {
        SCOPED_TRACE(gapless ? "gapless" : "plain");
        ScratchDir whole;
        ScratchDir trimmed;
        std::vector<std::string> wholeArgs = {"split", padded.string(), "--dir", whole.Path().string()};
        for (const std::string& time : times) {
            wholeArgs.insert(wholeArgs.end(), {"--at", time});
        }
        std::vector<std::string> trimmedArgs = {"split", padded.string(), "--dir", trimmed.Path().string(),
                                                "--at-silences", "--trim"};
        if (gapless) {
            wholeArgs.push_back("--gapless");
            trimmedArgs.push_back("--gapless");
        }
        // The plain split has three cuts and so four tracks, of which the first and last are the
        // silences. The trimmed one writes just the two between.
        ASSERT_EQ(RunTool(wholeArgs, dir.Path()).exitCode, 0);
        ASSERT_EQ(RunTool(trimmedArgs, dir.Path()).exitCode, 0);
        ASSERT_EQ(FileNames(whole.Path()).size(), 4u);
        ASSERT_EQ(FileNames(trimmed.Path()), (std::vector<std::string>{"padded - 01.mp3", "padded - 02.mp3"}));
        for (int n = 1; n <= 2; ++n) {
            char kept[32];
            char inner[32];
            std::snprintf(kept, sizeof kept, "padded - %02d.mp3", n);
            // Numbers differ by one: the trimmed track 01 is track 02 of the whole split, and 02
            // is 03.
            std::snprintf(inner, sizeof inner, "padded - %02d.mp3", n + 1);
            EXPECT_EQ(ReadFileBytes(trimmed / kept), ReadFileBytes(whole / inner)) << kept;
        }
    }
}

// The search fails before any track is planned, so the message is the usual one for an unusable
// source and the folder keeps its one file.
TEST_F(CliSilences, SplitAtSilencesOfAFileItCannotSearchWritesNothing) {
    WriteFileBytes(dir / "text.mp3", Bytes(3000, 'a'));
    const ToolRun run = RunTool({"split", (dir / "text.mp3").string(), "--at-silences"}, dir.Path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Le fichier choisi n'a pas la bonne taille, et corrompu ou ne peut être ouvert illico .\n"
                       "Fichier : " + (dir / "text.mp3").string() + "\n");
    EXPECT_EQ(FileNames(dir.Path()), std::vector<std::string>{"text.mp3"});
}

// ---------------------------------------------------------------- levels

// Silence 1.5 s, tone 2 s, silence 1 s, tone 1.5 s, silence 2 s: the levels
// in the waveform-data layout show the tones and the silences where they are.
TEST_F(CliSilences, LevelsJsonFollowsTheWaveformDataLayout) {
    const fs::path padded = folder->Path() / "padded.mp3";
    // Ten points a second make 44100 / 10 = 4410 samples per point, and one index step is a tenth
    // of a second, which the checks below use as their clock.
    const ToolRun run = RunTool({"levels", padded.string(), "--per-second", "10", "--json"}, dir.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");  // no bar on a stderr that is no terminal
    const std::optional<JsonValue> json = JsonValue::Parse(run.out);
    ASSERT_TRUE(json) << run.out;
    EXPECT_EQ(json->Keys(), (std::vector<std::string>{"version", "channels", "sample_rate", "samples_per_pixel",
                                                      "bits", "length", "data"}));
    EXPECT_EQ((*json)["version"].Number(), 2);
    EXPECT_EQ((*json)["channels"].Number(), 1);
    EXPECT_EQ((*json)["sample_rate"].Number(), 44100);
    EXPECT_EQ((*json)["samples_per_pixel"].Number(), 4410);
    EXPECT_EQ((*json)["bits"].Number(), 8);
    const auto length = static_cast<std::size_t>((*json)["length"].Number());
    // 8 s give 80 points, plus the delay; one point more or less is allowed for a last point that
    // is not full.
    EXPECT_NEAR(static_cast<double>(length), 80.0 + fixture.delaySeconds * 10, 1.0);
    const JsonValue& data = (*json)["data"];
    // Two numbers per point, the minimum at 2 * i and the maximum at 2 * i + 1. Asserted before
    // the loops, which index up to the end.
    ASSERT_EQ(data.Size(), 2 * length);
    for (std::size_t i = 0; i < length; ++i) {
        // The minimum is the maximum with its sign turned, so a single peak stands for both and
        // stays within 127, the top of the 8-bit range.
        EXPECT_EQ(data[2 * i].Number(), -data[2 * i + 1].Number()) << i;
        EXPECT_GE(data[2 * i + 1].Number(), 0) << i;
        EXPECT_LE(data[2 * i + 1].Number(), 127) << i;
    }
    // Tenths of a second: well inside each segment, away from the decoder's lag.
    for (std::size_t tenth : {5u, 12u, 38u, 42u, 65u, 76u}) {
        // 1 and not 0, since an encoded silence may decode to a trace of noise.
        EXPECT_LE(data[2 * tenth + 1].Number(), 1) << "silence at " << tenth;
    }
    for (std::size_t tenth : {17u, 25u, 33u, 48u, 55u}) {
        // 20 of 127 is about -16 dBFS, well below the tone's peak, so the check separates sound
        // from silence without fixing the level.
        EXPECT_GE(data[2 * tenth + 1].Number(), 20) << "tone at " << tenth;
    }
}

// The text: one line per bin with its start, its peak and its RMS in dBFS.
TEST_F(CliSilences, LevelsTextHasALinePerPoint) {
    const fs::path padded = folder->Path() / "padded.mp3";
    // The file lasts about 8 s, so eight points make bins of roughly 1 s, and the bin number is
    // nearly the time in seconds.
    const ToolRun run = RunTool({"levels", padded.string(), "--points", "8"}, dir.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::istringstream lines(run.out);
    std::string line;
    std::vector<double> rms;
    const std::regex layout(R"(^(\d{3}:\d{2}\.\d{2})  (-?\d+\.\d{2})  (-?\d+\.\d{2})$)");
    while (std::getline(lines, line)) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, layout)) << line;
        // A peak can never be below the RMS of the same samples; the columns swapped would fail
        // here.
        EXPECT_GE(std::stod(match[2]), std::stod(match[3])) << line;
        rms.push_back(std::stod(match[3]));
    }
    ASSERT_EQ(rms.size(), 8u) << run.out;
    EXPECT_EQ(run.out.substr(0, 9), "000:00.00");
    // About a second each: silence, then the first tone, ..., then the last silence.
    EXPECT_LT(rms[0], -55.0);
    EXPECT_NEAR(rms[2], -12.0, 1.5);
    EXPECT_NEAR(rms[5], -12.0, 1.5);
    EXPECT_LT(rms[7], -55.0);
}

// Refusals and usage errors print nothing on stdout.
TEST_F(CliSilences, LevelsRefusalsSayWhy) {
    WriteFileBytes(dir / "text.mp3", Bytes(3000, 'a'));
    const fs::path padded = folder->Path() / "padded.mp3";
    // The first two cases are files that cannot be used and give 1; the others are values out of
    // range or options that exclude each other and give 2, although the file itself is good.
    const struct {
        std::vector<std::string> args;
        int exitCode;
        std::string err;  // the start of stderr
    } cases[] = {
        {{"levels", (dir / "absent.mp3").string()}, 1, "Le fichier ne peut pas être ouvert : "},
        {{"levels", (dir / "text.mp3").string()}, 1, "Le fichier choisi n'a pas la bonne taille"},
        {{"levels", padded.string(), "--points", "0"}, 2, "levels : "},
        {{"levels", padded.string(), "--per-second", "101"}, 2, "levels : "},
        {{"levels", padded.string(), "--points", "5", "--per-second", "2"}, 2,
         "levels : --points et --per-second ne vont pas ensemble"},
    };
    for (const auto& c : cases) {
        const ToolRun run = RunTool(c.args, dir.Path());
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args.back();
        EXPECT_EQ(run.out, "");
        // Compares the beginning alone, because paths or wording specific to the option may
        // follow.
        EXPECT_EQ(run.err.substr(0, c.err.size()), c.err) << run.err;
    }
}

}  // namespace
}  // namespace coupilo::test
