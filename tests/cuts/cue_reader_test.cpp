/*
 * Feeds sheets written as string literals to ReadCueSheet and checks what the reader makes of
 * their statements. Describe flattens the parsed sheet into lines of text through the two Text
 * overloads, so a row of the table is one input beside the lines expected of it. Two plain tests
 * follow, one for many tracks and very long lines and one for CueBaseName. The tests share no
 * state, so their order does not matter.
 */
#include "cuts/cue_reader.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace coupilo::cuts {
namespace {

// An absent value becomes a bare dash and a present one keeps its quotes, even when empty. That
// keeps PERFORMER "" apart from a PERFORMER line with nothing after it, which the reader gives as
// no value.
std::string Text(const std::optional<std::string>& value) { return value ? "\"" + *value + "\"" : "-"; }

// Shows the position in frames, 75 to the second, and the file the INDEX belongs to: 04:58:00 is
// 298 x 75 = 22350. The file comes from the index and not from the track, since the two can
// differ.
std::string Text(const std::optional<CueIndexEntry>& index) {
    return index ? std::to_string(index->frames) + "@" + index->fileName : "-";
}

// A sheet as one line for the sheet's own values, then one line a track:
//   sheet title performer index-lines
//   file number-ok index00 index01 title performer
std::vector<std::string> Describe(const CueSheetText& sheet) {
    // The count takes in INDEX lines that the reader refuses or has no track for, as the 18 of the
    // IndexForms case show.
    std::vector<std::string> lines = {"sheet " + Text(sheet.title) + " " + Text(sheet.performer) + " " +
                                      std::to_string(sheet.indexLines)};
    for (const CueTrackEntry& track : sheet.tracks) {
        lines.push_back(track.fileName + " " + (track.numberInRange ? "ok" : "bad") + " " +
                        Text(track.index00) + " " + Text(track.index01) + " " + Text(track.title) + " " +
                        Text(track.performer));
    }
    return lines;
}

struct ReaderCase {
    const char* name;
    std::string text;
    std::vector<std::string> described;
};

void PrintTo(const ReaderCase& c, std::ostream* out) { *out << c.name; }

class CueReaderTable : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(CueReaderTable, ReadsWhatTheSheetSays) {
    EXPECT_EQ(Describe(ReadCueSheet(GetParam().text)), GetParam().described);
}

// In IndexForms, 00 : 01 : 74 is 75 + 74 = 149 frames, and 33750 without colons is taken as
// frames. A valid INDEX replaces an earlier one of the same number, so track 4 ends at 150, while
// the malformed lines of track 3 leave its 225 alone. 4294967297 is 2^32 + 1 and would pass for 1
// if it wrapped in 32 bits. The literal "ignor\xC3\xA9" is closed before its e because a hex
// escape takes in the hex digits that follow it.
INSTANTIATE_TEST_SUITE_P(
    CueReader, CueReaderTable,
    ::testing::Values(
        ReaderCase{"QuotedAndBareValues",
                   "PERFORMER   Groupe sans guillemets  \t\n"
                   "TITLE \"Album\" la suite est ignor\xC3\xA9" "e\n"
                   "FILE Mon disque.mp3 MP3\n"
                   "  TRACK 01 AUDIO\n    TITLE Un mot\n    PERFORMER \"\"\n    INDEX 01 00:00:00\n"
                   "FILE \"C:\\Disques\\Deux.mp3\" WAVE\n"
                   "  TRACK 02 AUDIO\n    TITLE\n    PERFORMER   \n    INDEX 01 00:00:01\n"
                   "FILE seul.mp3\n  TRACK 03 AUDIO\n    INDEX 01 00:00:02\n",
                   {"sheet \"Album\" \"Groupe sans guillemets\" 3",
                    "Mon disque.mp3 ok - 0@Mon disque.mp3 \"Un mot\" \"\"",
                    "C:\\Disques\\Deux.mp3 ok - 1@C:\\Disques\\Deux.mp3 - -",
                    "seul.mp3 ok - 2@seul.mp3 - -"}},
        ReaderCase{"EscapesAndValuesOverLines",
                   "TRACK 01 AUDIO\n"
                   "  TITLE \"Dit \\\"oui\\\" \\ et \\\\ fin\"\n"
                   "  PERFORMER \"Sur\r\ndeux\rlignes\" reste\n"
                   "  INDEX 01 00:00:00\n",
                   {"sheet - - 1", " ok - 0@ \"Dit \"oui\" \\ et \\\\ fin\" \"Sur\r\ndeux\rlignes\""}},
        // A quote left open must not take the statements after it.
        ReaderCase{"QuoteLeftOpenEndsWithItsLine",
                   "FILE \"a.mp3\" MP3\n"
                   "  TRACK 01 AUDIO\n    TITLE \"Sans fin\n    INDEX 01 00:00:01\n"
                   "  TRACK 02 AUDIO\n    TITLE \"Deux\"\n    PERFORMER \"Ouvert\n  encore\n"
                   "    INDEX 01 00:00:02\n"
                   "  TRACK 03 AUDIO\n    TITLE \"Dernier, ouvert \\\"\n    INDEX 01 00:00:03\n",
                   {"sheet - - 3", "a.mp3 ok - 1@a.mp3 \"Sans fin\" -",
                    "a.mp3 ok - 2@a.mp3 \"Deux\" \"Ouvert\"",
                    "a.mp3 ok - 3@a.mp3 \"Dernier, ouvert \"\" -"}},
        ReaderCase{"RemAndOtherStatementsAreSkipped",
                   "REM COMMENT \"ouvert\nREM GENRE Rock\nCATALOG 0000000000000\n"
                   "file \"minuscules.mp3\" mp3\nFILE \"a.mp3\" MP3\n"
                   "  TRACK 01 AUDIO\n    FLAGS DCP\n    ISRC ABCDE1234567\n    PREGAP 00:02:00\n"
                   "    title \"minuscules\"\n    INDEX 01 00:00:00\n    POSTGAP 00:01:00\n"
                   "    TITLES \"Pas un mot cl\xC3\xA9\"\n",
                   {"sheet - - 1", "a.mp3 ok - 0@a.mp3 - -"}},
        ReaderCase{"EveryLineEnd",
                   "FILE \"a.mp3\" MP3\rTRACK 01 AUDIO\r\nINDEX 01 00:00:01\n\n\r\r\n"
                   "TRACK 02 AUDIO\r\n\tINDEX\t01\t00:00:02\r\r"
                   "TRACK 03 AUDIO\n  TITLE \"Fin sans saut de ligne\"\n  INDEX 01 00:00:03",
                   {"sheet - - 3", "a.mp3 ok - 1@a.mp3 - -", "a.mp3 ok - 2@a.mp3 - -",
                    "a.mp3 ok - 3@a.mp3 \"Fin sans saut de ligne\" -"}},
        ReaderCase{"TrackNumbersOutsideOneTo99",
                   "TRACK 00 AUDIO\nTRACK 1 AUDIO\nTRACK 99 AUDIO\nTRACK 100 AUDIO\n"
                   "TRACK 4294967297 AUDIO\nTRACK AUDIO\nTRACK 7x AUDIO\nTRACK 05\n",
                   {"sheet - - 0", " bad - - - -", " ok - - - -", " ok - - - -", " bad - - - -",
                    " bad - - - -", " bad - - - -", " bad - - - -", " ok - - - -"}},
        ReaderCase{"IndexForms",
                   "INDEX 01 00:00:09\n"  // before any track: counted, kept nowhere
                   "TRACK 01 AUDIO\n  INDEX 00 1000:00:00\n  INDEX 01 00 : 01 : 74\n"
                   "TRACK 02 AUDIO\n  INDEX 001 33750\n  INDEX 02 00:05:00\n  INDEX 00 00:04:00\n"
                   "TRACK 03 AUDIO\n  INDEX 01 00:03:00\n  INDEX 01 00:60:00\n  INDEX 100 00:00:00\n"
                   "  INDEX 4294967297 00:00:00\n  INDEX 01 00:00:75\n  INDEX 01 -1:00:00\n"
                   "  INDEX 01 00:00\n  INDEX 01 01:00:00 x\n  INDEX 0100:00:00\n  INDEX\n"
                   "TRACK 04 AUDIO\n  INDEX 01 00:01:00\n  INDEX 01 00:02:00\n",
                   {"sheet - - 18", " ok 4500000@ 149@ - -", " ok 300@ 33750@ - -", " ok - 225@ - -",
                    " ok - 150@ - -"}},
        // Each INDEX refers to the FILE above it, wherever the TRACK line stands.
        ReaderCase{"FileBetweenIndex00AndIndex01",
                   "FILE \"un.mp3\" MP3\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                   "  TRACK 02 AUDIO\n    INDEX 00 04:58:00\n"
                   "FILE \"deux.mp3\" MP3\n    INDEX 01 00:00:00\n",
                   {"sheet - - 3", "un.mp3 ok - 0@un.mp3 - -", "un.mp3 ok 22350@un.mp3 0@deux.mp3 - -"}}),
    [](const ::testing::TestParamInfo<ReaderCase>& info) { return std::string(info.param.name); });

// The reader does not hold the tracks against a limit of 99; that refusal belongs to
// ImportCueSheet. So 250 entries must come back here, though they share the number 01.
TEST(CueReader, ReadsAnyNumberOfTracksAndLinesOfAnyLength) {
    const std::string longTitle(300'000, 't');
    std::string text = "REM " + std::string(500'000, 'r') + "\nFILE \"" + std::string(70'000, 'f') + "\" MP3\n";
    // Title and frame position both follow n, so a track lost or shifted shows up in the checks by
    // index. The last one alone gets the long title.
    for (int n = 1; n <= 250; ++n) {
        text += "TRACK 01 AUDIO\nTITLE \"" + (n == 250 ? longTitle : std::to_string(n)) + "\"\nINDEX 01 " +
                std::to_string(n) + "\n";
    }
    const CueSheetText sheet = ReadCueSheet(text);
    ASSERT_EQ(sheet.tracks.size(), 250u);
    EXPECT_EQ(sheet.indexLines, 250u);
    EXPECT_EQ(sheet.tracks[0].title, "1");
    EXPECT_EQ(sheet.tracks[248].index01->frames, 249);
    EXPECT_EQ(sheet.tracks[249].title, longTitle);
    EXPECT_EQ(sheet.tracks[249].index01->fileName, std::string(70'000, 'f'));
}

// The name starts after the last separator, slash or backslash, even where both are mixed. Without
// a separator the text comes back whole, and a path that ends in one gives an empty name.
TEST(CueReader, BaseNameLeavesOutTheFolderOfEitherSystem) {
    EXPECT_EQ(CueBaseName("C:\\Disques\\CD1.mp3"), "CD1.mp3");
    EXPECT_EQ(CueBaseName("/musique/cd/a.mp3"), "a.mp3");
    EXPECT_EQ(CueBaseName("a/b\\c.mp3"), "c.mp3");
    EXPECT_EQ(CueBaseName("seul.mp3"), "seul.mp3");
    EXPECT_EQ(CueBaseName("dossier/"), "");
}

}  // namespace
}  // namespace coupilo::cuts
