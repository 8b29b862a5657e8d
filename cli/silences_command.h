#pragma once
// The silence search on the command line: the `silences` command, and the
// options that `split` shares with it to cut at silences or move given cut
// points into them.
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cuts/cut_point.h"
#include "cuts/silence_detector.h"

namespace CLI {
class App;
}

namespace coupilo::cli {

// Adds --threshold, --min, --max-cuts and --cut-at to `command`, and --trim
// when `withTrim`.
void AddSilenceOptions(CLI::App& command, SilenceOptions& options, bool withTrim);
cuts::SilenceParameters SilenceParametersOf(const SilenceOptions& options);

struct SilencesCommandOptions {
    std::string source;
    SilenceOptions search;
    bool json = false;
};
// Prints the cut points and their silences, one a line or as one JSON object.
CommandOutcome Silences(const SilencesCommandOptions& options);

// The search on `source`, stopped by Ctrl-C; its message on stderr when it
// does not end with Found. Completed when found (cuts or none).
struct SilenceRun {
    CommandOutcome outcome = CommandOutcome::Completed;
    cuts::SilenceResult result;
};
SilenceRun RunSilenceSearch(const std::string& source, const cuts::SilenceParameters& parameters);

// The duration list of a split with --at-silences, --adjust or --trim: the
// search on the source, then PlaceAtSilences; with --trim also the part to keep
// between the audio's ends. Its outcome is not Completed when the search failed
// (the message printed).
DurationListBuild PlaceCutsAtSilences(const SplitOptions& options, std::vector<cuts::CutPoint> lines);

// `lines` (a duration list, zero entry first) with every line but the zero entry
// moved into the silence within `windowSeconds` of it, if there is one, the
// cuts of `atSilences` added, and the cuts where the audio begins and ends when
// the search found them (it trims); artists and titles go with their lines (the
// line before the audio's start gives its own to the line there), and a line
// that lands on a listed time is dropped. At least the zero entry.
std::vector<cuts::CutPoint> PlaceAtSilences(const std::vector<cuts::CutPoint>& lines,
                                             const cuts::SilenceResult& result,
                                             std::optional<double> windowSeconds, bool atSilences,
                                             cuts::CutPlace place);

}  // namespace coupilo::cli
