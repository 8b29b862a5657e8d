#include "cli/process.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "app/standard_streams.h"
#include "cli/terminal_text.h"

namespace coupilo::cli {

void PrepareProcess() {
    app::ProtectStandardStreams();
#ifdef SIGXFSZ
    // Under a file-size limit (ulimit -f in a batch job) a write beyond it would
    // kill the tool mid-track. Ignored, the write fails instead, and the run
    // ends as on a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

namespace {

int g_firstOutputError = 0;  // errno of the first failed write to stdout

void NoteOutputError() {
    if (g_firstOutputError == 0) {
        g_firstOutputError = errno != 0 ? errno : EIO;
    }
}

}  // namespace

void PrintResult(const std::string& text) {
    errno = 0;
    if (!WriteText(stdout, text)) {
        NoteOutputError();
    }
}

int FinishStandardOutput(int exitCode) {
    errno = 0;
    if (std::fflush(stdout) != 0) {
        NoteOutputError();
    }
    std::cout.flush();
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout) || !std::cout.good()) {
        NoteOutputError();
    }
    if (g_firstOutputError == 0) {
        return exitCode;
    }
    WriteText(stderr, std::string("La sortie standard n'a pas pu être écrite : ") +
                          std::strerror(g_firstOutputError) + " .\n");
    return exitCode == 0 ? 1 : exitCode;
}

}  // namespace coupilo::cli
