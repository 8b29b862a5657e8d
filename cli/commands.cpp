#include "cli/commands.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>
#include <system_error>

#include "app/file.h"
#include "app/path_text.h"
#include "cli/cli_messages.h"
#include "cli/process.h"
#include "cli/usage_text.h"

namespace coupilo::cli {

namespace {

const char* OutcomeName(app::RunOutcome outcome) {
    switch (outcome) {
    case app::RunOutcome::Completed:
        return "completed";
    case app::RunOutcome::Stopped:
        return "stopped";
    case app::RunOutcome::Refused:
        return "refused";
    case app::RunOutcome::Failed:
        break;
    }
    return "failed";
}

}  // namespace

int ExitCode(CommandOutcome outcome) {
    switch (outcome) {
    case CommandOutcome::Completed:
        return 0;
    case CommandOutcome::Stopped:
        return 130;
    case CommandOutcome::Refused:
    case CommandOutcome::Failed:
        return 1;
    case CommandOutcome::BadUsage:
        return 2;
    }
    return 1;
}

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

void AddOutputFlags(CLI::App& command, OutputOptions& output, const char* plan) {
    command.add_flag("--dry-run", output.dryRun,
                     std::string("N'écrit rien : affiche ce qui serait écrit, ") + plan);
    command.add_flag("--json", output.json,
                     "Sur la sortie standard, du JSON : le plan de --dry-run, ou les fichiers "
                     "écrits avec leurs tailles et durées");
    command.add_flag("-q,--quiet", output.quiet, "N'affiche que les erreurs");
}

void PrintError(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
}

bool IsSpecialFile(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    return !error && (std::filesystem::is_fifo(status) || std::filesystem::is_character_file(status) ||
                      std::filesystem::is_block_file(status) || std::filesystem::is_socket(status));
}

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

std::string WithOpenReason(const std::string& path) {
    if (app::File::OpenForReading(app::TextPath(path))) {
        return path;
    }
    return WithReason(path, app::LastSystemError());
}

app::OutputReplace ReplaceFor(bool force) {
    return force ? app::OutputReplace::Replace : app::OutputReplace::KeepExisting;
}

void HintAtForce(std::error_code reason) {
    if (reason == std::errc::file_exists) {
        PrintError(CliMessage(CliMessageId::ForceHint, {}));
    }
}

CommandOutcome UsageError(const std::string& text, const std::string& command) {
    PrintError(text + " ; voir " + kToolName + " " + command + " --help .");
    return CommandOutcome::BadUsage;
}

void PrintWritten(const OutputOptions& output, app::RunOutcome outcome, const std::vector<WrittenFile>& files) {
    if (output.quiet) {
        return;
    }
    PrintResult(output.json ? WrittenFilesJson(OutcomeName(outcome), files) : WrittenFilesLines(files));
}

}  // namespace coupilo::cli
