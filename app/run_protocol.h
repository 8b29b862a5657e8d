#pragma once
// How a page runs a background job. The state of a run is the caption of the
// page's action button (1023); the status text (1015) shows its progress. A worker
// gets its inputs as a request built before it starts, and reaches whoever
// started it only through a RunHost.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

namespace coupilo::app {

inline constexpr int kActionButtonId = 1023;
inline constexpr int kStatusTextId = 1015;

// Captions of the action button and status texts, character for character.
inline constexpr char kRunningCaption[] = "Annulé";
inline constexpr char kStopCaption[] = "Stopper...";
inline constexpr char kInitialStatus[] = "Etat: Vide";   // until the first run
inline constexpr char kRestStatus[] = " Etat : Vide";    // after any run
// A caption is read into a buffer of 20 characters: at most 19 are compared.
inline constexpr std::size_t kCaptionCompareBytes = 19;

// A stopped run is an outcome, not a failure.
enum class RunOutcome { Completed, Stopped, Refused, Failed };
enum class MessageIcon { None, Information, Warning };

// Whoever started a run, as its worker sees it: the window's page, the
// command-line tool or a test. Every call is made on the worker's thread; the
// window's host carries it over to the page's own thread and waits for it.
class RunHost {
public:
    virtual ~RunHost() = default;

    // The caption of the action button: the run's state.
    virtual std::string Caption() = 0;
    virtual void SetCaption(const std::string& caption) = 0;
    virtual void SetStatus(const std::string& text) = 0;  // 1015
    // Enables or disables every child control of the page but 1023 and 1015.
    virtual void EnableChildren(bool enabled) = 0;
    // Shows a message owned by the page (caption "MP3 Coupilo") and returns once
    // the user has dismissed it.
    virtual void ShowMessage(const std::string& text, MessageIcon icon) = 0;

    // Progress of the run in bytes, for a bar beside the status; optional.
    virtual void ShowProgress(std::uint64_t doneBytes, std::uint64_t totalBytes) {
        (void)doneBytes;
        (void)totalBytes;
    }
    // Asked after each piece of a copy inside a unit (a track, an input): true
    // ends the run there, the unfinished unit discarded. The window keeps its
    // stop between two units and never asks for this.
    virtual bool StopNow() { return false; }
    // The file a failure concerns and the system's reason (empty when it has
    // none), for a host that says more than the page's message. Called just
    // before the failure's message, or instead of it where the page is silent.
    virtual void ExplainFailure(const std::filesystem::path& file, std::error_code reason) {
        (void)file;
        (void)reason;
    }
    // Something the run works around and goes on: said, never asked about;
    // optional.
    virtual void Warn(const std::string& text) { (void)text; }
    // A file the run finished writing (a track, or the joined file); optional.
    virtual void FileWritten(const std::filesystem::path& path, std::uint64_t sizeBytes) {
        (void)path;
        (void)sizeBytes;
    }
    // The worker will touch the page no more, but for its final message: called
    // once, after a refusal at intake or after UnlockPage at the end of a run.
    virtual void WorkerDone() {}
};

void LockPage(RunHost& page);    // disables every child but 1023 and 1015
void UnlockPage(RunHost& page);  // enables every child

// True when the caption (its first 19 bytes) equals `caption`.
bool CaptionIs(RunHost& page, const char* caption);

// The split worker's stop test: on "Stopper..." sets `idleCaption` and the rest
// status and answers false (stop); otherwise changes nothing and answers true.
bool CheckStopRequest(RunHost& page, const char* idleCaption);

// One page's claim on its worker, closing the intervals the caption leaves open:
// the page claims it before starting a worker and the worker's host releases it
// in WorkerDone, so a page never has two workers, and is never unlocked under a
// running one. Safe to use from any thread.
class RunClaim {
public:
    bool TryClaim() { return !m_claimed.exchange(true); }
    void Release() { m_claimed.store(false); }
    bool IsClaimed() const { return m_claimed.load(); }

private:
    std::atomic<bool> m_claimed{false};
};

// What a click on the action button does, decided on the page's own thread from
// its current caption and claim: start a worker (the claim is then taken), ask
// the run to stop (the caller then sets "Stopper..."), or nothing while a worker
// is starting or finishing and the caption still reads idle.
enum class ClickAction { StartWorker, RequestStop, Ignored };
ClickAction DecideClick(const std::string& caption, RunClaim& claim, const char* idleCaption);

}  // namespace coupilo::app
