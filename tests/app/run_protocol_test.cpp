#include "app/run_protocol.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "join/join_worker.h"
#include "split/split_worker.h"
#include "support/fake_page.h"

namespace coupilo::app {
namespace {

using test::FakePage;

TEST(RunProtocol, LockAndUnlockDisableThenEnableEveryChild) {
    FakePage page(split::kSplitIdleCaption);
    LockPage(page);
    EXPECT_FALSE(page.ChildrenEnabled());
    UnlockPage(page);
    EXPECT_TRUE(page.ChildrenEnabled());
    EXPECT_EQ(page.Enables(), (std::vector<bool>{false, true}));
    EXPECT_TRUE(page.Captions().empty());
}

struct CaptionCase {
    const char* shown;
    const char* wanted;
    bool equal;
};
void PrintTo(const CaptionCase& c, std::ostream* os) {
    *os << '"' << c.shown << "\" vs \"" << c.wanted << '"';
}

class CaptionCompare : public ::testing::TestWithParam<CaptionCase> {};

TEST_P(CaptionCompare, ComparesAtMostNineteenBytesCaseSensitively) {
    FakePage page(GetParam().shown);
    EXPECT_EQ(CaptionIs(page, GetParam().wanted), GetParam().equal);
}

INSTANTIATE_TEST_SUITE_P(
    RunProtocol, CaptionCompare,
    ::testing::Values(CaptionCase{"Stopper...", "Stopper...", true},
                      CaptionCase{"stopper...", "Stopper...", false},
                      CaptionCase{"Stopper..", "Stopper...", false},
                      CaptionCase{"Stopper... ", "Stopper...", false},
                      CaptionCase{"Annulé", "Annulé", true},
                      // Only the first 19 bytes of either side are looked at.
                      CaptionCase{"ABCDEFGHIJKLMNOPQRSTUV", "ABCDEFGHIJKLMNOPQRSxyz", true},
                      CaptionCase{"ABCDEFGHIJKLMNOPQR", "ABCDEFGHIJKLMNOPQRS", false},
                      CaptionCase{"", "Créer pistes", false}));

TEST(RunProtocol, StopTestOnAStopRequestRestoresIdleAndRestStatus) {
    FakePage page(kStopCaption);
    EXPECT_FALSE(CheckStopRequest(page, split::kSplitIdleCaption));
    EXPECT_EQ(page.Captions(), (std::vector<std::string>{"Créer pistes"}));
    EXPECT_EQ(page.Statuses(), (std::vector<std::string>{" Etat : Vide"}));
}

TEST(RunProtocol, StopTestWhileRunningChangesNothing) {
    for (const char* caption : {kRunningCaption, "Créer pistes", "Stopper.."}) {
        FakePage page(caption);
        EXPECT_TRUE(CheckStopRequest(page, split::kSplitIdleCaption)) << caption;
        EXPECT_TRUE(page.Untouched()) << caption;
        EXPECT_EQ(page.CurrentCaption(), caption);
    }
}

// Clicks on the action button, as the page's thread decides them: the first
// starts a worker and claims the page; while that worker is between its start
// and its "Annulé" (or between its idle caption and WorkerDone) further clicks
// do nothing; once the caption reads "Annulé" or "Stopper..." a click asks to
// stop; after the claim is released a click starts again.
TEST(RunProtocol, ClicksStartOneWorkerThenAskItToStop) {
    RunClaim claim;
    EXPECT_EQ(DecideClick("Joindre pistes", claim, join::kJoinIdleCaption), ClickAction::StartWorker);
    EXPECT_TRUE(claim.IsClaimed());
    EXPECT_EQ(DecideClick("Joindre pistes", claim, join::kJoinIdleCaption), ClickAction::Ignored);
    EXPECT_EQ(DecideClick("Annulé", claim, join::kJoinIdleCaption), ClickAction::RequestStop);
    EXPECT_EQ(DecideClick("Stopper...", claim, join::kJoinIdleCaption), ClickAction::RequestStop);
    EXPECT_EQ(DecideClick("Joindre pistes", claim, join::kJoinIdleCaption), ClickAction::Ignored);
    claim.Release();
    EXPECT_EQ(DecideClick("Joindre pistes", claim, join::kJoinIdleCaption), ClickAction::StartWorker);
}

TEST(RunProtocol, EachPageHasItsOwnClaim) {
    RunClaim splitClaim;
    RunClaim joinClaim;
    EXPECT_EQ(DecideClick("Créer pistes", splitClaim, split::kSplitIdleCaption),
              ClickAction::StartWorker);
    EXPECT_EQ(DecideClick("Joindre pistes", joinClaim, join::kJoinIdleCaption),
              ClickAction::StartWorker);
    // The split page's idle caption is not the join page's.
    RunClaim other;
    EXPECT_EQ(DecideClick("Créer pistes", other, join::kJoinIdleCaption), ClickAction::RequestStop);
}

}  // namespace
}  // namespace coupilo::app
