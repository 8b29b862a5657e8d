// join: inputs joined in the order given, their tags left out, to a file or to
// standard output.
#include <CLI/CLI.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/file.h"
#include "app/path_text.h"
#include "app/standard_streams.h"
#include "cli/cli_messages.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/console_host.h"
#include "cli/process.h"
#include "cli/run_report.h"
#include "cli/usage_text.h"
#include "join/join_check.h"
#include "join/join_messages.h"
#include "join/join_request.h"
#include "join/join_worker.h"
#include "mp3/audio_extent.h"
#include "mp3/stream_report.h"

namespace coupilo::cli {

namespace {

struct JoinOptions {
    std::string destination;         // "-" for standard output
    std::vector<std::string> inputs;
    bool gapless = false;  // --gapless
    bool force = false;  // --force: an existing destination is replaced
    bool mixed = false;  // --mixed: inputs of different formats joined all the same
    OutputOptions output;
};

CommandOutcome Join(const JoinOptions& options) {
    if (options.output.json) {
        PromiseJson();
    }
    // Two inputs at least: the parser counts one as enough.
    if (options.destination.empty() || options.inputs.size() < 2) {
        PrintError(UsageErrorText("join", "INPUT is required"));
        return CommandOutcome::BadUsage;
    }
    join::JoinRequest request;
    request.destination = app::TextPath(options.destination);
    request.options.existing = ReplaceFor(options.force);
    // /dev/stdout and its kind are standard output itself: written as "-o -" is,
    // so a ">>" redirection is appended to and no path line lands in the audio.
    request.options.toStandardOutput = options.destination == kStandardOutput ||
                                       app::NamesStandardOutput(request.destination);
    // The Info frame at the start is written again once the whole is known: a
    // stream that is gone cannot take it.
    if (options.gapless && request.options.toStandardOutput) {
        PrintError(UsageErrorText("join", "--gapless needs a file, not -o -"));
        return CommandOutcome::BadUsage;
    }
    // The joined stream itself goes to stdout: a report there would be inside it.
    if (options.output.json && request.options.toStandardOutput && !options.output.dryRun) {
        return UsageError(CliMessage(CliMessageId::JsonNeedsFile, ""), "join");
    }
    for (const std::string& input : options.inputs) {
        request.inputs.push_back(app::TextPath(input));
    }
    request.options.gapless = options.gapless;
    if (request.options.toStandardOutput && app::StandardOutputWasClosed()) {
        PrintError("La sortie standard est fermée : le fichier joint ne peut pas y être écrit .");
        return CommandOutcome::Refused;
    }
    // Standard output redirected into an input (">> a.mp3") would write into
    // that input: the stream, or the path line of a join to a file.
    for (const std::filesystem::path& input : request.inputs) {
        if (app::StandardOutputIsFile(input)) {
            PrintError("La sortie standard est aussi un des morceaux à joindre : " +
                       app::PathText(input) + " .  Rien n'a été écrit .");
            return CommandOutcome::Refused;
        }
    }
    // A FIFO would hold the run until some program reads it, a device takes
    // bytes that cannot be put back: only a file (or standard output) is a
    // destination.
    if (!request.options.toStandardOutput && IsSpecialFile(request.destination)) {
        PrintError(SpecialDestinationText(request.destination));
        return CommandOutcome::Refused;
    }
    // In this order: the destination is no input; every input can be read; the
    // formats go together. Nothing is written before all three hold.
    // Each refusal names its input, and its number among them for the report.
    for (std::size_t i = 0; i < request.inputs.size(); ++i) {
        const std::filesystem::path& input = request.inputs[i];
        if (!request.options.toStandardOutput && app::IsSameFile(request.destination, input)) {
            NoteFile(app::PathText(input), i + 1);
            PrintError(join::JoinMessageFor(join::JoinMessageId::DestinationIsInput, app::PathText(input)).text);
            return CommandOutcome::Refused;
        }
    }
    for (std::size_t i = 0; i < request.inputs.size(); ++i) {
        const std::filesystem::path& input = request.inputs[i];
        // A pipe or a device would block the check, or be read only once.
        if (!app::File::OpenForReading(input)) {
            const std::error_code reason = app::LastSystemError();
            NoteFile(app::PathText(input), i + 1);
            PrintError(join::JoinMessageFor(join::JoinMessageId::InputNotReadable, app::PathText(input)).text);
            PrintError(FileLine(input, reason));
            return CommandOutcome::Refused;
        }
    }
    join::FormatCheck check = join::CheckJoinFormats(request.inputs, options.mixed);
    if (check.status != join::FormatCheckStatus::Compatible) {
        NoteFile(app::PathText(request.inputs[check.input]), check.input + 1);
        PrintError(check.message);
        if (check.status == join::FormatCheckStatus::Mismatch) {
            PrintError(CliMessage(CliMessageId::MixedHint, ""));
        }
        return CommandOutcome::Refused;
    }
    std::vector<mp3::StreamReport> reports = std::move(check.reports);
    // Said before the run, so that a stopped or failed join says it too.
    if (check.mixedInput && !options.output.quiet) {
        PrintError(CliMessage(CliMessageId::MixedFormats, check.mixedMessage));
    }
    JsonObject mixedField;
    if (options.mixed) {
        mixedField.Add("mixed_formats", check.mixedInput.has_value());
    }
    // The rows of a dry run, and the durations of the report: every input described.
    const bool needRows = options.output.dryRun || options.output.json;
    std::vector<PlannedInputRow> rows;
    for (std::size_t i = 0; needRows && i < request.inputs.size(); ++i) {
        PlannedInputRow row;
        row.path = app::PathText(request.inputs[i]);
        std::optional<app::File> file = app::File::OpenForReading(request.inputs[i]);
        if (file && i >= reports.size()) {
            reports.push_back(mp3::DescribeStream(*file, false));
        }
        if (i < reports.size() && reports[i].status == mp3::StreamReportStatus::Described) {
            row.format = join::FormatText(reports[i]);
            row.durationHundredths = mp3::DurationHundredths(reports[i]);
        }
        const std::optional<mp3::ByteRange> extent = file ? mp3::JoinCopyRange(*file) : std::nullopt;
        if (!extent) {
            NoteFile(row.path, i + 1);
            PrintError(join::JoinMessageFor(join::JoinMessageId::InputNotReadable, row.path).text);
            return CommandOutcome::Refused;
        }
        row.startOffset = extent->startBytes;
        row.endOffset = extent->endBytes;
        rows.push_back(std::move(row));
    }
    if (options.output.dryRun) {
        if (options.output.json) {
            PrintJsonDocument(JoinPlanJson(rows));
        } else if (!options.output.quiet) {
            PrintResult(JoinPlanTable(rows));
        }
        return CommandOutcome::Completed;
    }
    ConsoleHost host(join::kJoinIdleCaption, options.output.quiet);
    if (request.options.toStandardOutput) {
        host.ReportStandardOutputFailures();
    }
    InstallStopOnInterrupt();
    const app::RunOutcome outcome = join::JoinWorker(request, host);
    // The page stays silent when the destination cannot be created, and on a
    // stop; a script must hear of both.
    if (outcome == app::RunOutcome::Failed && host.MessageCount() == 0) {
        PrintError(join::JoinMessageFor(join::JoinMessageId::DestinationNotCreated,
                                        options.destination)
                       .text);
        host.PrintExplanation();
    }
    if (outcome == app::RunOutcome::Stopped) {
        PrintError(join::JoinMessageFor(join::JoinMessageId::Stopped).text);
    }
    HintAtForce(host.FailureReason());
    NoteInputAmong(options.inputs);
    if (request.options.toStandardOutput) {
        return FromRun(outcome);  // stdout is the joined stream itself: no report there
    }
    std::vector<WrittenFile> files;
    for (const ConsoleHost::Written& written : host.FilesWritten()) {
        // Joined into the discard device: nothing kept, no file to report.
        if (app::IsNullDevice(written.path)) {
            continue;
        }
        WrittenFile file{app::PathText(written.path), written.sizeBytes, std::nullopt};
        std::int64_t total = 0;
        bool known = !rows.empty();
        for (const PlannedInputRow& row : rows) {
            known = known && row.durationHundredths.has_value();
            total += row.durationHundredths.value_or(0);
        }
        if (known) {
            file.durationHundredths = total;
        }
        files.push_back(std::move(file));
    }
    PrintWritten(options.output, outcome, files, mixedField);
    return FromRun(outcome);
}

}  // namespace

Command AddJoinCommand(CLI::App& tool) {
    auto join = std::make_shared<JoinOptions>();
    CLI::App* command = tool.add_subcommand("join", "Joint des MP3 dans l'ordre donné, sans leurs étiquettes");
    command
        ->add_option("-o,--output", join->destination,
                     "Le fichier joint (- pour la sortie standard ; jamais remplacé sans --force)")
        ->type_name("DESTINATION")
        ->required();
    command->add_option("INPUT", join->inputs, "Les fichiers à joindre, deux ou plus")
        ->type_name("FICHIER")
        ->required();
    command->add_flag("-f,--force", join->force, "Remplace le fichier joint s'il existe déjà");
    command->add_flag("--mixed", join->mixed,
                      "Joint aussi des morceaux de formats différents (version MPEG, fréquence, "
                      "canaux) : le rapport dit que le fichier joint les mêle, que bien des "
                      "lecteurs ne lisent pas d'un bout à l'autre");
    command->add_flag("--gapless", join->gapless,
                      "Une trame Info pour tout le fichier joint (trames, octets, table de "
                      "recherche, délai du premier, remplissage du dernier)");
    AddOutputFlags(*command, join->output, "une ligne par morceau : format et octets apportés");
    command->footer("Exemples :\n"
                    "  mp3coupilo-cli join -o tout.mp3 face-a.mp3 face-b.mp3\n"
                    "  mp3coupilo-cli join -o album.mp3 pistes/*.mp3\n");
    return Command{command, [join] { return Join(*join); }};
}

}  // namespace coupilo::cli
