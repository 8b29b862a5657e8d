#pragma once
// The host of a command-line run: the terminal stands for the page's status
// line and message boxes, and Ctrl-C for a click on the action button. The run
// happens on the main thread, so every call comes from it.
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/run_protocol.h"
#include "cli/console.h"

namespace coupilo::cli {

class ConsoleHost : public app::RunHost {
public:
    // `quiet`: no status, progress or completion message; refusals, errors and a
    // stop are still said.
    explicit ConsoleHost(std::string idleCaption, bool quiet = false);

    int MessageCount() const { return m_messageCount; }
    struct Written {
        std::filesystem::path path;
        std::uint64_t sizeBytes = 0;
    };
    const std::vector<Written>& FilesWritten() const { return m_written; }
    // The reason given with the run's failure, if any.
    std::error_code FailureReason() const { return m_reason; }
    // The failure's file and reason, once, if the run gave them and they were
    // not printed with a message yet.
    void PrintExplanation();
    // For a stream written to standard output: a failure to write there (a
    // closed pipe, a full disk behind a redirection) is said as one line about
    // standard output, not as a failure of the input being copied.
    void ReportStandardOutputFailures() { m_standardOutputRun = true; }

    std::string Caption() override;
    void SetCaption(const std::string& caption) override { m_caption = caption; }
    void SetStatus(const std::string& text) override;
    void EnableChildren(bool enabled) override { (void)enabled; }
    void ShowMessage(const std::string& text, app::MessageIcon icon) override;
    void ShowProgress(std::uint64_t doneBytes, std::uint64_t totalBytes) override;
    void Warn(const std::string& text) override;  // on stderr, but for -q
    void WorkerDone() override;
    void FileWritten(const std::filesystem::path& path, std::uint64_t sizeBytes) override;
    bool StopNow() override { return InterruptReceived(); }
    void ExplainFailure(const std::filesystem::path& file, std::error_code reason) override;

private:
    void DrawBar();
    void EndBarLine();

    std::string m_caption;
    std::string m_status;
    bool m_terminal;         // stderr is a terminal: one redrawn bar, else plain lines
    bool m_barShown = false;
    int m_barPermille = -1;  // last drawn, to redraw only on a visible change
    bool m_progressKnown = false;  // no bar before the run's first progress report
    std::uint64_t m_doneBytes = 0;
    std::uint64_t m_totalBytes = 0;
    int m_messageCount = 0;
    bool m_quiet;
    std::vector<Written> m_written;
    std::string m_explanation;  // not printed yet
    bool m_standardOutputRun = false;
    bool m_standardOutputFailed = false;  // the failure explained was a write to stdout
    std::error_code m_reason;
};

}  // namespace coupilo::cli
