/*
 * Each way a silence search can end is run through the worker against a fake page that records
 * what is done to it. A case picks a source file and may click stop as the search begins; the test
 * then compares the outcome, the cuts handed over, the messages and the exact order of page
 * events. A source refused at intake leaves only the end signal and a message, while one that gets
 * past it locks the page first and must give it back idle. The source files are made once and
 * shared by the cases.
 */
#include "cuts/silence_worker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "split/split_worker.h"
#include "mp3/frame_header.h"
#include "support/fake_page.h"
#include "support/mp3_builder.h"
#include "support/scratch_dir.h"
#include "support/silence_fixture.h"

namespace coupilo::cuts {
namespace {

using app::MessageIcon;
using app::RunOutcome;
using test::PageEvent;
using test::ShownMessage;

enum class Source { Fixture, ToneOnly, Text, LoneHeader, Missing };

struct WorkerCase {
    const char* name;
    Source source;
    bool stopOnceRunning;          // a click on the action button as the search starts
    RunOutcome outcome;
    std::size_t cuts;              // handed to the page
    bool locked;                   // the page was taken, and given back
    std::vector<ShownMessage> messages;
};

class SilenceWorkerRun : public ::testing::TestWithParam<WorkerCase> {
protected:
    static void SetUpTestSuite() {
        folder = new test::ScratchDir;
        const auto fixture = test::MakeSilenceFixture(folder->Path(), {});
        const auto tone = test::MakeSilenceFixture(
            folder->Path(), {.name = "tone.mp3", .segments = {{test::SegmentKind::Tone, 2.0}}});
        ASSERT_TRUE(fixture && tone);
        test::WriteFileBytes(folder->Path() / "text.mp3", test::Bytes(3000, 'a'));
        // One frame that ends the file: a stream, of no sound the decoder can find.
        test::Bytes lone = test::HeaderBytes(test::HeaderFields{});
        test::Append(lone, test::Bytes(*mp3::LayerIIIFrameBytes(test::HeaderWord(test::HeaderFields{})) - 4, 'a'));
        test::WriteFileBytes(folder->Path() / "lone.mp3", lone);
    }
    static void TearDownTestSuite() {
        delete folder;
        folder = nullptr;
    }
    // The name for the fixture is the one it gets when none is asked for, so the two must agree. A
    // missing source leaves the switch for a path that the setup never writes.
    static std::filesystem::path PathOf(Source source) {
        switch (source) {
        case Source::Fixture:
            return folder->Path() / "silences.mp3";
        case Source::ToneOnly:
            return folder->Path() / "tone.mp3";
        case Source::Text:
            return folder->Path() / "text.mp3";
        case Source::LoneHeader:
            return folder->Path() / "lone.mp3";
        case Source::Missing:
            break;
        }
        return folder->Path() / "absent.mp3";
    }
    static inline test::ScratchDir* folder = nullptr;
};

// Each end of a search: refused at intake with the page untouched, or run with
// the page locked under "Annulé" and then given back idle before the message.
TEST_P(SilenceWorkerRun, EndsWithThePageIdleAndItsMessage) {
    const WorkerCase& c = GetParam();
    test::FakePage page(split::kSplitIdleCaption);
    if (c.stopOnceRunning) {
        // Tying the click to the search's status text makes it arrive once the page is locked and
        // before any result, without relying on timing.
        page.RequestStopAtStatus(kSilenceSearchStatus);
    }
    SilenceResult found;
    found.lengthPositions = -1;  // overwritten only by a search that found something
    const RunOutcome outcome = SilenceWorker({PathOf(c.source), {}, split::kSplitIdleCaption}, page, found);

    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(found.cuts.size(), c.cuts);
    EXPECT_EQ(page.Messages(), c.messages);
    // The end is signalled exactly once on every path, including a refusal at intake.
    EXPECT_EQ(page.WorkerDoneCount(), 1);
    EXPECT_TRUE(page.ChildrenEnabled());
    EXPECT_EQ(page.CurrentCaption(), split::kSplitIdleCaption);
    std::vector<PageEvent> events;
    if (c.locked) {
        using E = PageEvent;
        // Lock, running caption and search status come first; the idle caption and rest status are
        // back before the controls are enabled.
        events = {E::Disable, E::Caption, E::Status, E::Caption, E::Status, E::Enable, E::WorkerDone};
        ASSERT_GE(page.Statuses().size(), 2u);
        EXPECT_EQ(page.Statuses().front(), kSilenceSearchStatus);
        EXPECT_EQ(page.Statuses().back(), app::kRestStatus);
        EXPECT_EQ(page.Captions().front(), app::kRunningCaption);
    } else {
        events = {PageEvent::WorkerDone};
    }
    if (!c.messages.empty()) {
        // The message comes after the end signal, so the page is already usable when it appears.
        events.push_back(PageEvent::Message);
    }
    // The stop test sets the idle caption and rest status itself, before the end does.
    if (c.stopOnceRunning) {
        // The insertion goes behind Disable, Caption and Status, so caption and status are set
        // back twice. With its message, a stopped run records ten events.
        events.insert(events.begin() + 3, {PageEvent::Caption, PageEvent::Status});
    }
    EXPECT_EQ(page.Events(), events);
    if (c.outcome == RunOutcome::Completed) {
        // This holds for a search without cuts too: a completed run hands over the file's length
        // and replaces the -1.
        EXPECT_GT(found.lengthPositions, 0);
        // The last report must reach the total, so that the progress shown does not end short.
        EXPECT_EQ(page.LastProgressDone(), page.LastProgressTotal());
        EXPECT_GT(page.ProgressCalls(), 1);
    }
}

// The texts are compared to the letter, spacing before the full stop included, and together with
// their icon.
const ShownMessage kStopped{"La recherche des silences a été annulée.", MessageIcon::Warning};
const ShownMessage kNoneFound{
    "Aucun silence assez long n'a été trouvé : la liste des durées reste telle quelle .",
    MessageIcon::Information};
const ShownMessage kNoFrame{
    "Le fichier choisi n'a pas la bonne taille, et corrompu ou ne peut être ouvert illico .",
    MessageIcon::Information};
const ShownMessage kNoAudio{
    "Le décodeur ne trouve aucun son dans ce fichier : il n'y a pas de silence à chercher .",
    MessageIcon::Warning};
const ShownMessage kCannotRead{"Le fichier source ne peut pas être lu .", MessageIcon::Warning};

// Text and a missing file both stop at intake, with the page never locked, but the first counts as
// refused and the second as failed. The lone frame passes intake and is refused only by the
// decoder, so its page has been locked. A tone without silence is a completed search with no cuts,
// and it tells the user so; finding cuts shows no message.
INSTANTIATE_TEST_SUITE_P(
    SilenceWorker, SilenceWorkerRun,
    ::testing::Values(WorkerCase{"Found", Source::Fixture, false, RunOutcome::Completed, 3, true, {}},
                      WorkerCase{"Stopped", Source::Fixture, true, RunOutcome::Stopped, 0, true, {kStopped}},
                      WorkerCase{"NoneFound", Source::ToneOnly, false, RunOutcome::Completed, 0, true,
                                 {kNoneFound}},
                      WorkerCase{"NotAnMp3", Source::Text, false, RunOutcome::Refused, 0, false, {kNoFrame}},
                      WorkerCase{"DecoderRefuses", Source::LoneHeader, false, RunOutcome::Refused, 0, true,
                                 {kNoAudio}},
                      WorkerCase{"Missing", Source::Missing, false, RunOutcome::Failed, 0, false,
                                 {kCannotRead}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace coupilo::cuts
