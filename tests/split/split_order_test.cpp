// A script's whole split order made one checked plan: what it refuses, and
// the lines it plans from times, a sheet and equal parts.
#include "split/split_order.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/mp3_builder.h"
#include "support/scratch_dir.h"

namespace coupilo::test {
namespace {

namespace fs = std::filesystem;

// 128 kbps at 44100 Hz, 417-byte frames of 26.12 ms: 230 frames, 6.0 s.
constexpr std::size_t kFrames = 230;

// Each test gets its own folder holding a six-second source and an order that is valid except that
// it names no place to cut. A test then adds cuts, a sheet or a number of parts, or breaks one
// thing, and passes the order to PlanSplit.
class SplitOrderTest : public ::testing::Test {
protected:
    SplitOrderTest() {
        Bytes bytes = CbrStream(HeaderFields{}, kFrames);
        Append(bytes, Id3v1TagBytes());
        WriteFileBytes(source, bytes);
        order.source = source;
        order.nameTemplate = "%file% - %track%";
        // The tracks would go beside the source, so a listing of this one folder shows both the
        // input files and anything a plan might write.
        order.folder = dir.Path();
    }

    // The lines a plan cuts at, in hundredths.
    static std::vector<std::int32_t> Positions(const split::SplitPlan& plan) {
        // Keeps the plan's own order, so comparing the result also checks sorting and the removal
        // of duplicates.
        std::vector<std::int32_t> positions;
        for (const cuts::CutPoint& line : plan.request.lines) {
            positions.push_back(line.position);
        }
        return positions;
    }

    // Must stay declared before source, whose initialiser uses it: members are initialised in
    // declaration order.
    ScratchDir dir;
    const fs::path source = dir / "concert.mp3";
    split::SplitOrder order;
};

// One change to the fixture's order and the status it must lead to. The change is a plain function
// pointer, so its lambdas cannot capture; the folder is passed in because this table exists before
// any fixture does.
struct RefusalCase {
    const char* name;
    void (*change)(split::SplitOrder&, const fs::path& dir);
    split::SplitPlanStatus status;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

// Rows about the source or the template also set a cut at 1 s, so that a lack of cuts cannot be
// the reason for the refusal. In the row with 1000 parts, about 600 hundredths of audio leave less
// than one hundredth for each part.
const RefusalCase kRefusals[] = {
    {"NothingToCutAt", [](split::SplitOrder&, const fs::path&) {}, split::SplitPlanStatus::NoCutPoint},
    {"EqualWithOnlyTheStart",
     [](split::SplitOrder& o, const fs::path&) {
         o.cutPositions = {0};
         o.equalSegments = true;
     },
     split::SplitPlanStatus::EqualNeedsLength},
    {"MissingSheet",
     [](split::SplitOrder& o, const fs::path& dir) { o.cueSheet = dir / "none.cue"; },
     split::SplitPlanStatus::CannotOpen},
    {"SheetThatIsNoSheet",
     [](split::SplitOrder& o, const fs::path& dir) {
         // The file exists and can be opened, which separates this refusal from the CannotOpen of
         // a missing sheet.
         WriteFileBytes(dir / "bad.cue", Bytes(300, 0));
         o.cueSheet = dir / "bad.cue";
     },
     split::SplitPlanStatus::CueRefused},
    {"MissingSource",
     [](split::SplitOrder& o, const fs::path& dir) {
         o.source = dir / "gone.mp3";
         o.cutPositions = {100};
     },
     split::SplitPlanStatus::CannotOpen},
    {"SourceThatIsNoMp3",
     [](split::SplitOrder& o, const fs::path& dir) {
         WriteFileBytes(dir / "text.mp3", Filler(5000));
         o.source = dir / "text.mp3";
         o.cutPositions = {100};
     },
     split::SplitPlanStatus::SourceRefused},
    {"MorePartsThanHundredths",
     [](split::SplitOrder& o, const fs::path&) { o.parts = 1000; },
     split::SplitPlanStatus::PartsTooShort},
    {"TemplateWithNoName",
     [](split::SplitOrder& o, const fs::path&) {
         o.cutPositions = {100};
         o.nameTemplate = "";
     },
     split::SplitPlanStatus::PreviewRefused},
};

class SplitOrderRefusal : public SplitOrderTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(SplitOrderRefusal, ComesBackAsAValueAndWritesNothing) {
    GetParam().change(order, dir.Path());
    // Counted after the change, since some changes write a file of their own into the folder.
    const auto before = std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator{});

