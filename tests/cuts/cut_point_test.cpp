#include "cuts/cut_point.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace coupilo::cuts {
namespace {

// Shows a text with its control characters escaped, so case names stay readable.
std::string Visible(std::string_view text) {
    std::string shown = "\"";
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        } else {
            shown += c;
        }
    }
    return shown + "\"";
}

// What the standard conversion itself reads from a text: the count of numbers
// and the fields, hundredths 0 when missing. The text's own terminator ends it.
struct ScanfFields {
    int numbers = 0;
    CutTime time;
};

ScanfFields ScanWithSscanf(std::string_view text) {
    const std::string terminated(text);
    ScanfFields fields;
    fields.numbers = std::sscanf(terminated.c_str(), "%3u:%2u.%2u", &fields.time.minutes,
                                 &fields.time.seconds, &fields.time.hundredths);
    return fields;
}

// The answer the parse must give for a text without a sign: the standard
// conversion's fields, refused for fewer than two numbers or seconds above 59.
std::optional<CutTime> ExpectedFromSscanf(std::string_view text) {
    const ScanfFields fields = ScanWithSscanf(text);
    if (fields.numbers < 2 || fields.time.seconds > 59) {
        return std::nullopt;
    }
    return fields.time;
}

std::string Described(const std::optional<CutTime>& time) {
    return time ? FormatCutTime(*time) : std::string("refused");
}

// --- The typed-time parse ---------------------------------------------------------

struct TimeCase {
    std::string_view text;
    const char* listedAs;  // the stored text, or null when refused
    std::int32_t position = 0;
};

void PrintTo(const TimeCase& c, std::ostream* os) {
    *os << Visible(c.text) << " -> " << (c.listedAs ? c.listedAs : "refused");
}

class CutTimeParse : public ::testing::TestWithParam<TimeCase> {};

TEST_P(CutTimeParse, ReadsTheFieldsAndFormatsThemFixed) {
    const TimeCase& c = GetParam();
    const std::optional<CutTime> time = ParseCutTime(c.text);
    if (c.listedAs == nullptr) {
        EXPECT_FALSE(time.has_value()) << "read as " << FormatCutTime(*time);
        return;
    }
    ASSERT_TRUE(time.has_value());
    EXPECT_EQ(FormatCutTime(*time), c.listedAs);
    EXPECT_EQ(time->Position(), c.position);
}

using namespace std::string_view_literals;

INSTANTIATE_TEST_SUITE_P(
    CutPoint, CutTimeParse,
    ::testing::Values(
        // The worked inputs: one hundredths digit counts as hundredths, not tenths;
        // digits beyond a field's width are no part of it and end the parse.
        TimeCase{"1:05", "001:05.00", 6500}, TimeCase{"1:05.5", "001:05.05", 6505},
        TimeCase{"1:5", "001:05.00", 6500}, TimeCase{"12:34.567", "012:34.56", 75456},
        TimeCase{"1:234", "001:23.00", 8300}, TimeCase{"1:02.5", "001:02.05", 6205},
        TimeCase{"000:00.00", "000:00.00", 0}, TimeCase{"0:00", "000:00.00", 0},
        TimeCase{"999:59.99", "999:59.99", 5'999'999}, TimeCase{"1:59.99", "001:59.99", 11999},
        // White space is skipped before each number, never before ':' or '.'.
        TimeCase{" 1: 05", "001:05.00", 6500}, TimeCase{"\t1:\t05.\t5", "001:05.05", 6505},
        TimeCase{"\n\v\f\r 2:03", "002:03.00", 12300}, TimeCase{"1:05 .5", "001:05.00", 6500},
        TimeCase{"1:0 5", "001:00.00", 6000},
        // Whatever follows the last field that fits is ignored.
        TimeCase{"1:05x", "001:05.00", 6500}, TimeCase{"1:05.", "001:05.00", 6500},
        TimeCase{"1:05.x7", "001:05.00", 6500}, TimeCase{"1:05:07", "001:05.00", 6500},
        TimeCase{"1:05.07.08", "001:05.07", 6507}, TimeCase{"1:0\0" "5"sv, "001:00.00", 6000},
        // Refused: fewer than two numbers, or seconds above 59.
        TimeCase{"0012:00", nullptr}, TimeCase{"90", nullptr}, TimeCase{"5:", nullptr},
        TimeCase{":30", nullptr}, TimeCase{"1:60", nullptr}, TimeCase{"1:99.99", nullptr},
        TimeCase{"", nullptr}, TimeCase{"   ", nullptr}, TimeCase{"1 :05", nullptr},
        TimeCase{"1000:00.0", nullptr}, TimeCase{"1.05", nullptr}, TimeCase{"a1:05", nullptr},
        TimeCase{"1:x5", nullptr}, TimeCase{"\0" "1:05"sv, nullptr},
        // A sign before any field is refused, wherever the conversion would read it.
        TimeCase{"-1:00", nullptr}, TimeCase{"+1:00", nullptr}, TimeCase{"1:-5", nullptr},
        TimeCase{"1:+05", nullptr}, TimeCase{" -1:00", nullptr}, TimeCase{"1: -5", nullptr},
        TimeCase{"1:05.-5", nullptr}, TimeCase{"1:05.+5", nullptr}, TimeCase{"1:05.-", nullptr},
        // A sign after the last field that fits is ignored with the rest.
        TimeCase{"1:05-3", "001:05.00", 6500}, TimeCase{"1:05.5-", "001:05.05", 6505}));

