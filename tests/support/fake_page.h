#pragma once
// An in-memory host for driving the split and join workers: it holds the
// caption and records every caption, status, enable, progress and message the
// worker sets. It can ask for a stop when a given status or caption is set, as a
// click on the action button at that moment would.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "app/run_protocol.h"
#include "mp3/stream_analysis.h"
#include "cuts/cut_point.h"

namespace coupilo::test {

struct ShownMessage {
    std::string text;
    app::MessageIcon icon = app::MessageIcon::None;
    friend bool operator==(const ShownMessage&, const ShownMessage&) = default;
};
inline void PrintTo(const ShownMessage& message, std::ostream* out) { *out << '"' << message.text << '"'; }

// Everything the page sees, in the order it happened.
enum class PageEvent { Caption, Status, Enable, Disable, Message, WorkerDone };

class FakePage : public app::RunHost {
public:
    explicit FakePage(std::string idleCaption) : m_caption(std::move(idleCaption)) {}

    // When the status is set to `status`, the caption becomes "Stopper...".
    void RequestStopAtStatus(std::string status) { m_stopAtStatus = std::move(status); }
    // When the worker sets `caption`, the caption becomes "Stopper..." at once:
    // a click right after the page was taken.
    void RequestStopAtCaption(std::string caption) { m_stopAtCaption = std::move(caption); }
    // Called with each status text after it is recorded.
    void OnStatus(std::function<void(const std::string&)> hook) { m_onStatus = std::move(hook); }
    // Sets the caption as the page's own thread would (a click asking to stop).
    void ClickStop() { m_caption = app::kStopCaption; }
    // StopNow answers true from its `asks`-th question on, as a signal arriving
    // during a copy would (the command-line tool's stop; the window never asks).
    void StopNowFromAsk(int asks) { m_stopNowFromAsk = asks; }

    struct Explanation {
        std::filesystem::path file;
        std::error_code reason;
        friend bool operator==(const Explanation&, const Explanation&) = default;
    };

    // What happened.
    const std::string& CurrentCaption() const { return m_caption; }
    const std::string& CurrentStatus() const { return m_status; }
    const std::vector<std::string>& Captions() const { return m_captions; }
    const std::vector<std::string>& Statuses() const { return m_statuses; }
    const std::vector<bool>& Enables() const { return m_enables; }  // each EnableChildren call
    const std::vector<ShownMessage>& Messages() const { return m_messages; }
    const std::vector<PageEvent>& Events() const { return m_events; }
    int WorkerDoneCount() const { return m_workerDone; }
    bool ChildrenEnabled() const { return m_childrenEnabled; }
    std::uint64_t LastProgressDone() const { return m_progressDone; }
    std::uint64_t LastProgressTotal() const { return m_progressTotal; }
    int ProgressCalls() const { return m_progressCalls; }
    int StopNowAsks() const { return m_stopNowAsks; }
    const std::vector<Explanation>& Explanations() const { return m_explanations; }
    // True when the worker touched nothing but its final message and WorkerDone.
    bool Untouched() const { return m_captions.empty() && m_statuses.empty() && m_enables.empty(); }

    // RunHost
    std::string Caption() override { return m_caption; }
    void SetCaption(const std::string& caption) override;
    void SetStatus(const std::string& text) override;
    void EnableChildren(bool enabled) override;
    void ShowMessage(const std::string& text, app::MessageIcon icon) override;
    void ShowProgress(std::uint64_t doneBytes, std::uint64_t totalBytes) override;
    void WorkerDone() override;
    bool StopNow() override;
    void ExplainFailure(const std::filesystem::path& file, std::error_code reason) override {
        m_explanations.push_back({file, reason});
    }

private:
    std::string m_caption;
    std::string m_status = app::kInitialStatus;
    std::optional<std::string> m_stopAtStatus;
    std::optional<std::string> m_stopAtCaption;
    std::function<void(const std::string&)> m_onStatus;
    std::vector<std::string> m_captions;
    std::vector<std::string> m_statuses;
    std::vector<bool> m_enables;
    std::vector<ShownMessage> m_messages;
    std::vector<PageEvent> m_events;
    bool m_childrenEnabled = true;
    int m_workerDone = 0;
    std::uint64_t m_progressDone = 0;
    std::uint64_t m_progressTotal = 0;
    int m_progressCalls = 0;
    int m_stopNowFromAsk = 0;  // 0: never
    int m_stopNowAsks = 0;
    std::vector<Explanation> m_explanations;
};

// The stream facts of `source` as choosing it on the split page finds them;
// empty when the analysis refuses it.
std::optional<mp3::StreamFacts> AnalysedStreamFacts(const std::filesystem::path& source);

// A duration list as the page would hold it, from typed times ("1:30", ...).
std::vector<cuts::CutPoint> DurationLines(const std::vector<std::string>& typedTimes);

}  // namespace coupilo::test
