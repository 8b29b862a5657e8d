#include "cli/console_host.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/path_text.h"
#include "cli/commands.h"
#include "cli/console.h"

namespace coupilo::cli {

namespace {

constexpr int kBarCells = 30;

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
        std::fprintf(stderr, "%s\n", text.c_str());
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
        std::fprintf(stderr, "\r%s\x1b[K", m_status.c_str());
        std::fflush(stderr);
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
    char cells[kBarCells + 1];
    const int filled = permille * kBarCells / 1000;
    for (int i = 0; i < kBarCells; ++i) {
        cells[i] = i < filled ? '#' : '.';
    }
    cells[kBarCells] = '\0';
    std::fprintf(stderr, "\r%s [%s] %3d %%  %.1f / %.1f Mo\x1b[K", m_status.c_str(), cells,
                 permille / 10, static_cast<double>(m_doneBytes) / 1e6,
                 static_cast<double>(m_totalBytes) / 1e6);
    std::fflush(stderr);
    m_barShown = true;
}

void ConsoleHost::EndBarLine() {
    if (m_barShown) {
        std::fputc('\n', stderr);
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
        std::fprintf(stderr, "La sortie standard n'a pas pu être écrite : %s .\n",
                     m_reason.message().c_str());
        std::fflush(stderr);
        return;
    }
    std::fprintf(stderr, "%s\n", text.c_str());
    // A failure says which file it concerns and why.
    if (icon == app::MessageIcon::Warning) {
        PrintExplanation();
    }
    std::fflush(stderr);
}

void ConsoleHost::Warn(const std::string& text) {
    if (m_quiet) {
        return;
    }
    EndBarLine();
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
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
        std::fprintf(stderr, "%s\n", m_explanation.c_str());
        NoteMessage(m_explanation);
        m_explanation.clear();
    }
}

void ConsoleHost::WorkerDone() { EndBarLine(); }

void ConsoleHost::FileWritten(const std::filesystem::path& path, std::uint64_t sizeBytes) {
    m_written.push_back({path, sizeBytes});
}

}  // namespace coupilo::cli
