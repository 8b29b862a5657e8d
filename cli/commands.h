#pragma once
// The three commands of mp3coupilo-cli, each given its parsed arguments and
// answering how it ended; ExitCode turns that into the tool's exit status.
#include <optional>
#include <string>
#include <vector>

#include "app/run_protocol.h"
#include "split/cut_point.h"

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

struct SplitOptions {
    std::string source;
    std::vector<std::string> times;  // --at, as typed
    bool equalSegments = false;
    std::string nameTemplate = "%file% - %track%";
    std::string folder;              // --dir; empty: the source's folder
};

// The duration list of a split from its options: every --at as a typed time.
// Empty, with the message printed, when a time does not parse. Another source
// of cut points (a cue sheet) adds its lines here.
std::optional<std::vector<split::CutPoint>> BuildDurationList(const SplitOptions& options);
CommandOutcome Split(const SplitOptions& options);

struct JoinOptions {
    std::string destination;
    std::vector<std::string> inputs;
};
CommandOutcome Join(const JoinOptions& options);

// The tool's own texts, beside those of the engine.
enum class CliMessageId { CannotOpen, BadTime };
// The text with `subject` (a path or a time) in place of its "%s".
std::string CliMessage(CliMessageId id, const std::string& subject);

}  // namespace coupilo::cli
