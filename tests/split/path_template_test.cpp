#include "split/path_template.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>

namespace coupilo::split {
namespace {

// Paths are written with '/' and turned into the platform's own.
std::string Native(std::string_view path) {
    std::string native(path);
    std::replace(native.begin(), native.end(), '/', kFolderSeparator);
    return native;
}

// --- The template test -------------------------------------------------------------

struct TemplateCase {
    const char* nameTemplate;
    bool valid;
};

void PrintTo(const TemplateCase& c, std::ostream* os) {
    *os << '"' << c.nameTemplate << "\" " << (c.valid ? "valid" : "refused");
}

class TemplateTest : public ::testing::TestWithParam<TemplateCase> {};

TEST_P(TemplateTest, RefusesTheNineForbiddenCharacters) {
    EXPECT_EQ(IsValidTemplate(GetParam().nameTemplate), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(
    PathTemplate, TemplateTest,
    ::testing::Values(
        TemplateCase{"%file% - %track%", true}, TemplateCase{"", true},
        TemplateCase{"Mix- %track% - %artist% - %title%", true}, TemplateCase{"a.b;c,d'e%f", true},
        TemplateCase{"%TRACK% \xC3\xA9t\xC3\xA9", true},
        TemplateCase{"sub\\%track%", false}, TemplateCase{"sub/%track%", false},
        TemplateCase{"C:%track%", false}, TemplateCase{"a*", false}, TemplateCase{"?a", false},
        TemplateCase{"say \"hi\"", false}, TemplateCase{"<a", false}, TemplateCase{"a>", false},
        TemplateCase{"a|b", false}));

// --- The path template --------------------------------------------------------------

struct BuildCase {
    const char* folder;
    const char* source;
    const char* nameTemplate;
    const char* pathTemplate;
};

void PrintTo(const BuildCase& c, std::ostream* os) {
    *os << "folder \"" << c.folder << "\" source \"" << c.source << "\" -> \"" << c.pathTemplate
        << '"';
}

class BuildTest : public ::testing::TestWithParam<BuildCase> {};

TEST_P(BuildTest, JoinsTheFolderOrTheSourcesFolderAndTheTemplate) {
    const BuildCase& c = GetParam();
    const BuiltTemplate built = BuildPathTemplate(Native(c.folder), Native(c.source), c.nameTemplate);
    EXPECT_EQ(built.status, NameStatus::Ok);
    EXPECT_EQ(built.pathTemplate.text, Native(c.pathTemplate));
}

INSTANTIATE_TEST_SUITE_P(
    PathTemplate, BuildTest,
    ::testing::Values(
        BuildCase{"", "/Musique/Concert.live.mp3", "%file% - %track%", "/Musique/%file% - %track%"},
        BuildCase{"/Pistes/", "/Musique/Concert.live.mp3", "%track%", "/Pistes/%track%"},
        // A folder without its closing separator is still a folder.
        BuildCase{"/Pistes", "/Musique/Concert.live.mp3", "%track%", "/Pistes/%track%"},
        BuildCase{"", "/Mes.Disques/x.mp3", "%file%", "/Mes.Disques/%file%"},
        BuildCase{"", "/a/b/c/d.mp3", "n", "/a/b/c/n"}, BuildCase{"", "/x.mp3", "n", "/n"},
        // A source named without a folder: the tracks are named without one too.
        BuildCase{"", "x.mp3", "%file% - %track%", "%file% - %track%"}));

TEST(PathTemplate, RefusesAPathTemplateLongerThanThePlatformTakes) {
    const std::string folder = Native("/") + std::string(MaxPathBytes() - 10, 'd') + kFolderSeparator;
    const std::string fits(MaxPathBytes() - folder.size(), 'n');

    BuiltTemplate built = BuildPathTemplate(folder, "", fits);
    EXPECT_EQ(built.status, NameStatus::Ok);
    EXPECT_EQ(built.pathTemplate.text.size(), MaxPathBytes());

    built = BuildPathTemplate(folder, "", fits + "n");
    EXPECT_EQ(built.status, NameStatus::TooLong);
    EXPECT_EQ(built.pathTemplate.text, folder + fits + "n") << "refused, never cut";

    // The same limit when the source's folder is taken.
    built = BuildPathTemplate("", folder + "source.mp3", fits + "n");
    EXPECT_EQ(built.status, NameStatus::TooLong);
}

// --- Track names ---------------------------------------------------------------------

struct NameCase {
    const char* label;
    const char* pathTemplate;
    const char* source;
    std::optional<std::pair<const char*, const char*>> artistAndTitle;  // none: beyond the list
    int n;
    const char* path;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.label << ": \"" << c.pathTemplate << "\" track " << c.n + 1 << " -> \"" << c.path << '"';
}

class TrackNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(TrackNameTest, FillsEachFieldOnceInOrder) {
    const NameCase& c = GetParam();
    cuts::CutPoint record;
    if (c.artistAndTitle) {
        record.artist = c.artistAndTitle->first;
        record.title = c.artistAndTitle->second;
    }
    const TrackName name = ExpandTrackName(PathTemplate{Native(c.pathTemplate)}, Native(c.source),
                                           c.artistAndTitle ? &record : nullptr, c.n);
    EXPECT_EQ(name.status, NameStatus::Ok);
    EXPECT_EQ(name.path, Native(c.path));
}

using Names = std::pair<const char*, const char*>;
constexpr const char* kConcert = "/Musique/Concert.live.mp3";
constexpr const char* kDefault = "/Musique/%file% - %track%";
constexpr const char* kMix = "/Pistes/Mix- %track% - %artist% - %title%";

INSTANTIATE_TEST_SUITE_P(
    PathTemplate, TrackNameTest,
    ::testing::Values(
        NameCase{"first", kDefault, kConcert, Names{"", ""}, 0, "/Musique/Concert - 01.mp3"},
        NameCase{"twelfth", kDefault, kConcert, Names{"", ""}, 11, "/Musique/Concert - 12.mp3"},
        NameCase{"99th", kDefault, kConcert, Names{"", ""}, 98, "/Musique/Concert - 99.mp3"},
        NameCase{"100th", kDefault, kConcert, Names{"", ""}, 99, "/Musique/Concert - 100.mp3"},
        NameCase{"101st", kDefault, kConcert, Names{"", ""}, 100, "/Musique/Concert - 101.mp3"},
        NameCase{"1000th", kDefault, kConcert, Names{"", ""}, 999, "/Musique/Concert - 1000.mp3"},
        NameCase{"mix", kMix, kConcert, Names{"A", "B"}, 2, "/Pistes/Mix- 03 - A - B.mp3"},
        NameCase{"mix unnamed", kMix, kConcert, Names{"", ""}, 2, "/Pistes/Mix- 03 -  - .mp3"},
        NameCase{"beyond the list", kMix, kConcert, std::nullopt, 7, "/Pistes/Mix- 08 -  - .mp3"},
        // %file% ends at the file name's first dot; dots in folders stay.
        NameCase{"dots", "/Musique/%file% - %track%", "/Musique/a.b.c.mp3", Names{"", ""}, 1,
                 "/Musique/a - 02.mp3"},
        NameCase{"dotted folder", "/Mes.Disques/%file% - %track%", "/Mes.Disques/x.mp3",
                 Names{"", ""}, 0, "/Mes.Disques/x - 01.mp3"},
        NameCase{"no dot", "/M/%file%", "/M/Concert", Names{"", ""}, 0, "/M/Concert.mp3"},
        NameCase{"leading dot", "/M/[%file%]", "/M/.cache.mp3", Names{"", ""}, 0, "/M/[].mp3"},
        // The source's own path: the split refuses to create it.
        NameCase{"own path", "/M/%file%", "/M/Song.mp3", Names{"", ""}, 0, "/M/Song.mp3"},
        // Only the first occurrence of a field, and fields are case-sensitive.
        NameCase{"track twice", "/M/%track%-%track%", kConcert, Names{"", ""}, 4, "/M/05-%track%.mp3"},
        NameCase{"capitals", "/M/%TRACK% %Title%", kConcert, Names{"A", "B"}, 0, "/M/%TRACK% %Title%.mp3"},
        NameCase{"artist twice", "/M/%artist% %artist%", kConcert, Names{"A", "B"}, 0,
                 "/M/A %artist%.mp3"},
        NameCase{"no track field", "/M/%artist%", kConcert, Names{"A", "B"}, 41, "/M/A.mp3"},
        NameCase{"ends in .mp3", "/M/%track%.mp3", kConcert, Names{"", ""}, 0, "/M/01.mp3.mp3"},
        NameCase{"other percents", "/M/%year% 100%", kConcert, Names{"", ""}, 0, "/M/%year% 100%.mp3"},
        // Text brought in by a field is searched by the fields after it, not before.
        NameCase{"artist brings title", "/M/%artist%", kConcert, Names{"%title%", "B"}, 0, "/M/B.mp3"},
        NameCase{"title brings artist", "/M/%title%", kConcert, Names{"A", "%artist%"}, 0,
                 "/M/%artist%.mp3"},
        NameCase{"title brings track", "/M/%title% %track%", kConcert, Names{"A", "%track%"}, 2,
                 "/M/03 %track%.mp3"},
        NameCase{"file brings track", "/M/%file% - %track%", "/M/%track%.mp3", Names{"", ""}, 0,
                 "/M/01 - %track%.mp3"},
        // A folder that happens to carry a field's name keeps it.
        NameCase{"field-named folder", "/x/%track%/%artist%/%track% %artist%", kConcert,
                 Names{"A", "B"}, 0, "/x/%track%/%artist%/01 A.mp3"}));

// The command line's rule for %file%: only the last extension goes.
struct FileFieldCase {
    const char* source;
    const char* path;  // of track 1 under "%file% - %track%"
};

void PrintTo(const FileFieldCase& c, std::ostream* os) { *os << '"' << c.source << "\" -> \"" << c.path << '"'; }

class FileFieldTest : public ::testing::TestWithParam<FileFieldCase> {};

TEST_P(FileFieldTest, StripsOnlyTheLastExtension) {
    const FileFieldCase& c = GetParam();
    const TrackName name = ExpandTrackName(PathTemplate{Native(kDefault)}, Native(c.source), nullptr, 0, 0,
                                           FileField::UpToLastDot);
    EXPECT_EQ(name.status, NameStatus::Ok);
    EXPECT_EQ(name.path, Native(c.path));
}

INSTANTIATE_TEST_SUITE_P(
    PathTemplate, FileFieldTest,
    ::testing::Values(FileFieldCase{"/M/Mr. Brightside.mp3", "/Musique/Mr. Brightside - 01.mp3"},
                      FileFieldCase{kConcert, "/Musique/Concert.live - 01.mp3"},
                      FileFieldCase{"/M/Concert", "/Musique/Concert - 01.mp3"},
                      FileFieldCase{"/M/.cache", "/Musique/.cache - 01.mp3"},
                      FileFieldCase{"/M/.cache.mp3", "/Musique/.cache - 01.mp3"},
                      FileFieldCase{"/M/fin..mp3", "/Musique/fin. - 01.mp3"},
                      FileFieldCase{"/Mes.Disques/x.mp3", "/Musique/x - 01.mp3"}));

// The width that keeps the names in play order whatever the count.
TEST(PathTemplate, TrackDigitsForCountAreTheCountsDigitsAtLeastTwo) {
    const std::pair<std::size_t, int> cases[] = {{1, 2},   {9, 2},   {10, 2},    {99, 2},   {100, 3},
                                                 {120, 3}, {999, 3}, {1000, 4}, {9999, 4}, {10000, 5}};
    for (const auto& [count, digits] : cases) {
        EXPECT_EQ(TrackDigitsForCount(count), digits) << count << " tracks";
    }
    // With that width, the last track's name sorts after the one before it.
    const std::string before = ExpandTrackName(PathTemplate{"%track%"}, "", nullptr, 10, 3).path;
    const std::string last = ExpandTrackName(PathTemplate{"%track%"}, "", nullptr, 119, 3).path;
    EXPECT_EQ(before, "011.mp3");
    EXPECT_EQ(last, "120.mp3");
    EXPECT_LT(before, last);
}

// Artist and title may come from a cue sheet made elsewhere; whatever they hold, the
// name stays one file name inside its folder.
struct SanitizeCase {
    const char* label;
    std::string_view title;
    std::string_view name;  // the file name made by the template "%title%"
};

void PrintTo(const SanitizeCase& c, std::ostream* os) {
    *os << c.label;
}

class SanitizeTest : public ::testing::TestWithParam<SanitizeCase> {};

TEST_P(SanitizeTest, KeepsTheNameInsideItsFolder) {
    cuts::CutPoint record;
    record.title = GetParam().title;
    record.artist = GetParam().title;
    for (const char* nameTemplate : {"%title%", "%artist%"}) {
        const std::string folder = Native("/Pistes/");
        const TrackName name = ExpandTrackName(PathTemplate{folder + nameTemplate}, "", &record, 0);
        EXPECT_EQ(name.status, NameStatus::Ok);
        EXPECT_EQ(name.path, folder + std::string(GetParam().name)) << "template " << nameTemplate;
        const std::string_view fileName = std::string_view(name.path).substr(folder.size());
        EXPECT_EQ(fileName.find(kFolderSeparator), std::string_view::npos);
        EXPECT_NE(fileName, ".");
        EXPECT_NE(fileName, "..");
    }
}

using namespace std::string_view_literals;

INSTANTIATE_TEST_SUITE_P(
    PathTemplate, SanitizeTest,
    ::testing::Values(
        SanitizeCase{"slash", "AC/DC", "AC_DC.mp3"},
        SanitizeCase{"climbs out", "../../etc/passwd", ".._.._etc_passwd.mp3"},
        SanitizeCase{"backslash climb", "..\\..\\x", ".._.._x.mp3"},
        SanitizeCase{"dot dot", "..", "...mp3"}, SanitizeCase{"dot", ".", "..mp3"},
        SanitizeCase{"empty", "", ".mp3"},
        SanitizeCase{"nine characters", "\\/:*?\"<>|", "_________.mp3"},
        SanitizeCase{"controls", "a\tb\nc\rd\x01" "e\x1F" "f\0g"sv, "a_b_c_d_e_f_g.mp3"},
        SanitizeCase{"kept", "Qu'est-ce ? non: %, #, \x7F, \xC3\xA9t\xC3\xA9",
                     "Qu'est-ce _ non_ %, #, \x7F, \xC3\xA9t\xC3\xA9.mp3"}));

// The name is measured as it is written: the file name against the longest one the
// platform takes, the whole path against the longest path. On Windows the path
// limit (259) is met first under this folder.
TEST(PathTemplate, RefusesANameLongerThanTheFileSystemTakesAtTheExactLimit) {
    const std::string folder = Native("/Pistes/");
    const std::size_t nameLimit = std::min(MaxFileNameBytes(), MaxPathBytes() - folder.size());
    cuts::CutPoint record;
    record.title = std::string(100, 't');
    // "%title%" (100 bytes) and ".mp3" (4) around `prefix` bytes of the template.
    const std::size_t prefix = nameLimit - 104;
    TrackName name = ExpandTrackName(PathTemplate{folder + std::string(prefix, 'a') + "%title%"}, "",
                                     &record, 0);
    EXPECT_EQ(name.status, NameStatus::Ok);
    EXPECT_EQ(name.path.size() - folder.size(), nameLimit);

    name = ExpandTrackName(PathTemplate{folder + std::string(prefix + 1, 'a') + "%title%"}, "",
                           &record, 0);
    EXPECT_EQ(name.status, NameStatus::TooLong);
    EXPECT_EQ(name.path, folder + std::string(prefix + 1, 'a') + record.title + ".mp3")
        << "refused, never cut";

    // Measured as the file system counts: bytes on POSIX, where one two-byte
    // character more is over; UTF-16 units on Windows, where it is one unit and
    // a character beyond U+FFFF is two.
    struct LengthCase {
        std::string title;
        NameStatus status;
    };
#ifdef _WIN32
    const LengthCase cases[] = {{std::string(98, 't') + "\xC3\xA9", NameStatus::Ok},
                                {std::string(99, 't') + "\xC3\xA9", NameStatus::TooLong},
                                {std::string(97, 't') + "\xF0\x9F\x98\x80", NameStatus::Ok},
                                {std::string(98, 't') + "\xF0\x9F\x98\x80", NameStatus::TooLong}};
#else
    const LengthCase cases[] = {{std::string(98, 't') + "\xC3\xA9", NameStatus::TooLong},
                                {std::string(97, 't') + "\xC3\xA9", NameStatus::Ok}};
#endif
    for (const LengthCase& c : cases) {
        record.title = c.title;
        name = ExpandTrackName(PathTemplate{folder + std::string(prefix + 1, 'a') + "%title%"}, "",
                               &record, 0);
        EXPECT_EQ(name.status, c.status) << c.title.size() << " bytes of title";
    }
}

// --- Windows' own name rules ---------------------------------------------------------

struct WindowsNameCase {
    const char* name;
    const char* windowsName;
};

void PrintTo(const WindowsNameCase& c, std::ostream* os) { *os << '"' << c.name << '"'; }

class WindowsNameTest : public ::testing::TestWithParam<WindowsNameCase> {};

TEST_P(WindowsNameTest, ReplacesDeviceNamesAndTrailingDotsAndBlanks) {
    EXPECT_EQ(WindowsFileName(GetParam().name), GetParam().windowsName);
}

INSTANTIATE_TEST_SUITE_P(
    PathTemplate, WindowsNameTest,
    ::testing::Values(
        WindowsNameCase{"CON.mp3", "_CON.mp3"}, WindowsNameCase{"con.mp3", "_con.mp3"},
        WindowsNameCase{"Nul.live.mp3", "_Nul.live.mp3"}, WindowsNameCase{"PRN", "_PRN"},
        WindowsNameCase{"aux .mp3", "_aux .mp3"}, WindowsNameCase{"COM1.mp3", "_COM1.mp3"},
        WindowsNameCase{"lpt9.mp3", "_lpt9.mp3"}, WindowsNameCase{"COM0.mp3", "_COM0.mp3"},
        WindowsNameCase{"COM\xC2\xB9.mp3", "_COM\xC2\xB9.mp3"},
        // Not device names: longer words, other digits, the name in the middle.
        WindowsNameCase{"CONSOLE.mp3", "CONSOLE.mp3"}, WindowsNameCase{"COM10.mp3", "COM10.mp3"},
        WindowsNameCase{"COM.mp3", "COM.mp3"}, WindowsNameCase{"A CON.mp3", "A CON.mp3"},
        WindowsNameCase{"Mix- 03 -  - .mp3", "Mix- 03 -  - .mp3"},
        // Windows would drop them and name another file.
        WindowsNameCase{"Fin...", "Fin___"}, WindowsNameCase{"Fin. .", "Fin___"},
        WindowsNameCase{"nul. ", "_nul__"}));

// Windows separates folders with '/' as well as '\\'; POSIX with '/' alone.
TEST(PathTemplate, SourceFolderEndsAtThePlatformsLastSeparator) {
    const BuiltTemplate built = BuildPathTemplate("", "D:/Mes.Disques\\x.y.mp3", kDefaultNameTemplate);
    const TrackName name = ExpandTrackName(built.pathTemplate, "D:/Mes.Disques\\x.y.mp3", nullptr, 0);
#ifdef _WIN32
    EXPECT_EQ(name.path, "D:/Mes.Disques\\x - 01.mp3");
    EXPECT_EQ(BuildPathTemplate("D:/Pistes/", "", "%track%").pathTemplate.text, "D:/Pistes/%track%");
#else
    EXPECT_EQ(name.path, "D:/Mes - 01.mp3");
#endif
}

TEST(PathTemplate, TrackNamesFollowWindowsRulesOnWindowsOnly) {
    cuts::CutPoint record;
    record.title = "con";
    const std::string folder = Native("/Pistes/");
    const TrackName name = ExpandTrackName(PathTemplate{folder + "%title%"}, "", &record, 0);
    EXPECT_EQ(name.status, NameStatus::Ok);
#ifdef _WIN32
    EXPECT_EQ(name.path, folder + "_con.mp3");
#else
    EXPECT_EQ(name.path, folder + "con.mp3");
#endif
}

TEST(PathTemplate, RefusesAPathThatGrowsPastTheLimitWithTheTrackNumber) {
    // Folders of 200 bytes each, then one shorter, so no single name is too long;
    // the last name is "n" and the track number, ".mp3".
    std::string folder = Native("/");
    const std::size_t pathBeforeName = MaxPathBytes() - std::string_view("n99.mp3").size();
    while (folder.size() + 201 <= pathBeforeName) {
        folder += std::string(200, 'd') + kFolderSeparator;
    }
    if (folder.size() + 1 < pathBeforeName) {
        folder += std::string(pathBeforeName - folder.size() - 1, 'e') + kFolderSeparator;
    }
    ASSERT_EQ(folder.size(), pathBeforeName);
    const PathTemplate pathTemplate{folder + "n%track%"};

    TrackName name = ExpandTrackName(pathTemplate, "", nullptr, 98);  // track 99
    EXPECT_EQ(name.status, NameStatus::Ok);
    EXPECT_EQ(name.path.size(), MaxPathBytes());
    EXPECT_EQ(name.path, folder + "n99.mp3");

    name = ExpandTrackName(pathTemplate, "", nullptr, 99);  // track 100: one byte more
    EXPECT_EQ(name.status, NameStatus::TooLong);
    EXPECT_EQ(name.path, folder + "n100.mp3") << "refused, never cut";
}

}  // namespace
}  // namespace coupilo::split
