#pragma once
// The page of a command-line run: the arguments stand for the page's controls,
// the terminal for its status line and message boxes, and Ctrl-C for a click on
// the action button. The run happens on the main thread, so every call comes
// from it.
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "split/split_worker.h"

namespace coupilo::cli {

// Makes SIGINT ask the run to stop between two units; a second Ctrl-C ends the
// tool at once, as the default action does.
void InstallStopOnInterrupt();
bool InterruptReceived();

class ConsoleHost : public split::SplitPageHost {
public:
    explicit ConsoleHost(std::string idleCaption);
    ~ConsoleHost() override;
    ConsoleHost(const ConsoleHost&) = delete;
    ConsoleHost& operator=(const ConsoleHost&) = delete;

    void SetControlText(int controlId, std::string text) { m_texts[controlId] = std::move(text); }
    void SetChecked(int controlId, bool checked) { m_checked[controlId] = checked; }
    void SetLines(std::vector<std::string> lines) { m_lines = std::move(lines); }
    void SetRecords(std::vector<split::CutPoint> records);
    int MessageCount() const { return m_messageCount; }

    std::string ControlText(int controlId) override;
    int LineCount() override { return static_cast<int>(m_lines.size()); }
    std::string LineText(int line) override;
    bool IsChecked(int controlId) override;
    std::string Caption() override;
    void SetCaption(const std::string& caption) override { m_caption = caption; }
    void SetStatus(const std::string& text) override;
    void EnableChildren(bool enabled) override { (void)enabled; }
    void ShowMessage(const std::string& text, app::MessageIcon icon) override;
    app::PropertyList* Properties() override { return m_list; }
    void ShowProgress(std::uint64_t doneBytes, std::uint64_t totalBytes) override;
    void WorkerDone() override;
    std::optional<split::CutPoint> LineRecord(int line) override;

private:
    void DrawBar();
    void EndBarLine();

    std::map<int, std::string> m_texts;
    std::map<int, bool> m_checked;
    std::vector<std::string> m_lines;
    std::vector<split::CutPoint> m_records;
    std::string m_caption;
    std::string m_status;
    app::PropertyList* m_list;
    bool m_terminal;         // stderr is a terminal: one redrawn bar, else plain lines
    bool m_barShown = false;
    int m_barPermille = -1;  // last drawn, to redraw only on a visible change
    bool m_progressKnown = false;  // no bar before the run's first progress report
    std::uint64_t m_doneBytes = 0;
    std::uint64_t m_totalBytes = 0;
    int m_messageCount = 0;
};

}  // namespace coupilo::cli
