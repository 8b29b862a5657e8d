#include "cli/commands.h"

#include <cstdio>
#include <system_error>
#include <string>

#include "app/file.h"
#include "app/output_file.h"
#include "app/path_text.h"
#include "app/text_table.h"
#include "cli/console_host.h"
#include "cli/process.h"
#include "cli/silences_command.h"
#include "cli/json_text.h"
#include "cli/probe_report.h"
#include "cli/run_report.h"
#include "cli/time_text.h"
#include "cli/usage_text.h"
#include "join/join_check.h"
#include "join/join_messages.h"
#include "join/join_worker.h"
#include "mp3/audio_extent.h"
#include "mp3/stream_analysis.h"
#include "mp3/stream_report.h"
#include "cuts/cue_sheet.h"
#include "split/path_template.h"
#include "split/split_messages.h"
#include "split/split_worker.h"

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

// Where a command writes to standard output instead of a file.
constexpr char kStandardOutput[] = "-";

void PrintError(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
}

// Results on stdout; a failed write is remembered for the exit status.
void PrintOut(const std::string& text) { PrintResult(text); }

// "Fichier : PATH (reason)", the line that says what a failure concerns.
std::string FileLine(const std::filesystem::path& file, std::error_code reason) {
    std::string line = "Fichier : " + app::PathText(file);
    if (reason) {
        line += " (" + reason.message() + ")";
    }
    return line;
}

// The file with the system's reason why it cannot be read: "path (reason)".
std::string WithOpenReason(const std::string& path) {
    if (app::File::OpenForReading(app::TextPath(path))) {
        return path;
    }
    return path + " (" + app::LastSystemError().message() + ")";
}

app::OutputReplace ReplaceFor(bool force) {
    return force ? app::OutputReplace::Replace : app::OutputReplace::KeepExisting;
}

// After a refusal to replace a file: how to replace it.
void HintAtForce(std::error_code reason) {
    if (reason == std::errc::file_exists) {
        PrintError(CliMessage(CliMessageId::ForceHint, {}));
    }
}

// A usage error of `command` found after parsing, pointing to its --help.
CommandOutcome UsageError(const std::string& text, const std::string& command) {
    PrintError(text + " ; voir " + kToolName + " " + command + " --help .");
    return CommandOutcome::BadUsage;
}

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

// The files a run wrote, one path a line or as the JSON report.
void PrintWritten(const OutputOptions& output, app::RunOutcome outcome,
                  const std::vector<WrittenFile>& files) {
    if (output.quiet) {
        return;
    }
    PrintOut(output.json ? WrittenFilesJson(OutcomeName(outcome), files) : WrittenFilesLines(files));
}

// A cut point at `position` hundredths, in the list's fixed time text.
cuts::CutPoint PositionCutPoint(std::int32_t position) {
    cuts::CutTime time;
    time.minutes = static_cast<unsigned>(position / 6000);
    time.seconds = static_cast<unsigned>(position / 100 % 60);
    time.hundredths = static_cast<unsigned>(position % 100);
    cuts::CutPoint point;
    point.timeText = cuts::FormatCutTime(time);
    point.position = position;
    return point;
}

// "0:05.00, 0:09.50"
std::string TimesText(const std::vector<std::int32_t>& positions) {
    std::string text;
    for (const std::int32_t position : positions) {
        text += (text.empty() ? "" : ", ") + TimeColumn(position);
    }
    return text;
}

CommandOutcome FromPreview(const split::SplitPreview& preview) {
    if (!preview.message.empty()) {
        PrintError(preview.message);
    }
    if (!preview.file.empty()) {
        PrintError(FileLine(preview.file, preview.reason));
    }
    HintAtForce(preview.reason);
    return FromRun(preview.outcome);
}

