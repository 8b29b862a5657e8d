/*
 * Turns what a worker asks of its page into records a test can read afterwards. A call updates a
 * current value, a list or a count, and those that have a PageEvent also join one shared list,
 * which keeps their order across kinds. The two functions at the end get stream facts and duration
 * lines through the program's own code.
 */
#include "support/fake_page.h"

#include "cuts/cut_point.h"

namespace coupilo::test {

void FakePage::SetCaption(const std::string& caption) {
    m_caption = caption;
    m_captions.push_back(caption);
    m_events.push_back(PageEvent::Caption);
    // Comes after the caption is stored, since ClickStop overwrites m_caption. The list keeps the
    // worker's caption; the stop caption shows only in CurrentCaption.
    if (m_stopAtCaption && *m_stopAtCaption == caption) {
        ClickStop();
    }
}

void FakePage::SetStatus(const std::string& text) {
    m_status = text;
    m_statuses.push_back(text);
    m_events.push_back(PageEvent::Status);
    if (m_stopAtStatus && *m_stopAtStatus == text) {
        ClickStop();
    }
    // Runs last, so the hook finds the status recorded and a requested stop already in the
    // caption.
    if (m_onStatus) {
        m_onStatus(text);
    }
}

void FakePage::EnableChildren(bool enabled) {
    m_childrenEnabled = enabled;
    m_enables.push_back(enabled);
    m_events.push_back(enabled ? PageEvent::Enable : PageEvent::Disable);
}

void FakePage::ShowMessage(const std::string& text, app::MessageIcon icon) {
    m_messages.push_back({text, icon});
    m_events.push_back(PageEvent::Message);
}

void FakePage::ShowProgress(std::uint64_t doneBytes, std::uint64_t totalBytes) {
    m_progressDone = doneBytes;
    m_progressTotal = totalBytes;
    ++m_progressCalls;
}

bool FakePage::StopNow() {
    ++m_stopNowAsks;
    // With 3 set, asks 1 and 2 answer false, ask 3 and later ones true.
    return m_stopNowFromAsk > 0 && m_stopNowAsks >= m_stopNowFromAsk;
}

void FakePage::WorkerDone() {
    ++m_workerDone;
    m_events.push_back(PageEvent::WorkerDone);
}

std::optional<mp3::StreamFacts> AnalysedStreamFacts(const std::filesystem::path& source) {
    app::PropertyList* list = app::CreatePropertyList(nullptr, nullptr, 0, nullptr);
    const mp3::SourceReport report = mp3::CheckSource(source, list);
    app::DestroyPropertyList(list);
    if (!report.accepted) {
        return std::nullopt;
    }
    return report.facts;
}

std::vector<cuts::CutPoint> DurationLines(const std::vector<std::string>& typedTimes) {
    cuts::DurationList list;
    for (const std::string& text : typedTimes) {
        list.AddTypedCutPoint(text);
    }
    return list.Lines();
}

}  // namespace coupilo::test