// The hand-written parse reads exactly what the standard conversion reads, for every
// text without a sign. Tricky texts first, then every sequence of up to five tokens
// drawn from digits runs of each width, the two literals, white space and a stray
// letter: over 160 000 texts that cross every width, literal and skip.
TEST(CutTimeParse, MatchesTheStandardConversionWithoutSigns) {
    const std::vector<std::string> tricky = {
        "1:05",      "1:05.5",    "1:5",       "12:34.567", "1:234",     "0012:00",   "90",
        "5:",        ":30",       "1:60",      "",          " 1: 05",    "1:05x",     "1:05.",
        "\t1:\t05",  "1 :05",     "1: 5. 7",   "001:02.50", "999:59.99", "9999:59",   "1:5.123",
        "1::05",     "1:.05",     "1:05..5",   "00000",     "0:0.0",     " \n 7:\v8.\f9",
        "12345:678", "1:05 .5",   "1:0x5",     "123:45.6789"};
    for (const std::string& text : tricky) {
        EXPECT_EQ(Described(ParseCutTime(text)), Described(ExpectedFromSscanf(text)))
            << "text " << Visible(text);
    }

    const std::vector<std::string> tokens = {"7", "05", "123", "4567", ":", ".", " ", "\t", "x", "60"};
    std::vector<std::size_t> pick;
    int compared = 0;
    for (std::size_t length = 0; length <= 5; ++length) {
        pick.assign(length, 0);
        while (true) {
            std::string text;
            for (std::size_t index : pick) {
                text += tokens[index];
            }
            const std::optional<CutTime> mine = ParseCutTime(text);
            const std::optional<CutTime> theirs = ExpectedFromSscanf(text);
            ++compared;
            if (mine != theirs) {
                ADD_FAILURE() << "text " << Visible(text) << ": parsed " << Described(mine)
                              << ", standard conversion " << Described(theirs);
                return;
            }
            std::size_t digit = 0;
            while (digit < length && ++pick[digit] == tokens.size()) {
                pick[digit++] = 0;
            }
            if (digit == length) {
                break;
            }
        }
    }
    EXPECT_GT(compared, 100'000);
}

// Each signed text refused above is one the standard conversion accepts, with a
// wrapped or silently unsigned field: the refusal is the parse's own, not a side
// effect of the grammar.
TEST(CutTimeParse, RefusesSignsTheStandardConversionWouldRead) {
    for (const char* text : {"-1:00", "+1:00", "1:-5", "1:+05", " -1:00", "1: -5", "1:05.-5",
                             "1:05.+5", "1:05.-"}) {
        EXPECT_GE(ScanWithSscanf(text).numbers, 2) << "text " << Visible(text);
        EXPECT_FALSE(ParseCutTime(text).has_value()) << "text " << Visible(text);
    }
}

// --- The player's position --------------------------------------------------------

struct PlayerCase {
    std::int64_t milliseconds;
    const char* text;  // null when no time text is made
};

void PrintTo(const PlayerCase& c, std::ostream* os) {
    *os << c.milliseconds << " ms -> " << (c.text ? c.text : "none");
}

class PlayerPosition : public ::testing::TestWithParam<PlayerCase> {};

TEST_P(PlayerPosition, ConvertsInDoublesAsTheGrabAlwaysHas) {
    const PlayerCase& c = GetParam();
    const std::optional<std::string> text = PlayerPositionText(c.milliseconds);
    if (c.text == nullptr) {
        EXPECT_FALSE(text.has_value()) << "made " << *text;
    } else {
        EXPECT_EQ(text, std::optional<std::string>(c.text));
    }
}

INSTANTIATE_TEST_SUITE_P(
    CutPoint, PlayerPosition,
    ::testing::Values(
        // 1040 and 61230 come out one hundredth below the exact time.
        PlayerCase{754321, "012:34.32"}, PlayerCase{1040, "000:01.03"},
        PlayerCase{61230, "001:01.22"}, PlayerCase{60000, "001:00.00"},
        // Each product rounded on its own: fused into a multiply-add with the
        // difference after it, these would come out exact (000:03.02, 001:00.01).
        PlayerCase{3020, "000:03.01"}, PlayerCase{60010, "001:00.00"},
        PlayerCase{-1, "000:00.00"}, PlayerCase{0, "000:00.00"}, PlayerCase{9, "000:00.00"},
        PlayerCase{10, "000:00.01"}, PlayerCase{59999, "000:59.99"},
        PlayerCase{59'999'999, "999:59.99"},
        // Four minute digits: made, and refused when listed.
        PlayerCase{60'000'000, "1000:00.00"},
        PlayerCase{std::int64_t{std::numeric_limits<std::int32_t>::max()}, "35791:23.64"},
        // Below -1 the fields would come out negative.
        PlayerCase{-2, nullptr}, PlayerCase{-10, nullptr}, PlayerCase{-60000, nullptr},
        PlayerCase{std::int64_t{std::numeric_limits<std::int32_t>::min()}, nullptr},
        PlayerCase{std::numeric_limits<std::int64_t>::min(), nullptr}));

// Every millisecond of the first ten minutes, and a stride through the rest of the
// 1000 minutes, gives a text in the fixed form that parses back to the exact
// hundredth or the one below it.
TEST(PlayerPosition, GivesATimeTextAtOrOneHundredthBelowTheExactTime) {
    const auto check = [](std::int64_t t) {
        const std::optional<std::string> text = PlayerPositionText(t);
        if (!text || text->size() != 9) {
            ADD_FAILURE() << t << " ms gave " << text.value_or("none");
            return false;
        }
        const std::optional<CutTime> time = ParseCutTime(*text);
        const std::int64_t exact = t / 10;
        if (!time || FormatCutTime(*time) != *text ||
            (time->Position() != exact && time->Position() != exact - 1)) {
            ADD_FAILURE() << t << " ms gave " << *text;
            return false;
        }
        return true;
    };
    for (std::int64_t t = 0; t < 600'000; ++t) {
        if (!check(t)) {
            return;
        }
    }
    for (std::int64_t t = 600'000; t < 60'000'000; t += 997) {
        if (!check(t)) {
            return;
        }
    }
    EXPECT_TRUE(check(59'999'999));
}

// --- Cutting texts to characters --------------------------------------------------

struct CutCase {
    std::string_view text;
    std::size_t maxChars;
    std::string_view cut;
};

void PrintTo(const CutCase& c, std::ostream* os) {
    *os << Visible(c.text) << " to " << c.maxChars << " -> " << Visible(c.cut);
}

class CutToCharsTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutToCharsTest, CountsCharactersAndNeverSplitsASequence) {
    EXPECT_EQ(CutToChars(GetParam().text, GetParam().maxChars), GetParam().cut);
}

