// The command line's time grammar, text by text.
#include "cli/time_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace coupilo::cli {
namespace {

// Checks how time texts are read into hundredths of a second, and how the refusals are worded. A
// table of rows feeds one parameterised test, which calls ParseTimeText on each text and compares
// the status and, for accepted texts, the value. A row with no value expects a refusal: Malformed
// if it leaves the status at its default, otherwise the status it names. A separate test compares
// TimeTextMessage's wording in full, without parsing anything.
struct TimeCase {
    const char* text;
    std::optional<std::int32_t> hundredths;  // empty: refused as malformed
    TimeTextStatus status = TimeTextStatus::Accepted;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in TimeCase's namespace. The
// quotes keep blank and empty texts visible in a failure report.
void PrintTo(const TimeCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class TimeTextParse : public ::testing::TestWithParam<TimeCase> {};

TEST_P(TimeTextParse, ReadsTheWholeTextOrRefusesIt) {
    const TimeCase& c = GetParam();
    const TimeText parsed = ParseTimeText(c.text);
    // A refused text is judged on its status alone; whatever hundredths then holds is not checked.
    if (c.hundredths) {
        EXPECT_EQ(parsed.status, TimeTextStatus::Accepted);
        EXPECT_EQ(parsed.hundredths, *c.hundredths);
    } else {
        EXPECT_EQ(parsed.status,
                  c.status == TimeTextStatus::Accepted ? TimeTextStatus::Malformed : c.status);
    }
}

// The leading field may pass 59 (100:00 is 6000 s, so 600000), but a later one may not, hence 1:60
// is refused. Digits past the second decimal are dropped, not rounded: 1:30.555 gives 9055. With
// no name generator, cases are numbered by position, so a row inserted midway renumbers those
// after it.
INSTANTIATE_TEST_SUITE_P(
    TimeText, TimeTextParse,
    ::testing::Values(
        // The three forms, and the fraction read as hundredths.
        TimeCase{"0", 0}, TimeCase{"90", 9000}, TimeCase{"3600", 360000},
        TimeCase{"1:30", 9000}, TimeCase{"1:5", 6500}, TimeCase{"12:34", 75400},
        TimeCase{"1:02:03", 372300}, TimeCase{"0:0:7", 700}, TimeCase{"100:00", 600000},
        TimeCase{"1:30.5", 9050}, TimeCase{"1:30.05", 9005}, TimeCase{"1:30.555", 9055},
        TimeCase{"2:30,75", 15075}, TimeCase{"90.25", 9025}, TimeCase{"1:02:03.4", 372340},
        TimeCase{"0007:00", 42000},
        // Blanks and tabs around the text, not inside it.
        TimeCase{"  4:30\t", 27000}, TimeCase{"\t90 ", 9000},
        TimeCase{"4 :30", std::nullopt}, TimeCase{"4: 30", std::nullopt},
        // The window's latest time and past it; the latest a position holds, and past it.
        TimeCase{"999:59.99", 5999999}, TimeCase{"16:39:59.99", 5999999},
        TimeCase{"59999.99", 5999999}, TimeCase{"1000:00", 6000000},
        TimeCase{"16:40:00", 6000000}, TimeCase{"20:00:00", 7200000},
        TimeCase{"5965:13:56.47", 2147483647}, TimeCase{"357913:56.47", 2147483647},
        TimeCase{"21474836.47", 2147483647},
        TimeCase{"5965:13:56.48", std::nullopt, TimeTextStatus::TooLate},
        TimeCase{"21474836.48", std::nullopt, TimeTextStatus::TooLate},
        TimeCase{"99999999999999999999", std::nullopt, TimeTextStatus::TooLate},
        // Everything else.
        TimeCase{"", std::nullopt}, TimeCase{"   ", std::nullopt}, TimeCase{"4:30abc", std::nullopt},
        TimeCase{"1:00,2:00", std::nullopt}, TimeCase{"-1:00", std::nullopt},
        TimeCase{"+1:00", std::nullopt}, TimeCase{"1:60", std::nullopt},
        TimeCase{"0:90", std::nullopt}, TimeCase{"1:234", std::nullopt},
        TimeCase{"1:60:00", std::nullopt}, TimeCase{".5", std::nullopt},
        TimeCase{"1:05.", std::nullopt}, TimeCase{"1:05.5.5", std::nullopt},
        TimeCase{"1:2:3:4", std::nullopt}, TimeCase{":30", std::nullopt},
        TimeCase{"5:", std::nullopt}, TimeCase{"1::30", std::nullopt},
        TimeCase{"1:30.x", std::nullopt}, TimeCase{"1e3", std::nullopt},
        TimeCase{"４:30", std::nullopt}));

TEST(TimeText, MessageNamesTheOptionAndQuotesTheText) {
    // The text is quoted untrimmed: its own leading blank follows the one after the guillemet,
    // giving two.
    EXPECT_EQ(TimeTextMessage(TimeTextStatus::Malformed, "--at", " 4:30abc"),
              "--at : «  4:30abc » n'est pas un temps : écrivez SS, M:SS ou H:MM:SS, avec au "
              "besoin une fraction .F ou ,F (par exemple 90, 4:30.25, 1:02:03) ; voir --help .");
    // 6000 hours are 21600000 s, past the 21474836.47 s that a signed 32-bit count of hundredths
    // can hold.
    EXPECT_EQ(TimeTextMessage(TimeTextStatus::TooLate, "--at", "6000:00:00"),
              "--at : « 6000:00:00 » dépasse le temps le plus grand, 5965:13:56.47 ; voir "
              "--help .");
}

}  // namespace
}  // namespace coupilo::cli
