#include "cli/commands.h"

#include <cstdio>
#include <string>

#include "app/text_table.h"
#include "cli/console_host.h"
#include "join/join_messages.h"
#include "join/join_worker.h"
#include "mp3/stream_analysis.h"
#include "split/cue_sheet.h"
#include "split/path_template.h"
#include "split/split_worker.h"

namespace coupilo::cli {

namespace {

struct Row {
    CliMessageId id;
    const char* text;
};

constexpr Row kMessages[] = {
    {CliMessageId::CannotOpen, "Le fichier ne peut pas être ouvert : %s ."},
    {CliMessageId::BadTime,
     "La durée « %s » n'est pas une durée valable : écrivez-la mmm:ss.pp (par exemple 4:30.25) ."},
};
static_assert(app::RowsFollowIds(kMessages, CliMessageId::BadTime));

void PrintError(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
}

// The source's analysis, as choosing it on the split page does; the refusal's
// message (or the tool's own, for a file that cannot be opened) on stderr.
bool AnalyseSource(const std::string& source, app::PropertyList* list,
                   mp3::SourceReport& report) {
    report = mp3::CheckSource(source, list);
    if (report.accepted) {
        return true;
    }
    PrintError(report.message.text.empty() ? CliMessage(CliMessageId::CannotOpen, source)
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
    app::PropertyList* list = app::CreatePropertyList(nullptr, nullptr, 0, nullptr);
    mp3::SourceReport report;
    const bool accepted = AnalyseSource(options.source, list, report);
    app::DestroyPropertyList(list);
    if (!accepted) {
        return CommandOutcome::Refused;
    }
    const mp3::StreamFacts& facts = report.facts;
    if (options.json) {
        std::printf("{\"bit_rate_kbps\":%d,\"bitrate_index\":%d,\"first_frame\":%llu}\n",
                    facts.bitRateKbps, facts.bitRateIndex,
                    static_cast<unsigned long long>(facts.firstFrameOffset));
    } else {
        std::printf("%s\nIndice de débit : %d\nPremière trame : %llu\n",
                    report.bitRateLabel.c_str(), facts.bitRateIndex,
                    static_cast<unsigned long long>(facts.firstFrameOffset));
    }
    return CommandOutcome::Completed;
}

DurationListBuild BuildDurationList(const std::string& source, const std::string& cueSheet,
                                    const std::vector<std::string>& times) {
    DurationListBuild build;
    split::DurationList list;
    if (!cueSheet.empty()) {
        split::CueImport sheet = split::ImportCueSheetFile(cueSheet, source);
        if (sheet.status != split::CueImportStatus::Imported) {
            // A script is told which file could not be read.
            PrintError(sheet.status == split::CueImportStatus::CannotRead
                           ? CliMessage(CliMessageId::CannotOpen, cueSheet)
                           : split::CueImportMessage(sheet.status));
            build.outcome = CommandOutcome::Refused;
            return build;
        }
        list = std::move(sheet.list);
        build.albumTitle = sheet.albumTitle;
        build.albumPerformer = sheet.albumPerformer;
    }
    for (const std::string& time : times) {
        // Typed into the page's time field, a text keeps its first 9 characters.
        if (!split::ParseCutTime(split::CutToChars(time, split::kTypedTimeChars))) {
            PrintError(CliMessage(CliMessageId::BadTime, time));
            build.outcome = CommandOutcome::BadUsage;
            return build;
        }
        list.AddTypedCutPoint(time);  // a time already listed is dropped
    }
    build.lines = list.Lines();
    return build;
}

CommandOutcome Split(const SplitOptions& options) {
    const DurationListBuild build = BuildDurationList(options.source, options.cueSheet, options.times);
    if (build.outcome != CommandOutcome::Completed) {
        return build.outcome;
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
    if (!folder.empty() && folder.back() != split::kFolderSeparator) {
        folder += split::kFolderSeparator;
    }
    split::SplitRequest request;
    request.source = options.source;
    request.stream = report.facts;
    request.nameTemplate = options.nameTemplate;
    request.folder = folder;
    request.equalSegments = options.equalSegments;
    request.lines = build.lines;
    request.options.gapless = options.gapless;
    request.options.tagTracks = options.tagTracks;
    request.options.albumTitle = build.albumTitle;
    request.options.albumArtist = build.albumPerformer;
    ConsoleHost host(split::kSplitIdleCaption);
    InstallStopOnInterrupt();
    return FromRun(split::SplitWorker(request, host));
}

CommandOutcome ExportCue(const CueOptions& options) {
    const DurationListBuild build = BuildDurationList(options.source, options.cueSheet, options.times);
    if (build.outcome != CommandOutcome::Completed) {
        return build.outcome;
    }
    const split::CueExportStatus status =
        split::ExportCueSheetFile(options.output, build.lines, options.source, options.source);
    switch (status) {
    case split::CueExportStatus::Written:
        return CommandOutcome::Completed;
    case split::CueExportStatus::CannotWrite:
        PrintError(split::CueExportMessage(status));
        return CommandOutcome::Failed;
    case split::CueExportStatus::EmptyList:
    case split::CueExportStatus::TooManyTracks:
    case split::CueExportStatus::SameAsSource:
        PrintError(split::CueExportMessage(status));
        return CommandOutcome::Refused;
    }
    return CommandOutcome::Failed;
}

CommandOutcome Join(const JoinOptions& options) {
    if (options.destination.empty() || options.inputs.size() < 2) {
        PrintError(join::JoinMessageFor(join::JoinMessageId::FieldsMissing).text);
        return CommandOutcome::BadUsage;
    }
    join::JoinRequest request;
    request.destination = options.destination;
    request.inputs.assign(options.inputs.begin(), options.inputs.end());
    request.options.gapless = options.gapless;
    ConsoleHost host(join::kJoinIdleCaption);
    InstallStopOnInterrupt();
    const app::RunOutcome outcome = join::JoinWorker(request, host);
    // The page stays silent when the destination cannot be created; a script
    // must hear of it.
    if (outcome == app::RunOutcome::Failed && host.MessageCount() == 0) {
        PrintError(join::JoinMessageFor(join::JoinMessageId::DestinationNotCreated,
                                        options.destination)
                       .text);
    }
    return FromRun(outcome);
}

}  // namespace coupilo::cli