INSTANTIATE_TEST_SUITE_P(
    CutPoint, CutToCharsTest,
    ::testing::Values(CutCase{"", 9, ""}, CutCase{"abc", 3, "abc"}, CutCase{"abcd", 3, "abc"},
                      CutCase{"abc", 0, ""}, CutCase{"h\xC3\xA9llo", 2, "h\xC3\xA9"},
                      CutCase{"\xC3\xA9", 1, "\xC3\xA9"}, CutCase{"\xC3\xA9", 0, ""},
                      CutCase{"\xE2\x82\xAC" "uro", 1, "\xE2\x82\xAC"},
                      CutCase{"a\xF0\x9F\x98\x80" "b", 2, "a\xF0\x9F\x98\x80"},
                      CutCase{"a\xF0\x9F\x98\x80" "b", 1, "a"},
                      // A stray continuation byte first is a character of its own.
                      CutCase{"\x80\x80" "ab", 1, "\x80\x80"},
                      CutCase{"\x80\x80" "ab", 2, "\x80\x80" "a"}));

// --- The duration list -------------------------------------------------------------

class DurationListTest : public ::testing::Test {
protected:
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const CutPoint& line : list.Lines()) {
            texts.push_back(line.timeText);
        }
        return texts;
    }

    // Checks the three rules every change must keep: fixed-form texts in time order,
    // no two equal positions, and the zero entry first.
    void ExpectListRulesKept() const {
        const std::vector<CutPoint>& lines = list.Lines();
        if (lines.empty()) {
            return;
        }
        EXPECT_EQ(lines[0].timeText, "000:00.00");
        EXPECT_EQ(lines[0].position, 0);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::optional<CutTime> time = ParseCutTime(lines[i].timeText);
            ASSERT_TRUE(time.has_value()) << lines[i].timeText;
            EXPECT_EQ(FormatCutTime(*time), lines[i].timeText);
            EXPECT_EQ(time->Position(), lines[i].position);
            if (i > 0) {
                EXPECT_LT(lines[i - 1].position, lines[i].position);
                EXPECT_LT(lines[i - 1].timeText, lines[i].timeText);
            }
        }
    }

    std::optional<int> Add(std::string_view text, std::string artist = {}, std::string title = {}) {
        CutPoint record;
        record.timeText = text;
        record.artist = std::move(artist);
        record.title = std::move(title);
        return list.AddCutPoint(std::move(record));
    }

    using Lines = std::vector<std::string>;
    DurationList list;
};

