#include "cli/console_host.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/path_text.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/progress_line.h"
#include "cli/terminal_text.h"

namespace coupilo::cli {

namespace {

// Errors that only a write gives: reading an input never ends with them.
bool IsWriteError(std::error_code reason) {
    if (reason.category() != std::system_category() && reason.category() != std::generic_category()) {
        return false;
    }
    const int value = reason.value();
#ifdef EDQUOT
    if (value == EDQUOT) {
        return true;
    }
#endif
    return value == EPIPE || value == ENOSPC || value == EFBIG;
}

}  // namespace

ConsoleHost::ConsoleHost(std::string idleCaption, bool quiet)
    : m_caption(std::move(idleCaption)), m_terminal(ErrorsGoToTerminal()), m_quiet(quiet) {}

// Ctrl-C is a click on the action button: it turns a running caption into the
// stop request, which the worker sees at its next stop test.
std::string ConsoleHost::Caption() {
    if (InterruptReceived() && m_caption == app::kRunningCaption) {
        m_caption = app::kStopCaption;
    }
    return m_caption;
}

void ConsoleHost::SetStatus(const std::string& text) {
    m_status = text;
    if (m_quiet) {
        return;
    }
    if (!m_terminal) {
        WriteText(stderr, text + "\n");
        return;
    }
    if (text == app::kRestStatus) {
        EndBarLine();
        return;
    }
    m_barPermille = -1;
    DrawBar();
}

void ConsoleHost::ShowProgress(std::uint64_t doneBytes, std::uint64_t totalBytes) {
    m_doneBytes = doneBytes;
    m_totalBytes = totalBytes;
    m_progressKnown = true;
    if (m_terminal && !m_quiet) {
        DrawBar();
    }
}

void ConsoleHost::DrawBar() {
    if (!m_progressKnown) {
        WriteText(stderr, "\r" + StatusLine(m_status, ErrorColumns()) + "\x1b[K");
        m_barShown = true;
        return;
    }
    const int permille =
        m_totalBytes == 0 ? 1000
                          : static_cast<int>(std::min<std::uint64_t>(m_doneBytes, m_totalBytes) *
                                             1000 / m_totalBytes);
    if (permille == m_barPermille) {
        return;
    }
    m_barPermille = permille;
    // The width is asked at each redraw: the console may have been resized.
    WriteText(stderr, "\r" + ProgressLine(m_status, m_doneBytes, m_totalBytes, ErrorColumns()) + "\x1b[K");
    m_barShown = true;
}

void ConsoleHost::EndBarLine() {
    if (m_barShown) {
        WriteText(stderr, "\n");
        m_barShown = false;
    }
}

void ConsoleHost::ShowMessage(const std::string& text, app::MessageIcon icon) {
    EndBarLine();
    ++m_messageCount;
    // Every message goes to stderr: stdout holds only the paths of the files
    // written (or the JSON report), for the script to read.
    if (icon == app::MessageIcon::Information) {
        if (m_quiet) {
            return;
        }
    } else {
        NoteMessage(text);
    }
    if (m_standardOutputFailed && icon != app::MessageIcon::Information) {
        m_standardOutputFailed = false;
        WriteText(stderr, "La sortie standard n'a pas pu être écrite : " + m_reason.message() + " .\n");
        return;
    }
    WriteText(stderr, text + "\n");
    // A failure says which file it concerns and why.
    if (icon == app::MessageIcon::Warning) {
        PrintExplanation();
    }
}

void ConsoleHost::Warn(const std::string& text) {
    if (m_quiet) {
        return;
    }
    EndBarLine();
    WriteText(stderr, text + "\n");
}

void ConsoleHost::ExplainFailure(const std::filesystem::path& file, std::error_code reason) {
    m_reason = reason;
    if (m_standardOutputRun && IsWriteError(reason)) {
        m_standardOutputFailed = true;
        m_explanation.clear();
        return;
    }
    NoteFile(app::PathText(file));
    m_explanation = "Fichier : " + app::PathText(file);
    if (reason) {
        m_explanation += " (" + reason.message() + ")";
    }
}

void ConsoleHost::PrintExplanation() {
    if (!m_explanation.empty()) {
        WriteText(stderr, m_explanation + "\n");
        NoteMessage(m_explanation);
        m_explanation.clear();
    }
}

void ConsoleHost::WorkerDone() { EndBarLine(); }

void ConsoleHost::FileWritten(const std::filesystem::path& path, std::uint64_t sizeBytes) {
    m_written.push_back({path, sizeBytes});
}

}  // namespace coupilo::cli