// The source's analysis, as choosing it on the split page does; the refusal's
// message (or the tool's own, for a file that cannot be opened) on stderr.
bool AnalyseSource(const std::string& source, app::PropertyList* list,
                   mp3::SourceReport& report) {
    report = mp3::CheckSource(app::TextPath(source), list);
    if (report.accepted) {
        return true;
    }
    PrintError(report.message.text.empty()
                   ? CliMessage(CliMessageId::CannotOpen, WithOpenReason(source))
                   : report.message.text);
    return false;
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

std::string CliMessage(CliMessageId id, const std::string& subject) {
    std::string text = app::RowOf(kMessages, id).text;
    if (const std::size_t at = text.find("%s"); at != std::string::npos) {
        text.replace(at, 2, subject);
    }
    return text;
}

CommandOutcome Probe(const ProbeOptions& options) {
    const ProbeFacts facts = GatherProbeFacts(options.source);
    if (options.json) {
        PrintOut(ProbeJson(facts) + "\n");
    } else if (facts.described) {
        PrintOut(ProbeLines(facts));
    }
    if (!facts.described) {
        if (!options.json) {
            PrintError(facts.error);
        }
        return CommandOutcome::Refused;
    }
    // Described, but split would refuse it: the report is given, and the
    // refusal is the exit status (and, in text, on stderr).
    if (!facts.source.accepted) {
        if (!options.json) {
            PrintError(facts.source.message.text);
        }
        return CommandOutcome::Refused;
    }
    return CommandOutcome::Completed;
}

DurationListBuild BuildDurationList(const std::string& source, const std::string& cueSheet,
                                    const std::vector<std::string>& times) {
    DurationListBuild build;
    cuts::DurationList list;
    // Every time is read before the sheet: a mistyped time is a usage error,
    // whatever the sheet holds.
    std::vector<std::int32_t> positions;
    for (const std::string& time : times) {
        const TimeText parsed = ParseTimeText(time);
        if (parsed.status != TimeTextStatus::Accepted) {
            PrintError(TimeTextMessage(parsed.status, "--at", time));
            build.outcome = CommandOutcome::BadUsage;
            return build;
        }
        positions.push_back(parsed.hundredths);
    }
    if (!cueSheet.empty()) {
        cuts::CueImport sheet = cuts::ImportCueSheetFile(app::TextPath(cueSheet), source);
        if (sheet.status != cuts::CueImportStatus::Imported) {
            // A script is told which file could not be read.
            PrintError(sheet.status == cuts::CueImportStatus::CannotRead
                           ? CliMessage(CliMessageId::CannotOpen, WithOpenReason(cueSheet))
                           : cuts::CueImportMessage(sheet.status));
            build.outcome = CommandOutcome::Refused;
            return build;
        }
        list = std::move(sheet.list);
        build.albumTitle = sheet.albumTitle;
        build.albumPerformer = sheet.albumPerformer;
    }
    for (const std::int32_t position : positions) {
        list.AddCutPoint(PositionCutPoint(position));  // a time already listed is dropped
    }
    build.lines = list.Lines();
    return build;
}

CommandOutcome Split(const SplitOptions& options) {
    if (options.times.empty() && options.cueSheet.empty() && options.parts == 0 && !options.atSilences &&
        !options.silences.trim) {
        return UsageError(CliMessage(CliMessageId::NoCutPoint, ""), "split");
    }
    DurationListBuild build = BuildDurationList(options.source, options.cueSheet, options.times);
    if (build.outcome == CommandOutcome::Completed &&
        (options.atSilences || options.adjustSeconds || options.silences.trim)) {
        DurationListBuild placed = PlaceCutsAtSilences(options, std::move(build.lines));
        // The sheet's album title and performer stay for the tags.
        build.outcome = placed.outcome;
        build.lines = std::move(placed.lines);
        build.keepFromPosition = placed.keepFromPosition;
        build.keepUntilPosition = placed.keepUntilPosition;
        // Cutting at silences that are not there would copy the whole source
        // under a track's name; trimming it is what --trim asks.
        if (placed.outcome == CommandOutcome::Completed && options.atSilences && build.lines.size() < 2 &&
            !options.silences.trim) {
            PrintError(CliMessage(CliMessageId::NoSilenceFound, ""));
            return CommandOutcome::Refused;
        }
    }
    if (build.outcome != CommandOutcome::Completed) {
        return build.outcome;
    }
    if (options.equalSegments && build.lines.size() < 2) {
        return UsageError(CliMessage(CliMessageId::EqualNeedsLength, ""), "split");
    }
    // The analysis stores the facts in a list, as on the split page.
    app::PropertyList* list = app::CreatePropertyList(nullptr, nullptr, 0, nullptr);
    mp3::SourceReport report;
    const bool accepted = AnalyseSource(options.source, list, report);
    app::DestroyPropertyList(list);
    if (!accepted) {
        return CommandOutcome::Refused;
    }
    std::string folder = options.folder;
    // A chosen folder always ends with its separator, as the folder chooser gives it.
    if (!folder.empty() && !split::IsFolderSeparator(folder.back())) {
        folder += split::kFolderSeparator;
    }
    split::SplitRequest request;
    request.source = app::TextPath(options.source);
    request.stream = report.facts;
    request.nameTemplate = options.nameTemplate;
    request.folder = app::TextPath(folder);
    request.equalSegments = options.equalSegments;
    request.lines = build.lines;
    request.options.gapless = options.gapless;
    request.options.tagTracks = options.tagTracks;
    request.options.albumTitle = build.albumTitle;
    request.options.albumArtist = build.albumPerformer;
    request.options.trackDigits = options.trackDigits;
    request.options.existing = ReplaceFor(options.force);
    request.options.keepFromPosition = build.keepFromPosition;
    request.options.keepUntilPosition = build.keepUntilPosition;
    if (options.parts > 0) {
        // N tracks of equal length: cut points at k / N of the audio's duration
        // (with --trim, of the audio between the silences at its ends), each
        // counted from the audio start, so the searches add up to no drift.
        request.lines = {PositionCutPoint(0)};
        const split::SplitPreview whole = split::PreviewSplit(request);
        if (whole.outcome != app::RunOutcome::Completed) {
            return FromPreview(whole);
        }
        const std::int64_t from = build.keepFromPosition;
        const std::int64_t to = build.keepUntilPosition.value_or(whole.audioHundredths);
        if (to - from < options.parts) {
            PrintError(CliMessage(CliMessageId::PartsTooShort, std::to_string(options.parts)));
            return CommandOutcome::Refused;
        }
        if (from > 0) {
            request.lines.push_back(PositionCutPoint(static_cast<std::int32_t>(from)));
        }
        for (int k = 1; k < options.parts; ++k) {
            request.lines.push_back(
                PositionCutPoint(static_cast<std::int32_t>(from + (to - from) * k / options.parts)));
        }
        if (build.keepUntilPosition) {
            request.lines.push_back(PositionCutPoint(*build.keepUntilPosition));
        }
    }
    // Every track is planned and named before the first byte is written.
    const split::SplitPreview preview = split::PreviewSplit(request);
    if (preview.outcome != app::RunOutcome::Completed) {
        return FromPreview(preview);
    }
    if (!preview.cutsAtOrBeyondEnd.empty()) {
        std::string text = CliMessage(options.strict ? CliMessageId::CutsBeyondEndStrict
                                                     : CliMessageId::CutsBeyondEnd,
                                      TimeColumn(preview.audioHundredths));
        text.replace(text.find("%t"), 2, TimesText(preview.cutsAtOrBeyondEnd));
        if (options.strict) {
            PrintError(text);
            return CommandOutcome::Refused;
        }
        if (!options.output.quiet) {
            PrintError(text);
        }
    }
    if (options.output.dryRun) {
        std::vector<PlannedTrackRow> rows;
        for (std::size_t n = 0; n < preview.tracks.size(); ++n) {
            const split::PlannedSplitTrack& track = preview.tracks[n];
            rows.push_back({static_cast<int>(n + 1), track.startHundredths, track.endHundredths,
                            track.startBytes, track.endBytes, track.sizeBytes, app::PathText(track.path)});
        }
        if (!options.output.quiet) {
            PrintOut(options.output.json ? SplitPlanJson(rows) : SplitPlanTable(rows));
        }
        return CommandOutcome::Completed;
    }
    ConsoleHost host(split::kSplitIdleCaption, options.output.quiet);
    InstallStopOnInterrupt();
    const app::RunOutcome outcome = split::SplitWorker(request, host);
    HintAtForce(host.FailureReason());
    std::vector<WrittenFile> files;
    for (std::size_t n = 0; n < host.FilesWritten().size(); ++n) {
        const ConsoleHost::Written& written = host.FilesWritten()[n];
        WrittenFile file{app::PathText(written.path), written.sizeBytes, std::nullopt};
        // The run writes the tracks of the plan, in its order.
        if (n < preview.tracks.size() && preview.tracks[n].path == written.path) {
            file.durationHundredths = preview.tracks[n].endHundredths - preview.tracks[n].startHundredths;
        }
        files.push_back(std::move(file));
    }
    PrintWritten(options.output, outcome, files);
    return FromRun(outcome);
}

CommandOutcome ExportCue(const CueOptions& options) {
    const DurationListBuild build = BuildDurationList(options.source, options.cueSheet, options.times);
    if (build.outcome != CommandOutcome::Completed) {
        return build.outcome;
    }
    if (options.output == kStandardOutput) {
        const cuts::CueExport sheet = cuts::ExportCueSheet(build.lines, options.source);
        if (sheet.status != cuts::CueExportStatus::Written) {
            PrintError(cuts::CueExportMessage(sheet.status));
            return CommandOutcome::Refused;
        }
        PrintOut(sheet.text);
        return CommandOutcome::Completed;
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
        cuts::ExportCueSheetFile(app::TextPath(options.output), build.lines, options.source,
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

CommandOutcome Join(const JoinOptions& options) {
    if (options.destination.empty() || options.inputs.size() < 2) {
        PrintError(UsageErrorText("join", "INPUT is required"));
        return CommandOutcome::BadUsage;
    }
    join::JoinRequest request;
    request.destination = app::TextPath(options.destination);
    request.options.existing = ReplaceFor(options.force);
    request.options.toStandardOutput = options.destination == kStandardOutput;
    // The Info frame at the start is written again once the whole is known: a
    // stream that is gone cannot take it.
    if (options.gapless && request.options.toStandardOutput) {
        PrintError(UsageErrorText("join", "--gapless needs a file, not -o -"));
        return CommandOutcome::BadUsage;
    }
    for (const std::string& input : options.inputs) {
        request.inputs.push_back(app::TextPath(input));
    }
    request.options.gapless = options.gapless;
    // In this order: the destination is no input; every input can be read; the
    // formats go together. Nothing is written before all three hold.
    for (const std::filesystem::path& input : request.inputs) {
        if (!request.options.toStandardOutput && app::IsSameFile(request.destination, input)) {
            PrintError(join::JoinMessageFor(join::JoinMessageId::DestinationIsInput, app::PathText(input)).text);
            return CommandOutcome::Refused;
        }
    }
    for (const std::filesystem::path& input : request.inputs) {
        // A pipe or a device would block the check, or be read only once.
        if (!app::File::OpenForReading(input)) {
            const std::error_code reason = app::LastSystemError();
            PrintError(join::JoinMessageFor(join::JoinMessageId::InputNotReadable, app::PathText(input)).text);
            PrintError(FileLine(input, reason));
            return CommandOutcome::Refused;
        }
    }
    std::vector<mp3::StreamReport> reports;
    if (!options.force) {
        join::FormatCheck check = join::CheckJoinFormats(request.inputs);
        if (check.status != join::FormatCheckStatus::Compatible) {
            PrintError(check.message);
            return CommandOutcome::Refused;
        }
        reports = std::move(check.reports);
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
            PrintError(join::JoinMessageFor(join::JoinMessageId::InputNotReadable, row.path).text);
            return CommandOutcome::Refused;
        }
        row.startOffset = extent->startBytes;
        row.endOffset = extent->endBytes;
        rows.push_back(std::move(row));
    }
    if (options.output.dryRun) {
        if (!options.output.quiet) {
            PrintOut(options.output.json ? JoinPlanJson(rows) : JoinPlanTable(rows));
        }
        return CommandOutcome::Completed;
    }
    ConsoleHost host(join::kJoinIdleCaption, options.output.quiet);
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
    if (request.options.toStandardOutput) {
        return FromRun(outcome);  // stdout is the joined stream itself: no report there
    }
    std::vector<WrittenFile> files;
    for (const ConsoleHost::Written& written : host.FilesWritten()) {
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
    PrintWritten(options.output, outcome, files);
    return FromRun(outcome);
}

}  // namespace coupilo::cli