TEST_F(DurationListTest, PutsTheZeroEntryFirstAndEachTimeInItsPlace) {
    EXPECT_EQ(Add("4:00.00"), 1);
    EXPECT_EQ(Texts(), (Lines{"000:00.00", "004:00.00"}));
    EXPECT_EQ(list.Line(0).artist, "");
    EXPECT_EQ(Add("10:00.00"), 2);
    EXPECT_EQ(Add("2:30"), 1);
    EXPECT_EQ(Texts(), (Lines{"000:00.00", "002:30.00", "004:00.00", "010:00.00"}));
    EXPECT_EQ(list.Line(1).position, 15000);
    ExpectListRulesKept();
}

TEST_F(DurationListTest, ZeroAddedToAnEmptyListIsTheZeroEntryItself) {
    EXPECT_EQ(Add("0:00", "Artiste", "Ouverture"), 0);
    ASSERT_EQ(Texts(), (Lines{"000:00.00"}));
    EXPECT_EQ(list.Line(0).artist, "Artiste");
    EXPECT_EQ(list.Line(0).title, "Ouverture");

    EXPECT_EQ(Add("0:00"), std::nullopt);
    EXPECT_EQ(Add("000:00.00"), std::nullopt);
    EXPECT_EQ(Add(" 0:0.0"), std::nullopt);
    EXPECT_EQ(Texts(), (Lines{"000:00.00"}));
    EXPECT_EQ(list.Line(0).title, "Ouverture");
}

TEST_F(DurationListTest, RefusesAListedTimeOrBadTextAndKeepsTheListAsItWas) {
    ASSERT_TRUE(Add("1:30", "A", "B"));
    ASSERT_TRUE(Add("12:00.5"));
    const Lines before = Texts();
    for (const char* text : {"1:30", "001:30.00", "1:30.0", "  1:30.00xyz", "0:00", "12:00.05", "",
                             "90", "1:60", "-1:00", "1:-5", "+2:00", "0012:00", "1000:00.00"}) {
        EXPECT_EQ(Add(text, "X", "Y"), std::nullopt) << "text " << Visible(text);
    }
    EXPECT_EQ(Texts(), before);
    EXPECT_EQ(list.Line(1).artist, "A");
    ExpectListRulesKept();
}

TEST_F(DurationListTest, StoresTheParsedTimeNotTheTextGiven) {
    EXPECT_EQ(Add("\t1:2.5 et la suite"), 1);
    EXPECT_EQ(list.Line(1).timeText, "001:02.05");
    EXPECT_EQ(list.Line(1).position, 6205);
}

TEST_F(DurationListTest, HoldsArtistAndTitleOfAnAddedRecordToTheirLimit) {
    std::string longName;
    for (int i = 0; i < 101; ++i) {
        longName += "\xC3\xA9";  // é, two bytes
    }
    ASSERT_EQ(Add("3:00", longName, std::string(150, 't')), 1);
    EXPECT_EQ(list.Line(1).artist, longName.substr(0, 200));
    EXPECT_EQ(list.Line(1).title, std::string(100, 't'));
}

