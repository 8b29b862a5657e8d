#pragma once
// What the commands of mp3coupilo-cli share: how a command ended and the exit
// status it gives, the registration each command file offers, and the lines
// every command prints the same way; the tool's own texts come with it.
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "app/output_file.h"
#include "app/run_protocol.h"
#include "cli/cli_messages.h"
#include "cli/run_report.h"

namespace CLI {
class App;
}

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

// A command added to the tool's parser: its options live as long as `run`,
// which is called once the arguments are parsed, when `parser` was the command
// given.
struct Command {
    CLI::App* parser = nullptr;
    std::function<CommandOutcome()> run;
};

// The commands, one file each, in the order of --help.
Command AddProbeCommand(CLI::App& tool);     // probe_command.cpp
Command AddSplitCommand(CLI::App& tool);     // split_command.cpp
Command AddCueCommand(CLI::App& tool);       // cue_command.cpp
Command AddJoinCommand(CLI::App& tool);      // join_command.cpp
Command AddSilencesCommand(CLI::App& tool);  // silences_command.cpp
Command AddLevelsCommand(CLI::App& tool);    // levels_command.cpp

// What a split or a join prints on stdout besides its errors.
struct OutputOptions {
    bool dryRun = false;  // --dry-run: the plan, and nothing written
    bool json = false;    // --json: the plan or the report as JSON
    bool quiet = false;   // -q: nothing but errors
};
// Adds --dry-run, --json and -q to `command`; `plan` says what a dry run shows.
void AddOutputFlags(CLI::App& command, OutputOptions& output, const char* plan);

// Where a command writes to standard output instead of a file.
inline constexpr char kStandardOutput[] = "-";

// A line on stderr.
void PrintError(const std::string& text);
// "Fichier : PATH (reason)", the line that says what a failure concerns.
std::string FileLine(const std::filesystem::path& file, std::error_code reason);
// "path (reason)", the reason left out when there is none.
std::string WithReason(const std::string& path, std::error_code reason);
// The file with the system's reason why it cannot be read: "path (reason)".
std::string WithOpenReason(const std::string& path);
app::OutputReplace ReplaceFor(bool force);
// After a refusal to replace a file: how to replace it.
void HintAtForce(std::error_code reason);
// A usage error of `command` found after parsing, pointing to its --help.
CommandOutcome UsageError(const std::string& text, const std::string& command);
// The files a run wrote, one path a line or as the JSON report.
void PrintWritten(const OutputOptions& output, app::RunOutcome outcome, const std::vector<WrittenFile>& files);

}  // namespace coupilo::cli
