/*
 * Takes CUE sheets through ImportCueSheet and cut lists through ExportCueSheet, then sends lists
 * out and back in to see what survives. Imports are judged by their status and by LinesOf, which
 * reduces the list to time, artist and title; exports by their exact text or by reading it in
 * again. Times change unit on the way: a sheet counts 75 frames to the second, the list
 * hundredths. The later tests go through real files in a scratch directory, some with a hook that
 * makes a chosen file operation fail and stays set until it is cleared.
 */
#include "cuts/cue_sheet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "app/file.h"
#include "split/path_template.h"
#include "tests/support/file_faults.h"
#include "tests/support/scratch_dir.h"

namespace coupilo::cuts {
namespace {

using test::Bytes;
using test::ScratchDir;

// One line of the duration list as the tests compare it.
struct Line {
    std::string timeText;
    std::string artist;
    std::string title;
    friend bool operator==(const Line&, const Line&) = default;
    friend void PrintTo(const Line& line, std::ostream* out) {
        *out << "{" << line.timeText << " \"" << line.artist << "\" \"" << line.title << "\"}";
    }
};

// Keeps the order of the list, so comparing the result also checks the sorting and the entry at
// zero that an import may add.
std::vector<Line> LinesOf(const DurationList& list) {
    std::vector<Line> lines;
    for (const CutPoint& point : list.Lines()) {
        lines.push_back({point.timeText, point.artist, point.title});
    }
    return lines;
}

// Sets the text and the numeric position of a list line from the same time, so the two agree. The
// time must be one that ParseCutTime accepts, because its result is used without a check.
CutPoint Point(const char* timeText, const char* artist = "", const char* title = "") {
    CutPoint point;
    point.timeText = timeText;
    point.position = ParseCutTime(timeText)->Position();
    point.artist = artist;
    point.title = title;
    return point;
}

// Gives a failed check a readable name where the bare enum would print as a number. The results
// are C strings, so the callers wrap one side in std::string: comparing two pointers would compare
// addresses. With no default label, a compiler that warns about unhandled enumerators points here
// when a status is added.
const char* StatusName(CueImportStatus status) {
    switch (status) {
        case CueImportStatus::Imported: return "Imported";
        case CueImportStatus::CannotRead: return "CannotRead";
        case CueImportStatus::NotACueSheet: return "NotACueSheet";
        case CueImportStatus::NoTrack: return "NoTrack";
        case CueImportStatus::TooManyTracks: return "TooManyTracks";
    }
    return "?";
}

// A sheet of one FILE whose tracks are given as (INDEX 01 time, title).
std::string SheetWithTracks(int count) {
    // Track n starts at minute n - 1, so the times are distinct and rising and the first is zero:
    // count tracks give count lines with no entry added in front. Past 99 the %02d fields grow
    // wider, as in TRACK 100 with 99:00:00, and 96 bytes still hold the longest entry of the
    // 1000-track sheet.
    std::string text = "FILE \"a.mp3\" MP3\n";
    for (int n = 1; n <= count; ++n) {
        char track[96];
        std::snprintf(track, sizeof track, "  TRACK %02d AUDIO\n    INDEX 01 %02d:00:00\n", n, n - 1);
        text += track;
    }
    return text;
}

// ---- Import: what a sheet gives --------------------------------------------

// Tracks written with their pregap at the end of the file before: the FILE line
// stands between a track's INDEX 00 and its INDEX 01.
const std::string kGapsAtTheEndSheet =
    "PERFORMER \"Groupe\"\n"
    "FILE \"cd 01.mp3\" MP3\n"
    "  TRACK 01 AUDIO\n    TITLE \"Un\"\n    INDEX 01 00:00:00\n"
    "  TRACK 02 AUDIO\n    TITLE \"Deux\"\n    INDEX 00 04:58:00\n"
    "FILE \"cd 02.mp3\" MP3\n    INDEX 01 00:00:00\n"
    "  TRACK 03 AUDIO\n    TITLE \"Trois\"\n    INDEX 00 03:10:00\n    INDEX 01 03:12:00\n"
    "  TRACK 04 AUDIO\n    TITLE \"Quatre\"\n    INDEX 00 05:00:00\n"
    "FILE \"cd 03.mp3\" MP3\n    INDEX 01 00:00:00\n";

std::string Repeated(const char* utf8, int times) {
    std::string text;
    for (int k = 0; k < times; ++k) {
        text += utf8;
    }
    return text;
}

// One sheet, the source it is imported for and the outcome. The file name in source chooses which
// FILE of the sheet gives the tracks; lines stays empty for a sheet that is refused.
struct ImportCase {
    const char* name;
    std::string sheet;
    const char* source;
    CueImportStatus status;
    std::vector<Line> lines;
};

void PrintTo(const ImportCase& c, std::ostream* out) { *out << c.name; }

class CueImportTable : public ::testing::TestWithParam<ImportCase> {};

// The list is compared after refusals too, so a refused sheet must hand back an empty list and not
// the tracks read before the trouble.
TEST_P(CueImportTable, GivesTheListAddCutPointWouldBuild) {
    const ImportCase& c = GetParam();
    const CueImport result = ImportCueSheet(c.sheet, c.source);
    EXPECT_EQ(StatusName(result.status), std::string(StatusName(c.status)));
    EXPECT_EQ(LinesOf(result.list), c.lines);
}

// Frames become hundredths rounded down: 74 frames are 98.67 hundredths, so 00:02:74 gives
// 000:02.98, and 33750 bare frames are 450 seconds, 007:30.00. The latest start taken is
// 999:59:74; 1000:00:00 is dropped without refusing the sheet. When no track of the chosen file
// starts at zero, a nameless line at 000:00.00 is put in front. The file is chosen by base name
// without regard to case, then without its extension, then as the first one. ZeroByteInside passes
// an explicit length because a plain C string would end at the zero byte.
INSTANTIATE_TEST_SUITE_P(
    CueSheet, CueImportTable,
    ::testing::Values(
        ImportCase{"FrameEdges",
                   "FILE \"a.mp3\" MP3\n"
                   "  TRACK 01 AUDIO\n    TITLE \"Un\"\n    PERFORMER \"A\"\n    INDEX 01 00:00:00\n"
                   "  TRACK 02 AUDIO\n    TITLE \"Deux\"\n    PERFORMER \"B\"\n    INDEX 01 00:01:01\n"
                   "  TRACK 03 AUDIO\n    TITLE \"Trois\"\n    PERFORMER \"C\"\n    INDEX 01 00:02:74\n"
                   "  TRACK 04 AUDIO\n    INDEX 01 03:04:00\n",
                   "a.mp3", CueImportStatus::Imported,
                   {{"000:00.00", "A", "Un"}, {"000:01.01", "B", "Deux"},
                    {"000:02.98", "C", "Trois"}, {"003:04.00", "", ""}}},
        ImportCase{"MinutesFrom99On",
                   "FILE \"a.mp3\" MP3\n"
                   "  TRACK 01 AUDIO\n    INDEX 01 99:59:74\n"
                   "  TRACK 02 AUDIO\n    INDEX 01 100:00:00\n"
                   "  TRACK 03 AUDIO\n    INDEX 01 999:59:74\n"
                   "  TRACK 04 AUDIO\n    INDEX 01 1000:00:00\n"
                   "  TRACK 05 AUDIO\n    INDEX 01 99999999999:00:00\n",
                   "a.mp3", CueImportStatus::Imported,
                   {{"000:00.00", "", ""}, {"099:59.98", "", ""}, {"100:00.00", "", ""},
                    {"999:59.98", "", ""}}},
        ImportCase{"MissingPerformerTakesTheSheets",
                   "PERFORMER \"Groupe\"\nTITLE \"Album\"\nFILE \"a.mp3\" MP3\n"
                   "  TRACK 01 AUDIO\n    TITLE \"Un\"\n    INDEX 01 00:00:00\n"
                   "  TRACK 02 AUDIO\n    TITLE \"Deux\"\n    PERFORMER \"Invite\"\n    INDEX 01 01:00:00\n"
                   "  TRACK 03 AUDIO\n    INDEX 01 02:00:00\n",
                   "a.mp3", CueImportStatus::Imported,
                   {{"000:00.00", "Groupe", "Un"}, {"001:00.00", "Invite", "Deux"},
                    {"002:00.00", "Groupe", ""}}},
        ImportCase{"NoPerformerAnywhere",
                   "FILE \"a.mp3\" MP3\n  TRACK 01 AUDIO\n    TITLE \"Un\"\n    INDEX 01 00:00:00\n",
                   "a.mp3", CueImportStatus::Imported, {{"000:00.00", "", "Un"}}},
        ImportCase{"SecondFileMatchesTheSourceWithoutCase",
                   "FILE \"C:\\Disques\\CD1.mp3\" MP3\n"
                   "  TRACK 01 AUDIO\n    TITLE \"Un\"\n    INDEX 01 00:00:00\n"
                   "  TRACK 02 AUDIO\n    TITLE \"Deux\"\n    INDEX 01 04:00:00\n"
                   "FILE \"CD2.MP3\" MP3\n"
                   "  TRACK 03 AUDIO\n    TITLE \"Trois\"\n    INDEX 01 00:00:00\n"
                   "  TRACK 04 AUDIO\n    TITLE \"Quatre\"\n    INDEX 01 05:00:00\n",
                   "/musique/cd2.mp3", CueImportStatus::Imported,
                   {{"000:00.00", "", "Trois"}, {"005:00.00", "", "Quatre"}}},
        ImportCase{"NoFileMatchesTakesTheFirst",
                   "FILE \"cd1.mp3\" MP3\n"
                   "  TRACK 01 AUDIO\n    TITLE \"Un\"\n    INDEX 01 00:00:00\n"
                   "  TRACK 02 AUDIO\n    TITLE \"Deux\"\n    INDEX 01 04:00:00\n"
                   "FILE \"cd2.mp3\" MP3\n"
                   "  TRACK 03 AUDIO\n    TITLE \"Trois\"\n    INDEX 01 00:00:00\n",
                   "autre.mp3", CueImportStatus::Imported,
                   {{"000:00.00", "", "Un"}, {"004:00.00", "", "Deux"}}},
        ImportCase{"FileMatchesButForItsExtension",
                   "FILE \"cd1.wav\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"Un\"\n    INDEX 01 00:00:00\n"
                   "FILE \"cd2.flac\" WAVE\n  TRACK 02 AUDIO\n    TITLE \"Deux\"\n    INDEX 01 00:00:00\n"
                   "  TRACK 03 AUDIO\n    TITLE \"Trois\"\n    INDEX 01 03:00:00\n",
                   "CD2.mp3", CueImportStatus::Imported,
                   {{"000:00.00", "", "Deux"}, {"003:00.00", "", "Trois"}}},
        ImportCase{"Index00WhenNoIndex01ElseSkipped",
                   "FILE \"a.mp3\" MP3\n"
                   "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                   "  TRACK 02 AUDIO\n    TITLE \"Zero seul\"\n    INDEX 00 01:00:00\n"
                   "  TRACK 03 AUDIO\n    TITLE \"Les deux\"\n    INDEX 00 02:00:00\n    INDEX 01 02:02:00\n"
                   "  TRACK 04 AUDIO\n    TITLE \"Aucun\"\n    PREGAP 00:02:00\n",
                   "a.mp3", CueImportStatus::Imported,
                   {{"000:00.00", "", ""}, {"001:00.00", "", "Zero seul"},
                    {"002:02.00", "", "Les deux"}}},
        ImportCase{"MalformedIndexCountsAsMissing",
                   "FILE \"a.mp3\" MP3\n"
                   "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                   "  TRACK 02 AUDIO\n    TITLE \"Minutes wrap\"\n    INDEX 01 4294967297:00:00\n"
                   "  TRACK 03 AUDIO\n    TITLE \"Index wraps\"\n    INDEX 00 02:00:00\n"
                   "    INDEX 4294967297 03:00:00\n"
                   "  TRACK 04 AUDIO\n    TITLE \"Seconds\"\n    INDEX 01 04:60:00\n"
                   "  TRACK 05 AUDIO\n    TITLE \"Frames\"\n    INDEX 01 05:00:75\n"
                   "  TRACK 06 AUDIO\n    TITLE \"Blanks\"\n    INDEX 01 06 : 00 : 01\n"
                   "  TRACK 07 AUDIO\n    TITLE \"Frames only\"\n    INDEX 01 33750\n"
                   "  TRACK 08 AUDIO\n    TITLE \"Trailing\"\n    INDEX 01 08:00:00 x\n",
                   "a.mp3", CueImportStatus::Imported,
                   {{"000:00.00", "", ""}, {"002:00.00", "", "Index wraps"},
                    {"006:00.01", "", "Blanks"}, {"007:30.00", "", "Frames only"}}},
        ImportCase{"RepeatedTimeKeptOnceAndOrderRestored",
                   "FILE \"a.mp3\" MP3\n"
                   "  TRACK 01 AUDIO\n    TITLE \"Tard\"\n    INDEX 01 09:00:00\n"
                   "  TRACK 02 AUDIO\n    TITLE \"Premier\"\n    INDEX 01 03:00:00\n"
                   "  TRACK 03 AUDIO\n    TITLE \"Double\"\n    INDEX 01 03:00:00\n"
                   "  TRACK 04 AUDIO\n    TITLE \"Debut\"\n    INDEX 01 00:00:00\n",
                   "a.mp3", CueImportStatus::Imported,
                   {{"000:00.00", "", "Debut"}, {"003:00.00", "", "Premier"},
                    {"009:00.00", "", "Tard"}}},
        ImportCase{"FirstTrackLaterGetsAZeroEntry",
                   "FILE \"a.mp3\" MP3\n  TRACK 01 AUDIO\n    TITLE \"Un\"\n    INDEX 01 00:02:00\n",
                   "a.mp3", CueImportStatus::Imported, {{"000:00.00", "", ""}, {"000:02.00", "", "Un"}}},
        ImportCase{"CrLfAndNoFinalLineFeed",
                   "FILE \"a.mp3\" MP3\r\n  TRACK 01 AUDIO\r\n    TITLE \"Un\"\r\n    INDEX 01 00:00:00",
                   "a.mp3", CueImportStatus::Imported, {{"000:00.00", "", "Un"}}},
        ImportCase{"CrOnlyLines",
                   "FILE \"a.mp3\" MP3\r  TRACK 01 AUDIO\r    TITLE \"Un\"\r    INDEX 01 00:00:00\r"
                   "  TRACK 02 AUDIO\r    TITLE \"Deux\"\r    INDEX 01 01:00:00\r",
                   "a.mp3", CueImportStatus::Imported, {{"000:00.00", "", "Un"}, {"001:00.00", "", "Deux"}}},
        ImportCase{"NoFileLineAtAll",
                   "TRACK 01 AUDIO\n  TITLE \"Un\"\n  INDEX 01 00:00:00\n", "a.mp3",
                   CueImportStatus::Imported, {{"000:00.00", "", "Un"}}},
        ImportCase{"EscapedQuoteAndLineBreakInsideAValue",
                   "FILE \"a.mp3\" MP3\n  TRACK 01 AUDIO\n    TITLE \"Dit \\\"oui\\\"\"\n"
                   "    PERFORMER \"Deux\nlignes\"\n    INDEX 01 00:00:00\n",
                   "a.mp3", CueImportStatus::Imported, {{"000:00.00", "Deux lignes", "Dit \"oui\""}}},
        ImportCase{"BareValuesAndAQuoteLeftOpen",
                   "PERFORMER Groupe du disque\nFILE concert live.mp3 MP3\n"
                   "  TRACK 01 AUDIO\n    TITLE Premier titre\n    INDEX 01 00:00:00\n"
                   "  TRACK 02 AUDIO\n    TITLE \"Sans fin\n    INDEX 01 01:00:00\n"
                   "  TRACK 03 AUDIO\n    TITLE \"Ferm\xC3\xA9\"\n    INDEX 01 02:00:00\n",
                   "/musique/Concert Live.mp3", CueImportStatus::Imported,
                   {{"000:00.00", "Groupe du disque", "Premier titre"},
                    {"001:00.00", "Groupe du disque", "Sans fin"},
                    {"002:00.00", "Groupe du disque", "Ferm\xC3\xA9"}}},
        ImportCase{"GapsAtTheEndFirstFile", kGapsAtTheEndSheet, "cd 01.mp3", CueImportStatus::Imported,
                   {{"000:00.00", "Groupe", "Un"}}},
        ImportCase{"GapsAtTheEndSecondFile", kGapsAtTheEndSheet, "cd 02.mp3", CueImportStatus::Imported,
                   {{"000:00.00", "Groupe", "Deux"}, {"003:12.00", "Groupe", "Trois"}}},
        ImportCase{"GapsAtTheEndLastFile", kGapsAtTheEndSheet, "CD 03.MP3", CueImportStatus::Imported,
                   {{"000:00.00", "Groupe", "Quatre"}}},
        ImportCase{"Index00OnlyEverywhere",
                   "FILE \"a.mp3\" MP3\n"
                   "  TRACK 01 AUDIO\n    TITLE \"Un\"\n    INDEX 00 00:00:00\n"
                   "  TRACK 02 AUDIO\n    TITLE \"Deux\"\n    INDEX 00 02:00:00\n",
                   "a.mp3", CueImportStatus::Imported, {{"000:00.00", "", "Un"}, {"002:00.00", "", "Deux"}}},
        ImportCase{"TrackNumbersOutsideOneTo99AreLeftOut",
                   "FILE \"a.mp3\" MP3\n"
                   "  TRACK 00 AUDIO\n    TITLE \"Zero\"\n    INDEX 01 00:00:00\n"
                   "  TRACK 01 AUDIO\n    TITLE \"Un\"\n    INDEX 01 01:00:00\n"
                   "  TRACK 100 AUDIO\n    TITLE \"Cent\"\n    INDEX 01 02:00:00\n"
                   "  TRACK 4294967298 AUDIO\n    TITLE \"Enorme\"\n    INDEX 01 03:00:00\n",
                   "a.mp3", CueImportStatus::Imported, {{"000:00.00", "", ""}, {"001:00.00", "", "Un"}}},
        // Numbers that wrap round in 32 or 64 bits give no small, valid-looking time.
        ImportCase{"HugeNumbersNeverWrap",
                   "FILE \"a.mp3\" MP3\n"
                   "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                   "  TRACK 02 AUDIO\n    TITLE \"Minutes\"\n    INDEX 01 18446744073709551616:00:01\n"
                   "  TRACK 03 AUDIO\n    TITLE \"Frames\"\n    INDEX 01 18446744073709551617\n"
                   "  TRACK 04 AUDIO\n    TITLE \"Index\"\n    INDEX 00 04:00:00\n"
                   "    INDEX 18446744073709551617 00:00:02\n",
                   "a.mp3", CueImportStatus::Imported, {{"000:00.00", "", ""}, {"004:00.00", "", "Index"}}},
        ImportCase{"LongLinesAreRead",
                   "REM COMMENT \"" + std::string(200'000, 'c') + "\"\nFILE \"a.mp3\" MP3\n  TRACK 01 AUDIO\n"
                   "    TITLE \"" + Repeated("\xC3\xA9", 5000) + "\"\n    PERFORMER " +
                       std::string(3000, 'p') + "\n    INDEX 01 00:00:00\n"
                   "  TRACK 02 AUDIO\n    INDEX 01 01:00:00",
                   "a.mp3", CueImportStatus::Imported,
                   {{"000:00.00", std::string(100, 'p'), Repeated("\xC3\xA9", 100)}, {"001:00.00", "", ""}}},
        ImportCase{"TracksButNoIndexAtAll",
                   "FILE \"a.mp3\" MP3\n  TRACK 01 AUDIO\n    TITLE \"Un\"\n  TRACK 02 AUDIO\n", "a.mp3",
                   CueImportStatus::NotACueSheet, {}},
        ImportCase{"NinetyNineTracks", SheetWithTracks(99), "a.mp3", CueImportStatus::Imported,
                   [] {
                       std::vector<Line> lines;
                       for (int n = 0; n < 99; ++n) {
                           lines.push_back({FormatCutTime(CutTime{static_cast<unsigned>(n), 0, 0}), "", ""});
                       }
                       return lines;
                   }()},
        ImportCase{"HundredTracks", SheetWithTracks(100), "a.mp3", CueImportStatus::TooManyTracks, {}},
        ImportCase{"ThousandTracks", SheetWithTracks(1000), "a.mp3", CueImportStatus::TooManyTracks, {}},
        // A TRACK line counts even when it gives no usable track.
        ImportCase{"HundredthTrackWithoutIndex", SheetWithTracks(99) + "  TRACK 100 AUDIO\n", "a.mp3",
                   CueImportStatus::TooManyTracks, {}},
        ImportCase{"Garbage", "Ceci n'est pas une feuille.\n\x01\x02\x03 12:34:56\n", "a.mp3",
                   CueImportStatus::NotACueSheet, {}},
        ImportCase{"EmptyFile", "", "a.mp3", CueImportStatus::NotACueSheet, {}},
        ImportCase{"NoTrackEntry", "PERFORMER \"Groupe\"\nFILE \"a.mp3\" MP3\n", "a.mp3",
                   CueImportStatus::NotACueSheet, {}},
        ImportCase{"LowerCaseKeywords", "file \"a.mp3\" mp3\ntrack 01 audio\nindex 01 00:00:00\n",
                   "a.mp3", CueImportStatus::NotACueSheet, {}},
        ImportCase{"NoTrackHasAStart",
                   "FILE \"a.mp3\" MP3\n  TRACK 01 AUDIO\n    TITLE \"Un\"\n"
                   "  TRACK 02 AUDIO\n    INDEX 01 1000:00:00\n",
                   "a.mp3", CueImportStatus::NoTrack, {}},
        ImportCase{"ChosenFileHasNoStart",
                   "FILE \"a.mp3\" MP3\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                   "FILE \"b.mp3\" MP3\n  TRACK 02 AUDIO\n    TITLE \"Sans index\"\n",
                   "b.mp3", CueImportStatus::NoTrack, {}},
        ImportCase{"ZeroByteInside",
                   std::string("FILE \"a.mp3\" MP3\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                               "  TRACK 02 AUDIO\n\0    INDEX 01 01:00:00\n",
                               81),
                   "a.mp3", CueImportStatus::NotACueSheet, {}},
        ImportCase{"LongUnquotedWordIsCutLikeAnyName",
                   "FILE \"a.mp3\" MP3\n  TRACK 01 AUDIO\n    TITLE " + std::string(3000, 'x') +
                       "\n    INDEX 01 00:00:00\n",
                   "a.mp3", CueImportStatus::Imported, {{"000:00.00", "", std::string(100, 'x')}}}),
    [](const ::testing::TestParamInfo<ImportCase>& info) { return std::string(info.param.name); });

// ---- Import: text encodings -------------------------------------------------

struct EncodingCase {
    const char* name;
    std::string titleLine;  // the bytes of the TITLE line, without its line feed
    std::string title;      // as UTF-8
};

void PrintTo(const EncodingCase& c, std::ostream* out) { *out << c.name; }

class CueEncodings : public ::testing::TestWithParam<EncodingCase> {};

// The bytes of titleLine go in unchanged and the rest of the sheet is plain ASCII, which reads the
// same in both encodings, so the title by itself decides how the text is taken.
TEST_P(CueEncodings, TitlesComeOutAsUtf8) {
    const EncodingCase& c = GetParam();
    const std::string sheet = "FILE \"a.mp3\" MP3\n  TRACK 01 AUDIO\n    " + c.titleLine +
                              "\n    INDEX 01 00:00:00\n";
    const CueImport result = ImportCueSheet(sheet, "a.mp3");
    ASSERT_EQ(StatusName(result.status), std::string("Imported"));
    ASSERT_EQ(result.list.Count(), 1);
    EXPECT_EQ(result.list.Line(0).title, c.title);
}

// In Windows-1252 the byte 80 is the euro sign, 92 a curly apostrophe and 9C the letter œ, which
// take two or three bytes each in UTF-8. Byte 81 has no character there and comes through as
// U+0081, the bytes C2 81. In the mixed case the lone E9 is not valid UTF-8, so the pair C3 A9
// before it is read as two characters, Ã and ©.
INSTANTIATE_TEST_SUITE_P(
    CueSheet, CueEncodings,
    ::testing::Values(
        EncodingCase{"Utf8", "TITLE \"\xC3\x89t\xC3\xA9 \xE2\x82\xAC\"", "\xC3\x89t\xC3\xA9 \xE2\x82\xAC"},
        EncodingCase{"Windows1252", "TITLE \"\xC9t\xE9 \x80 l\x92\x9C\x81\"",
                     "\xC3\x89t\xC3\xA9 \xE2\x82\xAC l\xE2\x80\x99\xC5\x93\xC2\x81"},
        // One stray byte makes the whole text Windows-1252, valid pairs included.
        EncodingCase{"MixedIsWindows1252", "TITLE \"\xC3\xA9 \xE9\"", "\xC3\x83\xC2\xA9 \xC3\xA9"}),
    [](const ::testing::TestParamInfo<EncodingCase>& info) { return std::string(info.param.name); });

// UTF-8 text as UTF-16 with its BOM, for the sheets some Windows programs write.
std::string Utf16WithBom(std::string_view utf8, bool bigEndian) {
    // Decoding to code points first keeps the surrogate arithmetic apart from the UTF-8 steps. The
    // input must be well-formed UTF-8: continuation bytes are read on the strength of the lead
    // byte, with no check against the end.
    std::u32string points;
    for (std::size_t at = 0; at < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[at]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // The shift leaves the payload bits of the lead byte: 7F >> 2 is 1F for a pair, then 0F
        // for three bytes and 07 for four. The pair C3 A9 starts as 3, and the loop below makes it
        // (3 << 6) | 29 = E9, the letter é, in hexadecimal.
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            c = (c << 6) | (static_cast<unsigned char>(utf8[at + k]) & 0x3F);
        }
        points += c;
        at += length;
    }
    std::string out;
    // Writes a 16-bit unit as two bytes in the chosen order. A value above FFFF would lose its
    // upper bits, so the loop below splits those first.
    auto put = [&](char32_t unit) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    };
    put(0xFEFF);
    for (const char32_t c : points) {
        // Characters beyond the 16-bit plane need a surrogate pair. For U+1F3B5, subtracting 10000
        // leaves F3B5; its upper bits 3C give D83C and its lower ten bits 3B5 give DFB5.
        if (c >= 0x10000) {
            put(0xD800 + ((c - 0x10000) >> 10));
            put(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            put(c);
        }
    }
    return out;
}

struct BomCase {
    const char* name;
    std::string (*wrap)(const std::string& utf8);
};

void PrintTo(const BomCase& c, std::ostream* out) { *out << c.name; }

class CueByteOrderMarks : public ::testing::TestWithParam<BomCase> {};

TEST_P(CueByteOrderMarks, GiveTheSameListAsPlainUtf8) {
    // "Été", a musical note outside the 16-bit plane, and the file name accented.
    const std::string sheet =
        "PERFORMER \"Chœur\"\nFILE \"Disque \xC3\xA9t\xC3\xA9.mp3\" MP3\n"
        "  TRACK 01 AUDIO\n    TITLE \"\xC3\x89t\xC3\xA9 \xF0\x9F\x8E\xB5\"\n    INDEX 01 00:00:00\n"
        "  TRACK 02 AUDIO\n    TITLE \"Deux\"\n    INDEX 01 02:30:00\n"
        "FILE \"autre.mp3\" MP3\n  TRACK 03 AUDIO\n    INDEX 01 00:00:00\n";
    // Track 3 stands under another FILE and is left out. The artist comes from the sheet's own
    // PERFORMER line, as neither of the two tracks has one.
    const std::vector<Line> expected = {{"000:00.00", "Chœur", "\xC3\x89t\xC3\xA9 \xF0\x9F\x8E\xB5"},
                                        {"002:30.00", "Chœur", "Deux"}};
    const CueImport result = ImportCueSheet(GetParam().wrap(sheet), "disque \xC3\xA9t\xC3\xA9.mp3");
    EXPECT_EQ(StatusName(result.status), std::string("Imported"));
    EXPECT_EQ(LinesOf(result.list), expected);
}

INSTANTIATE_TEST_SUITE_P(
    CueSheet, CueByteOrderMarks,
    ::testing::Values(BomCase{"NoBom", [](const std::string& s) { return s; }},
                      BomCase{"Utf8Bom", [](const std::string& s) { return "\xEF\xBB\xBF" + s; }},
                      BomCase{"Utf16LittleEndian",
                              [](const std::string& s) { return Utf16WithBom(s, false); }},
                      BomCase{"Utf16BigEndian",
                              [](const std::string& s) { return Utf16WithBom(s, true); }}),
    [](const ::testing::TestParamInfo<BomCase>& info) { return std::string(info.param.name); });

// Damaged UTF-16 is refused as a whole and not read up to the damage, even though the three
// statements before it are complete.
TEST(CueSheet, BrokenUtf16IsNoSheet) {
    const std::string sheet = Utf16WithBom("FILE \"a.mp3\" MP3\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", false);
    // One byte more makes the length odd, so the last 16-bit unit is half missing.
    EXPECT_EQ(StatusName(ImportCueSheet(sheet + "x", "a.mp3").status), std::string("NotACueSheet"));
    std::string unpaired = sheet;
    // The unit D800 in little-endian order. Its first byte is zero, so the length has to be given
    // or the string would come out empty.
    unpaired += std::string("\x00\xD8", 2);  // a high surrogate with nothing after it
    EXPECT_EQ(StatusName(ImportCueSheet(unpaired, "a.mp3").status), std::string("NotACueSheet"));
}

// Both names are over the limit of 100 characters: the title has 150 of two bytes, the performer
// 101 of one byte, the smallest excess.
TEST(CueSheet, NamesAreCutToAHundredCharactersNotBytes) {
    std::string longTitle;
    for (int k = 0; k < 150; ++k) {
        longTitle += "\xC3\xA9";  // é, two bytes
    }
    const std::string sheet = "FILE \"a.mp3\" MP3\n  TRACK 01 AUDIO\n    TITLE \"" + longTitle +
                              "\"\n    PERFORMER \"" + std::string(101, 'p') +
                              "\"\n    INDEX 01 00:00:00\n";
    const CueImport result = ImportCueSheet(sheet, "a.mp3");
    ASSERT_EQ(result.list.Count(), 1);
    // A hundred characters of two bytes are 200 bytes; a limit counted in bytes would stop at 50
    // characters.
    EXPECT_EQ(result.list.Line(0).title, longTitle.substr(0, 200));
    EXPECT_EQ(result.list.Line(0).artist, std::string(100, 'p'));
}

// The names stay in the list as the sheet has them; it is the building of a track's file name that
// must take out what could lead to another folder. The test therefore follows the imported line
// through BuildPathTemplate and ExpandTrackName.
TEST(CueSheet, SlashesAndDotsInNamesKeepTracksInTheirFolder) {
    const std::string sheet =
        "FILE \"a.mp3\" MP3\n  TRACK 01 AUDIO\n    TITLE \"../../Titre/avec\\\\barres\"\n"
        "    PERFORMER \"..\"\n    INDEX 01 00:00:00\n";
    const CueImport result = ImportCueSheet(sheet, "a.mp3");
    ASSERT_EQ(result.list.Count(), 1);
    EXPECT_EQ(result.list.Line(0).title, "../../Titre/avec\\\\barres");

    const std::string folder = std::string("musique") + split::kFolderSeparator;
    const split::BuiltTemplate built = split::BuildPathTemplate(folder, folder + "source.mp3", "%artist% - %title%");
    ASSERT_EQ(built.status, split::NameStatus::Ok);
    const split::TrackName name = split::ExpandTrackName(built.pathTemplate, folder + "source.mp3", &result.list.Line(0), 0);
    ASSERT_EQ(name.status, split::NameStatus::Ok);
    // What is left after the folder has to be one plain file name, with no slash or backslash in
    // it and not the parent directory.
    const std::string fileName = name.path.substr(folder.size());
    EXPECT_TRUE(name.path.starts_with(folder)) << name.path;
    EXPECT_EQ(fileName.find_first_of("/\\"), std::string::npos) << name.path;
    EXPECT_NE(fileName, "..");
}

TEST(CueSheet, ARefusedSheetLeavesNothingForTheNextParse) {
    // A failed parse must not spoil the next one, which here also lacks its
    // final line feed.
    const std::string good = "FILE \"a.mp3\" MP3\nTRACK 01 AUDIO\nTITLE \"Un\"\nINDEX 01 00:00:00";
    // Refusals that stop in different states: inside an open quote, after a FILE line, after a
    // bare keyword and inside a track without an INDEX. The good sheet is parsed straight after
    // each, so anything carried over would show in its list.
    for (const char* bad : {"TITLE \"jamais ferme\n", "FILE \"a.mp3\" MP3\n", "REM", "TRACK 01 AUDIO\n"}) {
        EXPECT_EQ(StatusName(ImportCueSheet(bad, "a.mp3").status), std::string("NotACueSheet")) << bad;
        const CueImport result = ImportCueSheet(good, "a.mp3");
        EXPECT_EQ(LinesOf(result.list), (std::vector<Line>{{"000:00.00", "", "Un"}})) << bad;
    }
}

TEST(CueSheet, ParsingPrintsNothing) {
    ::testing::internal::CaptureStderr();
    // Both inputs carry INDEX numbers far out of range, the second one among valid tracks. The
    // parser has to take them without a word on stderr; what it returns does not matter here.
    ImportCueSheet("Ceci n'est pas une feuille\nINDEX 99999999999 00:00:00\n", "a.mp3");
    ImportCueSheet(SheetWithTracks(2) + "  TRACK 03 AUDIO\n    INDEX 4294967295 01:00:00\n", "a.mp3");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(CueSheet, HostileBytesNeverCrash) {
    // Mutations of a valid sheet: bytes replaced, inserted and cut, each parse
    // checked by the sanitizer build. The outcome only has to be one of the five.
    const std::string seed =
        "PERFORMER \"P\"\nFILE \"a.mp3\" MP3\n  TRACK 01 AUDIO\n    TITLE \"Un\"\n    INDEX 00 00:00:00\n"
        "    INDEX 01 00:01:00\n  TRACK 02 AUDIO\n    FLAGS DCP\n    INDEX 01 01:02:03\n"
        "REM GENRE Rock\nREM REPLAYGAIN_TRACK_GAIN -1 dB\n";
    const std::string alphabet = "\"' \t\r\n:0123456789TRACKINDEXFILEMP3REM\\\x80\xC3\xFF\x01";
    // A fixed seed gives the same mutations on each run, so a failing round can be repeated.
    std::mt19937 random(20261222);
    for (int round = 0; round < 3000; ++round) {
        std::string sheet = seed;
        const int edits = 1 + static_cast<int>(random() % 8);
        for (int k = 0; k < edits; ++k) {
            // The position may be one past the end, where an insert appends and a replacement is
            // skipped. The + 1 also keeps the divisor from being zero once erasing has emptied the
            // sheet.
            const std::size_t at = random() % (sheet.size() + 1);
            const char byte = alphabet[random() % alphabet.size()];
            switch (random() % 3) {
                case 0: if (at < sheet.size()) sheet[at] = byte; break;
                case 1: sheet.insert(at, 1 + random() % 40, byte); break;
                default: sheet.erase(at, random() % 20); break;
            }
        }
        const CueImport result = ImportCueSheet(sheet, "a.mp3");
        // Whatever the bytes, an accepted sheet must give a usable list: at least one line, the
        // first at zero, no position past the latest one and no title longer than kMaxNameChars at
        // UTF-8's four bytes a character. A refused sheet must give no line.
        if (result.status == CueImportStatus::Imported) {
            ASSERT_GE(result.list.Count(), 1);
            ASSERT_EQ(result.list.Line(0).position, 0);
            for (const CutPoint& point : result.list.Lines()) {
                ASSERT_LE(point.position, kLatestPosition);
                ASSERT_LE(point.title.size(), 4 * kMaxNameChars);
            }
        } else {
            ASSERT_EQ(result.list.Count(), 0);
        }
    }
}

// ---- Export -----------------------------------------------------------------

TEST(CueSheet, ExportWritesTheSheetOfTheList) {
    // The times fall between frames and are rounded up: .98 is 73.5 frames and becomes 74, .01 is
    // 0.75 and becomes 1. Rounding down would make them read back a hundredth early.
    const std::vector<CutPoint> lines = {
        Point("000:00.00", "Édith", "La \"Vie\" en rose"),
        Point("003:25.98", "", "Sans artiste"),
        Point("104:05.01", "Seul artiste", ""),
    };
    const CueExport sheet = ExportCueSheet(lines, "/home/moi/Mes.Disques/Concert live.mp3");
    ASSERT_EQ(sheet.status, CueExportStatus::Written);
    // Double quotes in a title become apostrophes, and a name that is empty gets no line at all.
    // Minutes take a third digit when they need it, FILE has the source's name without its
    // folders, and lines end in CR LF.
    EXPECT_EQ(sheet.text,
              "REM COMMENT \"MP3 Coupilo v1.5\"\r\n"
              "FILE \"Concert live.mp3\" MP3\r\n"
              "  TRACK 01 AUDIO\r\n"
              "    TITLE \"La 'Vie' en rose\"\r\n"
              "    PERFORMER \"Édith\"\r\n"
              "    INDEX 01 00:00:00\r\n"
              "  TRACK 02 AUDIO\r\n"
              "    TITLE \"Sans artiste\"\r\n"
              "    INDEX 01 03:25:74\r\n"
              "  TRACK 03 AUDIO\r\n"
              "    PERFORMER \"Seul artiste\"\r\n"
              "    INDEX 01 104:05:01\r\n");
}

struct FrameCase {
    std::vector<const char*> times;
    std::vector<const char*> indexes;  // INDEX 01 of each line, in order
};

void PrintTo(const FrameCase& c, std::ostream* out) {
    for (const char* time : c.times) {
        *out << time << " ";
    }
}

class CueExportFrames : public ::testing::TestWithParam<FrameCase> {};

TEST_P(CueExportFrames, TakeTheFirstFrameThatGivesTheTimeBack) {
    std::vector<CutPoint> lines;
    for (const char* time : GetParam().times) {
        lines.push_back(Point(time));
    }
    const CueExport sheet = ExportCueSheet(lines, "a.mp3");
    ASSERT_EQ(sheet.status, CueExportStatus::Written);
    std::vector<std::string> indexes;
    // Collects the INDEX 01 times out of the text: 9 is the length of the searched words with
    // their last space, and the CR ends the time. The search goes on from at + 1, past the match
    // just found.
    for (std::size_t at = sheet.text.find("INDEX 01 "); at != std::string::npos;
         at = sheet.text.find("INDEX 01 ", at + 1)) {
        indexes.push_back(sheet.text.substr(at + 9, sheet.text.find('\r', at) - at - 9));
    }
    EXPECT_EQ(indexes, std::vector<std::string>(GetParam().indexes.begin(), GetParam().indexes.end()));
}

// A time goes to the first frame that is not before it: .99 is 74.25 frames, so it moves up to
// frame 75, the next second. When the line before has taken that frame, the next one is used:
// 99:59.99 becomes 100:00:00, which pushes 100:00.00 on to 100:00:01, and .05, at 3.75 frames,
// finds 4 taken and gets 5. Without that step two lines would share a start, and the import keeps
// a repeated time once.
INSTANTIATE_TEST_SUITE_P(
    CueSheet, CueExportFrames,
    ::testing::Values(
        FrameCase{{"000:00.00", "000:00.01", "000:00.98", "000:01.99"},
                  {"00:00:00", "00:00:01", "00:00:74", "00:02:00"}},
        FrameCase{{"000:00.00", "099:59.99", "100:00.00", "999:59.98"},
                  {"00:00:00", "100:00:00", "100:00:01", "999:59:74"}},
        // 999:59.99 has no frame of its own below 1000 minutes: the last one.
        FrameCase{{"000:00.00", "999:59.99"}, {"00:00:00", "999:59:74"}},
        // .03 and .04 both round up to frame 3: the later line moves one frame on.
        FrameCase{{"000:00.00", "000:00.03", "000:00.04", "000:00.05"},
                  {"00:00:00", "00:00:03", "00:00:04", "00:00:05"}},
        // Lines out of order are written in time order.
        FrameCase{{"002:00.00", "000:00.00", "001:00.00"}, {"00:00:00", "01:00:00", "02:00:00"}}));

TEST(CueSheet, ExportRefusesAnEmptyListAndMoreThan99Tracks) {
    EXPECT_EQ(ExportCueSheet({}, "a.mp3").status, CueExportStatus::EmptyList);
    std::vector<CutPoint> lines;
    for (unsigned n = 0; n < 99; ++n) {
        lines.push_back(Point(FormatCutTime(CutTime{n, 0, 0}).c_str()));
    }
    const CueExport sheet = ExportCueSheet(lines, "a.mp3");
    ASSERT_EQ(sheet.status, CueExportStatus::Written);
    // The last track is there with its own time, and the import takes the whole sheet back: the
    // limit itself is allowed on both sides.
    EXPECT_NE(sheet.text.find("  TRACK 99 AUDIO\r\n    INDEX 01 98:00:00\r\n"), std::string::npos);
    EXPECT_EQ(ImportCueSheet(sheet.text, "a.mp3").list.Count(), 99);

    lines.push_back(Point("099:00.00"));
    // With a name, the line at zero is a track of its own, so the list has 100 of them.
    lines.front().title = "Nommée";
    EXPECT_EQ(ExportCueSheet(lines, "a.mp3").status, CueExportStatus::TooManyTracks);
    // Nameless, the line at zero no longer counts as a track, so another line is added to pass the
    // limit again: 101 lines are 100 tracks.
    lines.front().title.clear();
    lines.push_back(Point("100:00.00"));
    EXPECT_EQ(ExportCueSheet(lines, "a.mp3").status, CueExportStatus::TooManyTracks);
}

TEST(CueSheet, NinetyNineTracksAfterAPregapGoBackOutAsTheyCameIn) {
    // 99 tracks, the first at 2 s: 100 lines with the nameless zero entry.
    std::string sheet = "FILE \"a.mp3\" MP3\n";
    // Track n starts two seconds into minute n - 1, so none stands at zero and the import has to
    // add a first line.
    for (int n = 1; n <= 99; ++n) {
        char track[96];
        std::snprintf(track, sizeof track, "  TRACK %02d AUDIO\n    TITLE \"T%d\"\n    INDEX 01 %02d:02:00\n",
                      n, n, n - 1);
        sheet += track;
    }
    const CueImport imported = ImportCueSheet(sheet, "a.mp3");
    ASSERT_EQ(imported.list.Count(), 100);

    const CueExport exported = ExportCueSheet(imported.list.Lines(), "a.mp3");
    ASSERT_EQ(exported.status, CueExportStatus::Written);
    // The zero line is written as INDEX 00 of track 1 and not as a track, which is how 100 lines
    // fit into 99 tracks.
    EXPECT_NE(exported.text.find("  TRACK 01 AUDIO\r\n    TITLE \"T1\"\r\n    INDEX 00 00:00:00\r\n"
                                 "    INDEX 01 00:02:00\r\n"),
              std::string::npos)
        << exported.text;
    EXPECT_EQ(exported.text.find("TRACK 100"), std::string::npos);
    // Reading it back gives the zero line again, since track 1 starts at its INDEX 01, two seconds
    // in.
    EXPECT_EQ(LinesOf(ImportCueSheet(exported.text, "a.mp3").list), LinesOf(imported.list));
}

TEST(CueSheet, RoundTripGivesTheSameList) {
    DurationList list;
    // The hundredths are values that a frame gives back exactly, such as .66: 49.5 frames, rounded
    // up to 50, are 66.67 hundredths, cut to .66 again. A time ending in .03 or .99 would come
    // back later and fail here.
    const struct {
        const char* time;
        const char* artist;
        const char* title;
    } entries[] = {
        {"000:00.00", "Édith Piaf", "L'Hymne à l'amour"},
        {"002:59.98", "Björk", "Jóga"},
        {"005:00.01", "", "Ça plane pour moi ✓"},
        {"010:10.50", "Œuvre collective", ""},
        {"099:59.96", "", ""},
        {"123:45.66", "Zoë", "Fin"},
    };
    for (const auto& entry : entries) {
        list.AddCutPoint(Point(entry.time, entry.artist, entry.title));
    }
    const CueExport sheet = ExportCueSheet(list.Lines(), "source.mp3");
    ASSERT_EQ(sheet.status, CueExportStatus::Written);
    const CueImport back = ImportCueSheet(sheet.text, "source.mp3");
    ASSERT_EQ(back.status, CueImportStatus::Imported);
    EXPECT_EQ(LinesOf(back.list), LinesOf(list));
}

TEST(CueSheet, RoundTripMovesATimeAtMostOneHundredthAndLosesNoLine) {
    // Runs through the hundredths of a second, with two lines a second apart so that a carry at
    // .99 moves into the second of the next line.
    for (unsigned hundredths = 0; hundredths < 100; ++hundredths) {
        DurationList list;
        list.AddCutPoint(Point("000:00.00"));
        list.AddCutPoint(Point(FormatCutTime(CutTime{1, 0, hundredths}).c_str()));
        list.AddCutPoint(Point(FormatCutTime(CutTime{1, 1, hundredths}).c_str()));
        const CueImport back = ImportCueSheet(ExportCueSheet(list.Lines(), "a.mp3").text, "a.mp3");
        ASSERT_EQ(back.list.Count(), 3) << hundredths;
        for (int line = 1; line < 3; ++line) {
            const std::int32_t moved = back.list.Line(line).position - list.Line(line).position;
            // Frame k reads back as 4k / 3 hundredths rounded down: 0, 1, 2, then 4, 5, 6, then 8.
            // Values that leave 3 when divided by 4 are skipped, so .03 goes to frame 3 and
            // returns as .04, and .99 returns as the next full second. Positions count hundredths,
            // so the shift is 1.
            EXPECT_EQ(moved, hundredths % 4 == 3 ? 1 : 0) << hundredths;
        }
    }
}

// ---- Files --------------------------------------------------------------------

TEST(CueSheetFile, ImportReadsTheFileAndRefusesWhatCannotBeASheet) {
    ScratchDir scratch;
    const std::string sheet = SheetWithTracks(3);
    test::WriteFileBytes(scratch / "a.cue", Bytes(sheet.begin(), sheet.end()));
    const CueImport imported = ImportCueSheetFile(scratch / "a.cue", "a.mp3");
    EXPECT_EQ(StatusName(imported.status), std::string("Imported"));
    EXPECT_EQ(imported.list.Count(), 3);

    // A file that does not exist and a directory both count as unreadable, which is kept apart
    // from a file that was read and is no sheet.
    EXPECT_EQ(StatusName(ImportCueSheetFile(scratch / "absent.cue", "a.mp3").status),
              std::string("CannotRead"));
    EXPECT_EQ(StatusName(ImportCueSheetFile(scratch.Path(), "a.mp3").status), std::string("CannotRead"));

    // A sheet padded with blank lines beyond the size limit is refused unread.
    std::string large = sheet + std::string(kMaxCueSheetBytes, '\n');
    // Blank lines change nothing in a sheet, so the refusal can come from the size alone; the text
    // is over the limit by the length of the sheet itself.
    test::WriteFileBytes(scratch / "large.cue", Bytes(large.begin(), large.end()));
    EXPECT_EQ(StatusName(ImportCueSheetFile(scratch / "large.cue", "a.mp3").status),
              std::string("NotACueSheet"));
}

TEST(CueSheetFile, ExportWritesTheTextAndReplacesAnEarlierFile) {
    ScratchDir scratch;
    const std::vector<CutPoint> lines = {Point("000:00.00", "A", "Un"), Point("001:00.00")};
    // The earlier file is far longer than the new sheet, so bytes left from it would show in the
    // comparison below.
    test::WriteFileBytes(scratch / "out.cue", Bytes(5000, 'x'));
    ASSERT_EQ(ExportCueSheetFile(scratch / "out.cue", lines, "a.mp3", scratch / "a.mp3"),
              CueExportStatus::Written);
    const std::string text = ExportCueSheet(lines, "a.mp3").text;
    EXPECT_EQ(test::ReadFileBytes(scratch / "out.cue"), Bytes(text.begin(), text.end()));
    EXPECT_FALSE(std::filesystem::exists(scratch / "out.cue.part"));
}

TEST(CueSheetFile, ExportNeverWritesOverTheSource) {
    ScratchDir scratch;
    const Bytes source(2000, 0x55);
    test::WriteFileBytes(scratch / "a.mp3", source);
    const std::vector<CutPoint> lines = {Point("000:00.00")};
    EXPECT_EQ(ExportCueSheetFile(scratch / "a.mp3", lines, "a.mp3", scratch / "a.mp3"),
              CueExportStatus::SameAsSource);
    // The same file under another spelling: comparing the two paths as text would miss it and let
    // the sheet replace the source.
    EXPECT_EQ(ExportCueSheetFile(scratch / "." / "a.mp3", lines, "a.mp3", scratch / "a.mp3"),
              CueExportStatus::SameAsSource);
    // The status alone would not show a source that was emptied before the refusal.
    EXPECT_EQ(test::ReadFileBytes(scratch / "a.mp3"), source);
}

TEST(CueSheetFile, ExportRefusalsWriteNothing) {
    ScratchDir scratch;
    // An empty list must leave no file behind, not even an empty one.
    EXPECT_EQ(ExportCueSheetFile(scratch / "out.cue", {}, "a.mp3", {}), CueExportStatus::EmptyList);
    EXPECT_FALSE(std::filesystem::exists(scratch / "out.cue"));
    EXPECT_EQ(ExportCueSheetFile(scratch / "absent" / "out.cue", {Point("000:00.00")}, "a.mp3", {}),
              CueExportStatus::CannotWrite);
}

struct FaultCase {
    const char* name;
    test::FileOp op;  // the one file operation that fails
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class CueSheetFileFault : public ::testing::TestWithParam<FaultCase> {
protected:
    // The hook outlives the test that sets it, so it is cleared here as well, for a test that ends
    // before reaching its own reset.
    void TearDown() override { test::SetFileFaultHook(nullptr); }
};

TEST_P(CueSheetFileFault, FailedWriteKeepsTheEarlierFileAndLeavesNoPart) {
    ScratchDir scratch;
    const Bytes earlier(300, 'e');
    test::WriteFileBytes(scratch / "out.cue", earlier);
    const test::FileOp failing = GetParam().op;
    // Returning true makes that one operation fail; the other steps of the export go through.
    test::SetFileFaultHook([failing](test::FileOp op) { return op == failing; });
    const CueExportStatus status =
        ExportCueSheetFile(scratch / "out.cue", {Point("000:00.00", "A", "B")}, "a.mp3", {});
    // Cleared before the checks so that reading the file back and listing the directory run
    // without injected faults.
    test::SetFileFaultHook(nullptr);
    EXPECT_EQ(status, CueExportStatus::CannotWrite);
    EXPECT_EQ(test::ReadFileBytes(scratch / "out.cue"), earlier);
    // Nor any hidden part of the new sheet beside it.
    std::vector<std::string> names;
    // The directory is listed rather than asked for one name, so a leftover under any name is
    // caught.
    for (const auto& entry : std::filesystem::directory_iterator(scratch.Path())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"out.cue"});
}

// The rows go through the steps of writing a sheet, from creating the file to the rename. Failing
// at the rename, with the new text complete, must still leave the earlier file as it was.
INSTANTIATE_TEST_SUITE_P(CueSheet, CueSheetFileFault,
                         ::testing::Values(FaultCase{"Create", test::FileOp::Create},
                                           FaultCase{"Write", test::FileOp::Write},
                                           FaultCase{"Close", test::FileOp::Close},
                                           FaultCase{"Rename", test::FileOp::Rename}),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(CueSheetFile, ReadFaultsAreCannotRead) {
    ScratchDir scratch;
    const std::string sheet = SheetWithTracks(2);
    test::WriteFileBytes(scratch / "a.cue", Bytes(sheet.begin(), sheet.end()));
    // Opening and reading can each fail on a file that exists; both are reported like an absent
    // file, not as a bad sheet.
    for (const test::FileOp failing : {test::FileOp::Open, test::FileOp::Read}) {
        test::SetFileFaultHook([failing](test::FileOp op) { return op == failing; });
        const CueImportStatus status = ImportCueSheetFile(scratch / "a.cue", "a.mp3").status;
        // This test has no fixture to clear the hook, so it is done before the check and before
        // the next turn sets another.
        test::SetFileFaultHook(nullptr);
        EXPECT_EQ(StatusName(status), std::string("CannotRead"));
    }
}

TEST(CueSheet, EveryRefusalHasItsMessage) {
    // Success has no message, so a caller can tell by the null pointer that there is nothing to
    // show.
    EXPECT_EQ(CueImportMessage(CueImportStatus::Imported), nullptr);
    EXPECT_EQ(CueExportMessage(CueExportStatus::Written), nullptr);
    // NoTrack shares its text with NotACueSheet, so the loop below covers it without listing it.
    EXPECT_STREQ(CueImportMessage(CueImportStatus::NoTrack), CueImportMessage(CueImportStatus::NotACueSheet));
    for (const CueImportStatus status : {CueImportStatus::CannotRead, CueImportStatus::NotACueSheet,
                                         CueImportStatus::TooManyTracks}) {
        // Checked first because EXPECT_STRNE counts a null pointer as different from an empty
        // string and would pass.
        ASSERT_NE(CueImportMessage(status), nullptr);
        EXPECT_STRNE(CueImportMessage(status), "");
    }
    for (const CueExportStatus status : {CueExportStatus::EmptyList, CueExportStatus::TooManyTracks,
                                         CueExportStatus::SameAsSource, CueExportStatus::CannotWrite}) {
        ASSERT_NE(CueExportMessage(status), nullptr);
        EXPECT_STRNE(CueExportMessage(status), "");
    }
}

}  // namespace
}  // namespace coupilo::cuts