// The list stays sorted, answers the new line's index and keeps every rule, however
// the times come in.
TEST_F(DurationListTest, KeepsItsRulesOverManyAddsInAnyOrder) {
    std::mt19937 random(20261222);
    std::uniform_int_distribution<std::int32_t> anyTime(0, kLatestPosition);
    for (int i = 0; i < 300; ++i) {
        const std::int32_t position = anyTime(random);
        CutTime time{static_cast<unsigned>(position / 6000),
                     static_cast<unsigned>(position / 100 % 60), static_cast<unsigned>(position % 100)};
        const std::string text = FormatCutTime(time);
        const bool listed = std::any_of(list.Lines().begin(), list.Lines().end(),
                                        [&](const CutPoint& line) { return line.position == position; });
        const std::optional<int> index = Add(text, "artist " + text);
        if (listed) {
            EXPECT_EQ(index, std::nullopt);
            continue;
        }
        ASSERT_TRUE(index.has_value()) << text;
        EXPECT_EQ(list.Line(*index).timeText, text);
        EXPECT_EQ(list.Line(*index).artist, "artist " + text);
    }
    ExpectListRulesKept();
}

struct TypedCase {
    std::string_view editText;
    const char* listedAs;  // null when refused
};

void PrintTo(const TypedCase& c, std::ostream* os) {
    *os << Visible(c.editText) << " -> " << (c.listedAs ? c.listedAs : "refused");
}

class TypedCutPoint : public ::testing::TestWithParam<TypedCase> {};

// The time edit gives at most its first 9 characters.
TEST_P(TypedCutPoint, ParsesTheFirstNineCharacters) {
    DurationList list;
    const std::optional<int> index = list.AddTypedCutPoint(GetParam().editText);
    if (GetParam().listedAs == nullptr) {
        EXPECT_EQ(index, std::nullopt);
        EXPECT_EQ(list.Count(), 0);
        return;
    }
    ASSERT_TRUE(index.has_value());
    EXPECT_EQ(list.Line(*index).timeText, GetParam().listedAs);
}

INSTANTIATE_TEST_SUITE_P(
    CutPoint, TypedCutPoint,
    ::testing::Values(TypedCase{"1:02.5", "001:02.05"}, TypedCase{"001:02.50", "001:02.50"},
                      TypedCase{"001:02.59xyz", "001:02.59"},
                      // 1000:00.00 becomes 1000:00.0: four minute digits.
                      TypedCase{"1000:00.00", nullptr}, TypedCase{"  1:02.55", "001:02.55"},
                      TypedCase{"   1:02.55", "001:02.05"}, TypedCase{"        1:05", nullptr},
                      TypedCase{"\xC3\xA9" "1:05", nullptr}, TypedCase{"-1:00", nullptr}));

// A grab lists its text like a typed one, so the three-digit parse refuses 1000
// minutes and more.
TEST_F(DurationListTest, ListsAPlayerPositionAndRefusesOneOfAThousandMinutes) {
    for (std::int64_t ms : {std::int64_t{754321}, std::int64_t{1040}, std::int64_t{59'999'999},
                            std::int64_t{60'000'000}, std::int64_t{600'000'000},
                            std::numeric_limits<std::int64_t>::max()}) {
        const std::optional<std::string> text = PlayerPositionText(ms);
        ASSERT_TRUE(text.has_value());
        CutPoint record;
        record.timeText = *text;
        list.AddCutPoint(std::move(record));
    }
    EXPECT_EQ(Texts(), (Lines{"000:00.00", "000:01.03", "012:34.32", "999:59.99"}));
}

// A position given as a number (the command line's times) has no 999:59.99
// limit: it goes in its time order among the typed ones, its text with as many
// minute digits as it needs, and the typed times keep theirs.
TEST_F(DurationListTest, TakesAPositionPastAThousandMinutesInTimeOrder) {
    ASSERT_TRUE(Add("999:59.99"));
    CutPoint late;
    late.position = 7'200'000;  // 20:00:00
    late.title = "Vingtième heure";
    EXPECT_EQ(list.AddCutPointAt(late), 2);
    CutPoint latest;
    latest.position = std::numeric_limits<std::int32_t>::max();
    EXPECT_EQ(list.AddCutPointAt(latest), 3);
    CutPoint between;
    between.position = 6'000'000;
    EXPECT_EQ(list.AddCutPointAt(between), 2);
    EXPECT_EQ(Add("4:00"), 1);
    EXPECT_EQ(Texts(), (Lines{"000:00.00", "004:00.00", "999:59.99", "1000:00.00", "1200:00.00",
                              "357913:56.47"}));
    EXPECT_EQ(list.Line(4).title, "Vingtième heure");
    EXPECT_EQ(list.AddCutPointAt(late), std::nullopt) << "listed already";
    CutPoint negative;
    negative.position = -1;
    EXPECT_EQ(list.AddCutPointAt(negative), std::nullopt);
    EXPECT_EQ(list.Count(), 6);
    // The typed text keeps the window's limit.
    EXPECT_EQ(Add("1000:00.00"), std::nullopt);
}

