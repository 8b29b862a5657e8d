#pragma once
// The silence search on the command line: the `silences` command, the options
// that `split` shares with it to cut at silences or move given cut points into
// them, and the search's bar on stderr.
#include <string>

#include "cli/console_host.h"
#include "cuts/silence_detector.h"

namespace CLI {
class App;
}

namespace coupilo::cli {

// The silence search's parameters as typed (silences, split --at-silences).
struct SilenceOptions {
    double thresholdDb = -48.0;
    double minSeconds = 0.5;
    std::string maxCuts = "all";   // a number of cuts, or "all"
    std::string cutAt = "middle";  // middle, start or end of each silence
    bool trim = false;
};

// Adds --threshold, --min, --max-cuts and --cut-at to `command`, and --trim
// when `withTrim`.
void AddSilenceOptions(CLI::App& command, SilenceOptions& options, bool withTrim);
cuts::SilenceParameters SilenceParametersOf(const SilenceOptions& options);

// The search's progress while it decodes, stopped by Ctrl-C from construction
// on: a bar for a person at a terminal; a script's stderr hears only of failures.
class SearchBar {
public:
    // `status` is the bar's status line while the decoding runs.
    explicit SearchBar(const char* status = cuts::kSilenceSearchStatus);
    cuts::SearchProgress Progress();
    void End();  // ends the bar's line, once the search is over

private:
    bool m_terminal;
    const char* m_status;
    ConsoleHost m_bar;
};

}  // namespace coupilo::cli
