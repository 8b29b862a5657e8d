// cue: the duration list (a sheet's tracks, then the --at times) written to a
// CUE sheet, as the split page's export does.
#include <CLI/CLI.hpp>

#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "app/output_file.h"
#include "app/path_text.h"
#include "app/standard_streams.h"
#include "cli/cli_messages.h"
#include "cli/commands.h"
#include "cli/process.h"
#include "cli/time_text.h"
#include "cuts/cue_sheet.h"
#include "cuts/cut_point.h"
#include "split/split_messages.h"

namespace coupilo::cli {

namespace {

struct CueOptions {
    std::string source;              // names the sheet's FILE; never written
    std::string cueSheet;            // --cue: a sheet whose tracks are listed first
    std::vector<std::string> times;  // --at, as typed
    std::string output;              // -o: the sheet to write; "-" for standard output
    bool force = false;              // --force: an existing sheet is replaced
};

// The duration list from the options: the tracks of the cue sheet (when one is
// given; matched against the source's file name), then every --at in the
// command line's time grammar (a time already listed is dropped). With the
// message printed: BadUsage when a time is refused (before the sheet is read),
// Refused when the sheet cannot be read or imported.
CommandOutcome BuildDurationList(const CueOptions& options, std::vector<cuts::CutPoint>& lines) {
    cuts::DurationList list;
    // Every time is read before the sheet: a mistyped time is a usage error,
    // whatever the sheet holds.
    std::vector<std::int32_t> positions;
    for (const std::string& time : options.times) {
        const TimeText parsed = ParseTimeText(time);
        if (parsed.status != TimeTextStatus::Accepted) {
            PrintError(TimeTextMessage(parsed.status, "--at", time));
            return CommandOutcome::BadUsage;
        }
        positions.push_back(parsed.hundredths);
    }
    if (!options.cueSheet.empty()) {
        cuts::CueImport sheet = cuts::ImportCueSheetFile(app::TextPath(options.cueSheet), options.source);
        if (sheet.status != cuts::CueImportStatus::Imported) {
            // A script is told which file could not be read.
            PrintRefusalAbout(sheet.status == cuts::CueImportStatus::CannotRead
                                  ? CliMessage(CliMessageId::CannotOpen, WithOpenReason(options.cueSheet))
                                  : cuts::CueImportMessage(sheet.status),
                              options.cueSheet);
            return CommandOutcome::Refused;
        }
        list = std::move(sheet.list);
    }
    for (const std::int32_t position : positions) {
        list.AddCutPointAt(cuts::CutPointAt(position));  // a time already listed is dropped
    }
    lines = list.Lines();
    return CommandOutcome::Completed;
}

CommandOutcome ExportCue(const CueOptions& options) {
    std::vector<cuts::CutPoint> lines;
    if (const CommandOutcome built = BuildDurationList(options, lines); built != CommandOutcome::Completed) {
        return built;
    }
    if (options.output == kStandardOutput || app::NamesStandardOutput(app::TextPath(options.output))) {
        const cuts::CueExport sheet = cuts::ExportCueSheet(lines, options.source);
        if (sheet.status != cuts::CueExportStatus::Written) {
            PrintError(cuts::CueExportMessage(sheet.status));
            return CommandOutcome::Refused;
        }
        PrintResult(sheet.text);
        return CommandOutcome::Completed;
    }
    if (IsSpecialFile(app::TextPath(options.output))) {
        PrintError(SpecialDestinationText(app::TextPath(options.output)));
        return CommandOutcome::Refused;
    }
    // Over the source itself the export's own refusal says more.
    if (!options.force && !app::IsSameFile(options.output, options.source) &&
        app::CheckOutputName(options.output, app::OutputName::Given) == app::OutputStatus::Exists) {
        PrintError(split::SplitMessageFor(split::SplitMessageId::FileExists, options.output).text);
        HintAtForce(std::make_error_code(std::errc::file_exists));
        return CommandOutcome::Refused;
    }
    std::error_code reason;
    const cuts::CueExportStatus status =
        cuts::ExportCueSheetFile(app::TextPath(options.output), lines, options.source,
                                 app::TextPath(options.source), ReplaceFor(options.force), &reason);
    switch (status) {
    case cuts::CueExportStatus::Written:
        return CommandOutcome::Completed;
    case cuts::CueExportStatus::CannotWrite:
        PrintError(cuts::CueExportMessage(status));
        PrintError(FileLine(app::TextPath(options.output), reason));
        return CommandOutcome::Failed;
    case cuts::CueExportStatus::EmptyList:
    case cuts::CueExportStatus::TooManyTracks:
    case cuts::CueExportStatus::SameAsSource:
        PrintError(cuts::CueExportMessage(status));
        return CommandOutcome::Refused;
    }
    return CommandOutcome::Failed;
}

}  // namespace

Command AddCueCommand(CLI::App& tool) {
    auto cue = std::make_shared<CueOptions>();
    CLI::App* command = tool.add_subcommand(
        "cue", "Écrit la liste des durées (--cue, puis --at) dans une feuille .CUE, pour SOURCE");
    command->add_option("SOURCE", cue->source, "Le fichier MP3 que la feuille décrit (jamais modifié)")
        ->type_name("FICHIER")
        ->required();
    command->add_option("--cue", cue->cueSheet, "Une feuille .CUE dont les pistes sont listées d'abord")
        ->type_name("FICHIER.cue");
    command
        ->add_option("--at", cue->times, "Un point de coupe, temps cumulé : SS, M:SS ou H:MM:SS[.F] (répétable)")
        ->type_name("TEMPS")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->allow_extra_args(false);
    command->add_flag("-f,--force", cue->force, "Remplace la feuille si elle existe déjà");
    command
        ->add_option("-o,--output", cue->output,
                     "La feuille .CUE à écrire (- pour la sortie standard ; jamais remplacée sans --force)")
        ->type_name("FICHIER.cue")
        ->required();
    command->footer("Exemples :\n"
                    "  mp3coupilo-cli cue concert.mp3 --at 4:00 --at 10:00.50 -o concert.cue\n"
                    "  mp3coupilo-cli cue concert.mp3 --cue ancien.cue --at 1:02:03 -o concert.cue\n");
    return Command{command, [cue] { return ExportCue(*cue); }};
}

}  // namespace coupilo::cli
