// The tool's JSON text: always one valid value, whatever bytes a path holds.
#include "cli/json_text.h"

#include <gtest/gtest.h>

#include "cli/run_report.h"
#include "support/json_value.h"

namespace coupilo::cli {
namespace {

using test::JsonValue;

// Feeds strings, hundredths of a second and plan rows to the JSON and table writers, then checks
// the text itself or what JsonValue::Parse reads back from it. Parsing the output tests both that
// it is valid JSON and that nothing was lost in the escaping.
TEST(JsonText, StringsReadBackAsTheyWereOrWithAReplacementCharacter) {
    const struct {
        std::string text;
        // Ill-formed UTF-8 comes back as U+FFFD (EF BF BD): one for the cut C3, two for the
        // overlong C0 AF, three for the surrogate ED A0 80.
        std::string readBack;
    } cases[] = {
        {"plain", "plain"},
        {"a \"quoted\" \\ back", "a \"quoted\" \\ back"},
        {"tab\tline\nret\r", "tab\tline\nret\r"},
        {std::string("nul\0bell\x07" "del\x7f", 12), std::string("nul\0bell\x07" "del\x7f", 12)},
        {"été « piste »", "été « piste »"},
        {"\xF0\x9F\x8E\xB5", "\xF0\x9F\x8E\xB5"},
        {"bad\xFF", "bad\xEF\xBF\xBD"},
        {"cut\xC3", "cut\xEF\xBF\xBD"},
        {"over\xC0\xAF", "over\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"surrogate\xED\xA0\x80", "surrogate\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        const std::optional<JsonValue> value = JsonValue::Parse(JsonString(c.text));
        // Stops the test here, since the next line dereferences the optional.
        ASSERT_TRUE(value) << JsonString(c.text);
        EXPECT_EQ(value->String(), c.readBack);
    }
    EXPECT_EQ(JsonValue::Parse(JsonLatin1String("Caf\xE9"))->String(), "Café");
}

TEST(JsonText, SecondsHaveTwoDecimals) {
    EXPECT_EQ(JsonSeconds(0), "0.00");
    EXPECT_EQ(JsonSeconds(261), "2.61");
    EXPECT_EQ(JsonSeconds(5999999), "59999.99");
    // The sign must survive a whole part of zero.
    EXPECT_EQ(JsonSeconds(-5), "-0.05");
}

// Times are hundredths: 6012 shows as 1:00.12 in the table but as 60.12 in the JSON. Minutes run
// past 59, so 372300 is 62:03.00.
TEST(RunReport, PlanTableAlignsItsColumnsAndKeepsTheNameWhole) {
    const std::vector<PlannedTrackRow> rows = {
        {1, 0, 6012, 417, 961'917, 961'628, "/m/concert - 01.mp3"},
        {2, 6012, 372'300, 961'917, 59'568'417, 58'606'628, "/m/concert - 02.mp3"},
    };
    EXPECT_EQ(SplitPlanTable(rows),
              "piste    début       fin     durée    octets  fichier\n"
              "    1  0:00.00   1:00.12   1:00.12    961628  /m/concert - 01.mp3\n"
              "    2  1:00.12  62:03.00  61:02.88  58606628  /m/concert - 02.mp3\n");
    const std::optional<JsonValue> json = JsonValue::Parse(SplitPlanJson(rows));
    ASSERT_TRUE(json);
    ASSERT_EQ(json->Size(), 2u);
    EXPECT_EQ((*json)[1]["start_s"].NumberText(), "60.12");
    EXPECT_EQ((*json)[1]["end_offset"].Number(), 59'568'417);
    EXPECT_EQ((*json)[1]["path"].String(), "/m/concert - 02.mp3");
}

}  // namespace
}  // namespace coupilo::cli