    const split::SplitPlan plan = split::PlanSplit(order);

    EXPECT_EQ(plan.status, GetParam().status);
    EXPECT_NE(plan.outcome, app::RunOutcome::Completed);
    // A refused plan carries no lines, so its request holds nothing to cut at.
    EXPECT_TRUE(plan.request.lines.empty());
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator{}), before);
}

INSTANTIATE_TEST_SUITE_P(Orders, SplitOrderRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SplitOrderTest, TimesInAnyOrderAreListedOnceAndPlannedAsTracks) {
    // The repeated 400 and the unsorted 0 must come out as 0, 100, 400: tracks from 0 to 1 s, 1 to
    // 4 s, and 4 s to the end.
    order.cutPositions = {400, 100, 400, 0};

    const split::SplitPlan plan = split::PlanSplit(order);

    ASSERT_EQ(plan.status, split::SplitPlanStatus::Planned) << plan.message;
    EXPECT_EQ(Positions(plan), (std::vector<std::int32_t>{0, 100, 400}));
    ASSERT_EQ(plan.preview.tracks.size(), 3u);
    EXPECT_EQ(plan.preview.tracks[0].path, dir / "concert - 01.mp3");
    // No line follows the last track, so it runs to the end of the audio.
    EXPECT_EQ(plan.preview.tracks[2].endHundredths, plan.preview.audioHundredths);
    EXPECT_EQ(plan.request.stream->bitRateKbps, 128);
    // Planning only works out the path; the track itself must not exist yet.
    EXPECT_FALSE(fs::exists(dir / "concert - 01.mp3"));
}

TEST_F(SplitOrderTest, PartsCutTheAudioIntoEqualLengthsFromItsStart) {
    order.parts = 3;

    const split::SplitPlan plan = split::PlanSplit(order);

    ASSERT_EQ(plan.status, split::SplitPlanStatus::Planned) << plan.message;
    // Taken from the plan, so the expected cuts follow the measured length. The product comes
    // before the division to round only once: with 602 hundredths the last cut is 1204 / 3 = 401,
    // not 2 * 200 = 400.
    const std::int64_t whole = plan.preview.audioHundredths;
    EXPECT_EQ(Positions(plan), (std::vector<std::int32_t>{0, static_cast<std::int32_t>(whole / 3),
                                                          static_cast<std::int32_t>(whole * 2 / 3)}));
    EXPECT_EQ(plan.preview.tracks.size(), 3u);
}

TEST_F(SplitOrderTest, ASheetsTracksComeFirstWithTheirTitlesAndTheTimesJoinThem) {
    // Sheet times are minutes, seconds and frames, so 00:02:00 is 2 s, or 200 hundredths. The
    // PERFORMER and TITLE above the first TRACK belong to the whole album.
    const std::string sheet =
        "PERFORMER \"Groupe\"\nTITLE \"Live\"\nFILE \"concert.mp3\" MP3\n"
        "  TRACK 01 AUDIO\n    TITLE \"Un\"\n    INDEX 01 00:00:00\n"
        "  TRACK 02 AUDIO\n    TITLE \"Deux\"\n    INDEX 01 00:02:00\n";
    WriteFileBytes(dir / "concert.cue", Bytes(sheet.begin(), sheet.end()));
    order.cueSheet = dir / "concert.cue";
    // Falls after the sheet's last track, so it adds a third line and leaves the sheet's two as
    // they were.
    order.cutPositions = {450};

    const split::SplitPlan plan = split::PlanSplit(order);

    ASSERT_EQ(plan.status, split::SplitPlanStatus::Planned) << plan.message;
    EXPECT_EQ(Positions(plan), (std::vector<std::int32_t>{0, 200, 450}));
    EXPECT_EQ(plan.request.lines[1].title, "Deux");
    EXPECT_EQ(plan.request.options.albumTitle, "Live");
    EXPECT_EQ(plan.request.options.albumArtist, "Groupe");
}

}  // namespace
}  // namespace coupilo::test
