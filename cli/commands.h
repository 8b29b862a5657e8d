#pragma once
// What the commands of mp3coupilo-cli share: how a command ended and the exit
// status it gives, the registration each command file offers, and the lines
// every command prints the same way; the tool's own texts come with it.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app/output_file.h"
#include "app/run_protocol.h"
#include "cli/cli_messages.h"
#include "cli/json_text.h"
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

// True when `path` names a FIFO, a device other than the discard device, or a
// socket (following links).
bool IsSpecialFile(const std::filesystem::path& path);
// The refusal of such a destination, naming it.
std::string SpecialDestinationText(const std::filesystem::path& path);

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
// The files a run wrote, one path a line or as the JSON report; `extra`
// fields follow the files in the JSON report. With --json the report is printed
// even with -q.
void PrintWritten(const OutputOptions& output, app::RunOutcome outcome, const std::vector<WrittenFile>& files,
                  const JsonObject& extra = {});

// --json promises one JSON document on stdout however the command ends: its
// report, or the one FinishJson prints. The command says so once its options
// are read (a usage error of the parser is found by the tool's main).
void PromiseJson();
bool JsonPromised();
// The command's own document (a report, a plan); at most one is printed.
void PrintJsonDocument(const std::string& text);
// What every line said on stderr is kept for: the JSON report of a refusal.
void NoteMessage(const std::string& text);
// The file a refusal or a failure is about, and for a join its 1-based input
// number; the first one noted is kept.
void NoteFile(const std::string& path, std::optional<std::size_t> input = std::nullopt);
// When the file noted is one of a join's `inputs`, its number among them.
void NoteInputAmong(const std::vector<std::string>& inputs);
// A refusal's text on stderr, then "Fichier : PATH" when the text does not
// name `path`, the file it is about; the file noted.
void PrintRefusalAbout(const std::string& text, const std::string& path);
// "completed", "stopped", "refused", "failed" or "bad-usage".
const char* OutcomeWord(CommandOutcome outcome);
// The fields of an ending that is not a success: "message" (the lines said on
// stderr, one a line), "file" (null when none was noted), "input" for a join.
JsonObject EndingFields();
// When the command promised JSON and printed none:
// {"outcome":...,"message":...,"file":...}.
void FinishJson(CommandOutcome outcome);

}  // namespace coupilo::cli
