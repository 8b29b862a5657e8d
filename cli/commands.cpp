#include "cli/commands.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>
#include <system_error>

#include "app/file.h"
#include "app/path_text.h"
#include "app/text_table.h"
#include "cli/process.h"
#include "cli/usage_text.h"

namespace coupilo::cli {

namespace {

struct Row {
    CliMessageId id;
    const char* text;
};

constexpr Row kMessages[] = {
    {CliMessageId::CannotOpen, "Le fichier ne peut pas être ouvert : %s ."},
    {CliMessageId::NoCutPoint,
     "split : il faut au moins un point de coupe : --at, --parts, --cue, --at-silences ou --trim"},
    {CliMessageId::EqualNeedsLength, "split : --equal demande un --at non nul, la longueur des pistes"},
    {CliMessageId::PartsTooShort,
     "split : --parts %s : l'audio est trop court pour autant de pistes d'un centième au moins ."},
    {CliMessageId::CutsBeyondEnd,
     "split : avertissement : points de coupe à ou au-delà de la fin de l'audio (%s) : %t ; ils "
     "ne donnent aucune piste ."},
    {CliMessageId::CutsBeyondEndStrict,
     "split : points de coupe à ou au-delà de la fin de l'audio (%s) : %t ; rien n'est écrit "
     "(--strict) ."},
    {CliMessageId::ForceHint, "Rien n'a été écrit.  Ajoutez --force (-f) pour remplacer les "
                              "fichiers existants ."},
    {CliMessageId::NoDecoder,
     "%s : cette version de mp3coupilo-cli ne décode pas l'audio (construite sans libmpg123) : "
     "la recherche des silences n'y est pas ."},
    {CliMessageId::NoTagWriter,
     "%s : cette version de mp3coupilo-cli n'écrit pas d'étiquettes (construite sans TagLib) ."},
    {CliMessageId::NoSilenceFound,
     "split --at-silences : aucun silence assez long n'a été trouvé, et aucun autre point de "
     "coupe n'est donné : rien n'est écrit ."},
};
static_assert(app::RowsFollowIds(kMessages, CliMessageId::NoSilenceFound));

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

std::string CliMessage(CliMessageId id, const std::string& subject) {
    std::string text = app::RowOf(kMessages, id).text;
    if (const std::size_t at = text.find("%s"); at != std::string::npos) {
        text.replace(at, 2, subject);
    }
    return text;
}

void PrintError(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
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
