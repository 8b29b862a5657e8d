#include "app/run_protocol.h"

#include <algorithm>
#include <string_view>

namespace coupilo::app {

namespace {

// A caption is read into a 20-character buffer, so only its first 19 bytes take
// part in a comparison, on both sides.
std::string_view CompareHead(std::string_view text) {
    return text.substr(0, std::min(text.size(), kCaptionCompareBytes));
}

bool SameCaption(std::string_view shown, std::string_view wanted) {
    return CompareHead(shown) == CompareHead(wanted);
}

}  // namespace

void LockPage(RunHost& page) { page.EnableChildren(false); }

void UnlockPage(RunHost& page) { page.EnableChildren(true); }

bool CaptionIs(RunHost& page, const char* caption) {
    return SameCaption(page.Caption(), caption);
}

bool CheckStopRequest(RunHost& page, const char* idleCaption) {
    if (!CaptionIs(page, kStopCaption)) {
        return true;
    }
    page.SetCaption(idleCaption);
    page.SetStatus(kRestStatus);
    return false;
}

ClickAction DecideClick(const std::string& caption, RunClaim& claim, const char* idleCaption) {
    if (!SameCaption(caption, idleCaption)) {
        return ClickAction::RequestStop;
    }
    // Idle caption: either no worker at all, or one that is still at its intake
    // or already past its UnlockPage. Only the first may start another.
    return claim.TryClaim() ? ClickAction::StartWorker : ClickAction::Ignored;
}

}  // namespace coupilo::app
