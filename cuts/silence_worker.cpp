/*
 * Runs a silence search for a page and reduces its status to a run outcome. The progress callback
 * locks the page on its first call and looks for a stop request on later ones. After the search
 * the page is restored, then WorkerDone is called, and a message is shown last.
 */
#include "cuts/silence_worker.h"

namespace coupilo::cuts {

namespace {

app::RunOutcome OutcomeOf(SilenceSearchStatus status) {
    switch (status) {
    case SilenceSearchStatus::Found:
        return app::RunOutcome::Completed;
    case SilenceSearchStatus::Stopped:
        return app::RunOutcome::Stopped;
    case SilenceSearchStatus::NotSplittable:
    case SilenceSearchStatus::DecoderRefused:
        return app::RunOutcome::Refused;
    case SilenceSearchStatus::CannotOpen:
    case SilenceSearchStatus::ReadFailed:
        break;
    }
    return app::RunOutcome::Failed;
}

}  // namespace

app::RunOutcome SilenceWorker(const SilenceRequest& request, app::RunHost& page, SilenceResult& found) {
    const SilenceRequest in = request;
    bool locked = false;
    // The first call comes once the analysis has passed and the decoding starts.
    const SearchProgress progress = [&](std::uint64_t doneBytes, std::uint64_t totalBytes) {
        // The flag also tells the code after the search whether there is a page state to restore.
        if (!locked) {
            app::LockPage(page);
            page.SetCaption(app::kRunningCaption);
            page.SetStatus(kSilenceSearchStatus);
            locked = true;
        } else if (!app::CheckStopRequest(page, in.idleCaption.c_str())) {
            // Ends the decoding, and the search comes back as Stopped.
            return false;
        }
        page.ShowProgress(doneBytes, totalBytes);
        return true;
    };
    SilenceSearch search = FindSilences(in.source, in.parameters, progress);
    const mp3::UserMessage message = SilenceSearchMessage(search);
    // After any other ending, the caller's `found` keeps its earlier content.
    if (search.status == SilenceSearchStatus::Found) {
        found = std::move(search.result);  // before the page is free for another run
    }
    if (locked) {
        page.SetCaption(in.idleCaption);
        page.SetStatus(app::kRestStatus);
        app::UnlockPage(page);
    }
    page.WorkerDone();
    if (!message.text.empty()) {
        page.ShowMessage(message.text, message.icon);
    }
    return OutcomeOf(search.status);
}

}  // namespace coupilo::cuts