TEST_F(DurationListTest, KeepsTheSelectedLineSelectedWhenLinesGoInBeforeIt) {
    ASSERT_TRUE(Add("5:00"));
    list.Select(1);
    ASSERT_EQ(Add("2:00"), 1);
    EXPECT_EQ(list.Selected(), 2);
    ASSERT_EQ(Add("9:00"), 3);
    EXPECT_EQ(list.Selected(), 2);
    EXPECT_EQ(list.Line(2).timeText, "005:00.00");

    list.Select(4);
    EXPECT_EQ(list.Selected(), std::nullopt);
    list.Select(-1);
    EXPECT_EQ(list.Selected(), std::nullopt);
}

TEST_F(DurationListTest, KeepsTheZeroEntryWhileOtherLinesExist) {
    ASSERT_TRUE(Add("1:00"));
    list.Select(0);
    list.RemoveCutPoint();
    EXPECT_EQ(Texts(), (Lines{"000:00.00", "001:00.00"}));
    EXPECT_EQ(list.Selected(), 0);

    list.Select(1);
    list.RemoveCutPoint();
    EXPECT_EQ(Texts(), (Lines{"000:00.00"}));
    EXPECT_EQ(list.Selected(), std::nullopt);  // the removed line was the last

    list.RemoveCutPoint();  // nothing selected: nothing happens
    EXPECT_EQ(list.Count(), 1);

    list.Select(0);
    list.RemoveCutPoint();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Selected(), std::nullopt);
}

TEST_F(DurationListTest, SelectsTheLineThatTookTheRemovedOnesPlace) {
    for (const char* text : {"1:00", "2:00", "3:00"}) {
        ASSERT_TRUE(Add(text, text));
    }
    list.Select(1);
    list.RemoveCutPoint();
    EXPECT_EQ(Texts(), (Lines{"000:00.00", "002:00.00", "003:00.00"}));
    ASSERT_EQ(list.Selected(), 1);
    EXPECT_EQ(list.Line(1).artist, "2:00");

    list.Select(2);
    list.RemoveCutPoint();
    EXPECT_EQ(Texts(), (Lines{"000:00.00", "002:00.00"}));
    EXPECT_EQ(list.Selected(), std::nullopt);
    ExpectListRulesKept();
}

TEST_F(DurationListTest, ClearingEmptiesTheListAndTheNextAddStartsAfresh) {
    ASSERT_TRUE(Add("1:00"));
    ASSERT_TRUE(Add("2:00"));
    list.Select(2);
    list.ClearDurationList();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Selected(), std::nullopt);

    EXPECT_EQ(Add("2:00"), 1);
    EXPECT_EQ(Texts(), (Lines{"000:00.00", "002:00.00"}));
}

TEST_F(DurationListTest, SetsTrackInfoCutToAHundredCharacters) {
    ASSERT_TRUE(Add("1:00"));
    std::string title;
    for (int i = 0; i < 120; ++i) {
        title += "\xE2\x82\xAC";  // €, three bytes
    }
    list.SetTrackInfo(1, std::string(100, 'a') + "b", title);
    EXPECT_EQ(list.Line(1).artist, std::string(100, 'a'));
    EXPECT_EQ(list.Line(1).title, title.substr(0, 300));
    EXPECT_EQ(list.Line(1).timeText, "001:00.00");

    list.SetTrackInfo(0, "Ouverture", "");
    EXPECT_EQ(list.Line(0).artist, "Ouverture");
    list.SetTrackInfo(2, "nobody", "nothing");  // no such line: nothing changes
    list.SetTrackInfo(-1, "nobody", "nothing");
    EXPECT_EQ(list.Line(0).artist, "Ouverture");
    EXPECT_EQ(list.Line(1).artist, std::string(100, 'a'));
}

}  // namespace
}  // namespace coupilo::cuts
