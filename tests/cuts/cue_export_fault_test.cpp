// A sheet the program writes must read back as the list it came from. Found by
// the CUE fuzzer: a name ending in a backslash was written as "...\", which a
// reader takes for an escaped quote, so the value ran on over the lines after
// it and the track's INDEX was lost with them.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "cuts/cue_sheet.h"
#include "cuts/cut_point.h"

namespace coupilo::cuts {
namespace {

struct BackslashCase {
    const char* name;
    const char* value;     // given to the artist and the title of line 1
    const char* readBack;  // what the import gives back
};
void PrintTo(const BackslashCase& c, std::ostream* out) { *out << c.name; }

class CueExportBackslash : public ::testing::TestWithParam<BackslashCase> {};

TEST_P(CueExportBackslash, EveryLineComesBackWithItsNames) {
    const BackslashCase c = GetParam();
    DurationList list;
    for (const char* time : {"0:00", "1:30", "4:00"}) {
        list.AddTypedCutPoint(time);
    }
    list.SetTrackInfo(1, c.value, c.value);
    list.SetTrackInfo(2, "Suite", "Fin");

    const CueExport sheet = ExportCueSheet(list.Lines(), "concert.mp3");
    ASSERT_EQ(sheet.status, CueExportStatus::Written);
    const CueImport back = ImportCueSheet(sheet.text, "concert.mp3");
    ASSERT_EQ(back.status, CueImportStatus::Imported) << sheet.text;
    ASSERT_EQ(back.list.Count(), 3) << sheet.text;
    EXPECT_EQ(back.list.Line(1).position, 9000);
    EXPECT_EQ(back.list.Line(1).artist, c.readBack);
    EXPECT_EQ(back.list.Line(1).title, c.readBack);
    EXPECT_EQ(back.list.Line(2).position, 24000);
    EXPECT_EQ(back.list.Line(2).artist, "Suite");
    EXPECT_EQ(back.list.Line(2).title, "Fin");
}

INSTANTIATE_TEST_SUITE_P(
    CueSheet, CueExportBackslash,
    ::testing::Values(BackslashCase{"Inside", "AC\\DC", "AC\\DC"},
                      BackslashCase{"AtTheEnd", "AC\\DC\\", "AC\\DC\\ "},
                      BackslashCase{"TwoAtTheEnd", "Chemin\\\\", "Chemin\\\\ "},
                      BackslashCase{"Alone", "\\", "\\ "},
                      BackslashCase{"BeforeAQuote", "Dit \\\"oui\\\"", "Dit \\'oui\\'"}),
    [](const ::testing::TestParamInfo<BackslashCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace coupilo::cuts
