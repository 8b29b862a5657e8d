#include "support/fake_page.h"

#include "split/cut_point.h"

namespace coupilo::test {

namespace {

void StoreStreamValue(app::PropertyList* list, std::int32_t key, std::int64_t value) {
    app::RemoveProperty(list, key);
    auto* stored = new app::StreamValue(value);
    if (app::AddProperty(list, stored, app::ReleaseStreamProperty, key,
                         app::PropertyEntryName(key)) != 1) {
        delete stored;
    }
}

}  // namespace

FakePage::FakePage(std::string idleCaption)
    : m_caption(std::move(idleCaption)),
      m_list(app::CreatePropertyList(nullptr, nullptr, 0, nullptr)) {}

FakePage::~FakePage() { app::DestroyPropertyList(m_list); }

void FakePage::SetLines(std::vector<std::string> lines) {
    m_lines = std::move(lines);
    m_records.clear();
}

void FakePage::SetRecords(std::vector<split::CutPoint> records) {
    m_records = std::move(records);
    m_lines.clear();
    for (const split::CutPoint& record : m_records) {
        m_lines.push_back(record.timeText);
    }
}

void FakePage::SetStreamFacts(std::int64_t bitRateKbps, std::int64_t bitRateIndex,
                              std::int64_t firstFrameOffset) {
    StoreStreamValue(m_list, app::KEY_BIT_RATE_INDEX, bitRateIndex);
    StoreStreamValue(m_list, app::KEY_BIT_RATE, bitRateKbps);
    StoreStreamValue(m_list, app::KEY_FIRST_FRAME, firstFrameOffset);
}

std::string FakePage::ControlText(int controlId) {
    const auto found = m_texts.find(controlId);
    return found == m_texts.end() ? std::string() : found->second;
}

std::string FakePage::LineText(int line) {
    if (line < 0 || line >= LineCount()) {
        return {};
    }
    return m_lines[static_cast<std::size_t>(line)];
}

bool FakePage::IsChecked(int controlId) {
    const auto found = m_checked.find(controlId);
    return found != m_checked.end() && found->second;
}

void FakePage::SetCaption(const std::string& caption) {
    m_caption = caption;
    m_captions.push_back(caption);
    m_events.push_back(PageEvent::Caption);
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

void FakePage::WorkerDone() {
    ++m_workerDone;
    m_events.push_back(PageEvent::WorkerDone);
}

std::optional<split::CutPoint> FakePage::LineRecord(int line) {
    if (line < 0 || static_cast<std::size_t>(line) >= m_records.size()) {
        return std::nullopt;
    }
    return m_records[static_cast<std::size_t>(line)];
}

std::vector<split::CutPoint> DurationLines(const std::vector<std::string>& typedTimes) {
    split::DurationList list;
    for (const std::string& text : typedTimes) {
        list.AddTypedCutPoint(text);
    }
    return list.Lines();
}

}  // namespace coupilo::test
