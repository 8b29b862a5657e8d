#pragma once
// The commands of mp3coupilo-cli (probe, split, cue, join), each given its parsed
// arguments and answering how it ended; ExitCode turns that into the tool's
// exit status.
#include <optional>
#include <string>
#include <vector>

#include "app/run_protocol.h"
#include "cuts/cut_point.h"
#include "split/path_template.h"

namespace coupilo::cli {

enum class CommandOutcome {
    Completed,  // 0
    Stopped,    // 130, as a shell reports a run ended by Ctrl-C
    Refused,    // 1: refused inputs, with their message on stderr
    Failed,     // 1: a failure, with its message on stderr
    BadUsage,   // 2: arguments that do not make a command
};

// The one mapping from how a command ended to the exit status.
int ExitCode(CommandOutcome outcome);
CommandOutcome FromRun(app::RunOutcome outcome);

struct ProbeOptions {
    std::string source;
    bool json = false;
};
CommandOutcome Probe(const ProbeOptions& options);

// What a split or a join prints on stdout besides its errors.
struct OutputOptions {
    bool dryRun = false;  // --dry-run: the plan, and nothing written
    bool json = false;    // --json: the plan or the report as JSON
    bool quiet = false;   // -q: nothing but errors
};

// The silence search's parameters as typed (silences, split --at-silences).
struct SilenceOptions {
    double thresholdDb = -48.0;
    double minSeconds = 0.5;
    std::string maxCuts = "all";   // a number of cuts, or "all"
    std::string cutAt = "middle";  // middle, start or end of each silence
    bool trim = false;
};

struct SplitOptions {
    std::string source;
    std::string cueSheet;            // --cue: a sheet whose tracks are listed first
    std::vector<std::string> times;  // --at, as typed
    bool equalSegments = false;
    int parts = 0;                   // --parts: that many tracks of equal length; 0: none
    int trackDigits = 0;             // --digits; 0: two digits, three from 100
    bool strict = false;             // --strict: a cut at or beyond the audio end refuses
    std::string nameTemplate = split::kDefaultNameTemplate;
    std::string folder;              // --dir; empty: the source's folder
    bool gapless = false;            // --gapless
    bool tagTracks = false;          // --tag
    bool atSilences = false;               // --at-silences: a cut in each silence found
    // silences.trim (--trim): the silence before the audio and after it left out
    std::optional<double> adjustSeconds;   // --adjust: listed cuts moved into a silence this near
    SilenceOptions silences;
    bool force = false;              // --force: existing tracks are replaced
    OutputOptions output;
};

struct DurationListBuild {
    CommandOutcome outcome = CommandOutcome::Completed;  // Completed when built
    std::vector<cuts::CutPoint> lines;
    std::string albumTitle;      // the cue sheet's TITLE and PERFORMER, when one was read
    std::string albumPerformer;
    // --trim: the end of the silence that opens the source and the start of the
    // one that closes it, cut points of the list; the tracks outside are left out.
    std::int32_t keepFromPosition = 0;
    std::optional<std::int32_t> keepUntilPosition;
};
// The duration list from the options: the tracks of the cue sheet (when one is
// given; matched against the source's file name), with their artists and
// titles, then every --at in the command line's time grammar (a time already
// listed is dropped). With the message printed: BadUsage when a time is refused
// (before the sheet is read), Refused when the sheet cannot be read or imported.
DurationListBuild BuildDurationList(const std::string& source, const std::string& cueSheet,
                                    const std::vector<std::string>& times);
CommandOutcome Split(const SplitOptions& options);

struct CueOptions {
    std::string source;              // names the sheet's FILE; never written
    std::string cueSheet;            // --cue: a sheet whose tracks are listed first
    std::vector<std::string> times;  // --at, as typed
    std::string output;              // -o: the sheet to write; "-" for standard output
    bool force = false;              // --force: an existing sheet is replaced
};
// Writes the duration list to a cue sheet, as the split page's export does.
CommandOutcome ExportCue(const CueOptions& options);

struct JoinOptions {
    std::string destination;         // "-" for standard output
    std::vector<std::string> inputs;
    bool gapless = false;  // --gapless
    bool force = false;  // --force: no format check, and an existing destination is replaced
    OutputOptions output;
};
CommandOutcome Join(const JoinOptions& options);

// The tool's own texts, beside those of the engine.
enum class CliMessageId {
    CannotOpen,
    NoCutPoint,       // split with no --at, --parts, --cue, --at-silences or --trim
    EqualNeedsLength, // --equal with no time above zero
    PartsTooShort,    // --parts N for audio shorter than N hundredths
    CutsBeyondEnd,    // a warning: "%s" the audio's duration, "%t" the times
    CutsBeyondEndStrict,
    ForceHint,        // after a refusal to replace a file
    NoDecoder,        // silences, --at-silences or --adjust in a build without a decoder
    NoTagWriter,      // split --tag in a build without TagLib
    NoSilenceFound,   // split --at-silences that found nothing to cut at
};
// The text with `subject` (a path or a time) in place of its "%s".
std::string CliMessage(CliMessageId id, const std::string& subject);

}  // namespace coupilo::cli
