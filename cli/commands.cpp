/*
 * Gives the commands their common endings: error lines on stderr, exit statuses, and the one JSON
 * document that --json promises. Error lines and the file concerned are gathered in a single
 * shared report while a command runs. PrintWritten and FinishJson turn that report into JSON, so
 * messages and files have to be noted before either is called. Whichever document is printed first
 * is the only one.
 */
#include "cli/commands.h"

#include <CLI/CLI.hpp>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>
#include <system_error>

#include "app/file.h"
#include "app/path_text.h"
#include "cli/cli_messages.h"
#include "cli/process.h"
#include "cli/terminal_text.h"
#include "cli/usage_text.h"

namespace coupilo::cli {

namespace {

// What the JSON report of an ending needs, gathered as the command runs.
struct JsonReport {
    bool promised = false;
    bool printed = false;
    std::vector<std::string> messages;
    std::optional<std::string> file;
    std::optional<std::size_t> input;
};

// Built on first use and kept until the program ends, so what is noted here is never reset between
// calls.
JsonReport& Report() {
    static JsonReport report;
    return report;
}

}  // namespace

void PromiseJson() { Report().promised = true; }

bool JsonPromised() { return Report().promised; }

// The mark is set before printing, so a later FinishJson finds the promise kept and stays silent.
void PrintJsonDocument(const std::string& text) {
    if (Report().printed) {
        return;  // one document, whatever the paths that reach here
    }
    Report().printed = true;
    PrintResult(text);
}

// Empty texts are dropped so that the joined message gets no blank lines.
void NoteMessage(const std::string& text) {
    if (!text.empty()) {
        Report().messages.push_back(text);
    }
}

// File and input number are stored together, so a later call cannot attach its number to the file
// of an earlier one.
void NoteFile(const std::string& path, std::optional<std::size_t> input) {
    if (!Report().file && !path.empty()) {
        Report().file = path;
        Report().input = input;
    }
}

// Needs the file noted first, and compares the texts exactly. With inputs a.mp3 and b.mp3 and
// b.mp3 noted, the number becomes 2; for an input given twice, the first position is kept.
void NoteInputAmong(const std::vector<std::string>& inputs) {
    JsonReport& report = Report();
    for (std::size_t i = 0; report.file && !report.input && i < inputs.size(); ++i) {
        if (inputs[i] == *report.file) {
            report.input = i + 1;
        }
    }
}

void PrintRefusalAbout(const std::string& text, const std::string& path) {
    PrintError(text);
    // On stderr only: the JSON report has the file in a field of its own.
    if (!path.empty() && text.find(path) == std::string::npos) {
        WriteText(stderr, FileLine(app::TextPath(path), {}) + "\n");
    }
    NoteFile(path);
}

const char* OutcomeWord(CommandOutcome outcome) {
    switch (outcome) {
    case CommandOutcome::Completed:
        return "completed";
    case CommandOutcome::Stopped:
        return "stopped";
    case CommandOutcome::Refused:
        return "refused";
    case CommandOutcome::Failed:
        return "failed";
    case CommandOutcome::BadUsage:
        // BadUsage takes the final return, which also answers for a value outside the enumeration.
        break;
    }
    return "bad-usage";
}

JsonObject EndingFields() {
    const JsonReport& report = Report();
    std::string text;
    for (const std::string& line : report.messages) {
        // The separator goes before each line but the first: "A" and "B" give "A\nB", with no line
        // end after the last.
        text += (text.empty() ? "" : "\n") + line;
    }
    JsonObject fields;
    fields.Add("message", JsonString(text));
    fields.Add("file", report.file ? JsonString(*report.file) : std::string(kJsonNull));
    // Unlike "file", which becomes null, "input" is left out altogether when no number is known.
    if (report.input) {
        fields.Add("input", static_cast<std::uint64_t>(*report.input));
    }
    return fields;
}

void FinishJson(CommandOutcome outcome) {
    if (!Report().promised || Report().printed) {
        return;
    }
    PrintJsonDocument(JsonObject().Add("outcome", JsonString(OutcomeWord(outcome))).Merge(EndingFields()).Text() +
                      "\n");
}

int ExitCode(CommandOutcome outcome) {
    switch (outcome) {
    case CommandOutcome::Completed:
        return 0;
    case CommandOutcome::Stopped:
        // 128 plus 2, the number of SIGINT, by the shell's convention.
        return 130;
    case CommandOutcome::Refused:
    case CommandOutcome::Failed:
        // Both share status 1; a script that must tell them apart reads "outcome" in the JSON
        // report.
        return 1;
    case CommandOutcome::BadUsage:
        return 2;
    }
    return 1;
}

// No run outcome maps to BadUsage, and an unexpected value counts as a failure, never as a
// success.
CommandOutcome FromRun(app::RunOutcome outcome) {
    switch (outcome) {
    case app::RunOutcome::Completed:
        return CommandOutcome::Completed;
    case app::RunOutcome::Stopped:
        return CommandOutcome::Stopped;
    case app::RunOutcome::Refused:
        return CommandOutcome::Refused;
    case app::RunOutcome::Failed:
        return CommandOutcome::Failed;
    }
    return CommandOutcome::Failed;
}

// The parser keeps references to the three fields and sets them while parsing, so `output` must
// still exist then.
void AddOutputFlags(CLI::App& command, OutputOptions& output, const char* plan) {
    command.add_flag("--dry-run", output.dryRun,
                     std::string("N'écrit rien : affiche ce qui serait écrit, ") + plan);
    command.add_flag("--json", output.json,
                     "Sur la sortie standard, un seul document JSON : le plan de --dry-run, ou les "
                     "fichiers écrits avec leurs tailles et durées ; sur un refus, une erreur ou "
                     "un arrêt, \"outcome\", \"message\" et \"file\" (même avec -q)");
    command.add_flag("-q,--quiet", output.quiet, "N'affiche que les erreurs");
}

// The line is noted as well as printed; a caller that also calls NoteMessage would put it twice in
// the JSON message.
void PrintError(const std::string& text) {
    WriteText(stderr, text + "\n");
    NoteMessage(text);
}

bool IsSpecialFile(const std::filesystem::path& path) {
    // The discard device takes any bytes at once and keeps none: a check run.
    if (app::IsNullDevice(path)) {
        // Tested first because the null device is itself a character device and would be taken for
        // a special file below.
        return false;
    }
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    // A path that does not exist or cannot be examined answers false, leaving any error to the
    // later open.
    return !error && (std::filesystem::is_fifo(status) || std::filesystem::is_character_file(status) ||
                      std::filesystem::is_block_file(status) || std::filesystem::is_socket(status));
}

// The text says that nothing was written, so it suits only a check made before any output.
std::string SpecialDestinationText(const std::filesystem::path& path) {
    return "La destination n'est pas un fichier ordinaire (tube, périphérique) : " +
           app::PathText(path) + " .  Rien n'a été écrit .";
}

std::string FileLine(const std::filesystem::path& file, std::error_code reason) {
    std::string line = "Fichier : " + app::PathText(file);
    if (reason) {
        line += " (" + reason.message() + ")";
    }
    return line;
}

std::string WithReason(const std::string& path, std::error_code reason) {
    return reason ? path + " (" + reason.message() + ")" : path;
}

// Opens the file again just to learn the error. If this open succeeds, the path comes back without
// a reason, even when an earlier attempt failed.
std::string WithOpenReason(const std::string& path) {
    if (app::File::OpenForReading(app::TextPath(path))) {
        return path;
    }
    // Read straight after the failed open, since another system call in between could replace the
    // error.
    return WithReason(path, app::LastSystemError());
}

app::OutputReplace ReplaceFor(bool force) {
    return force ? app::OutputReplace::Replace : app::OutputReplace::KeepExisting;
}

void HintAtForce(std::error_code reason) {
    // Comparing with the portable condition matches the system's own code for an existing file on
    // either platform.
    if (reason == std::errc::file_exists) {
        PrintError(CliMessage(CliMessageId::ForceHint, {}));
    }
}

// Returns the outcome so that a command can print the error and end in one return statement.
CommandOutcome UsageError(const std::string& text, const std::string& command) {
    PrintError(text + " ; voir " + kToolName + " " + command + " --help .");
    return CommandOutcome::BadUsage;
}

void PrintWritten(const OutputOptions& output, app::RunOutcome outcome, const std::vector<WrittenFile>& files,
                  const JsonObject& extra) {
    if (output.json) {
        JsonObject fields = extra;
        // A stopped or failed run still lists its files, with the message and file of the ending
        // added after the `extra` fields.
        if (outcome != app::RunOutcome::Completed) {
            fields.Merge(EndingFields());
        }
        PrintJsonDocument(WrittenFilesJson(OutcomeWord(FromRun(outcome)), files, fields));
    } else if (!output.quiet) {
        PrintResult(WrittenFilesLines(files));
    }
}

}  // namespace coupilo::cli
