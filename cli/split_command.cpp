// split: the options read once into a split order, planned by the engine, then
// the plan printed (--dry-run) or run, and the files it wrote listed.
#include <CLI/CLI.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/path_text.h"
#include "app/standard_streams.h"
#include "cli/usage_text.h"
#include "cli/cli_messages.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/console_host.h"
#include "cli/process.h"
#include "cli/run_report.h"
#include "cli/silences_command.h"
#include "cli/time_text.h"
#include "split/path_template.h"
#include "split/split_messages.h"
#include "split/split_order.h"
#include "split/split_worker.h"

namespace coupilo::cli {

namespace {

struct SplitOptions {
    std::string source;
    std::string cueSheet;            // --cue: a sheet whose tracks are listed first
    std::vector<std::string> times;  // --at, as typed
    bool equalSegments = false;
    int parts = 0;                   // --parts: that many tracks of equal length; 0: none
    int trackDigits = 0;             // --digits; 0: the digits of the track count, at least two
    bool strict = false;             // --strict: a cut at or beyond the audio end refuses
    std::string nameTemplate = split::kDefaultNameTemplate;
    std::string folder;              // --dir; empty: the source's folder
    bool gapless = false;            // --gapless
    bool tagTracks = false;          // --tag
    bool atSilences = false;               // --at-silences: a cut in each silence found
    // silences.trim (--trim): the silence before the audio and after it left out
    std::optional<double> adjustSeconds;   // --adjust: listed cuts moved into a silence this near
    SilenceOptions silences;
    bool force = false;              // --force: existing tracks are replaced
    OutputOptions output;
};

// "0:05.00, 0:09.50"
std::string TimesText(const std::vector<std::int32_t>& positions) {
    std::string text;
    for (const std::int32_t position : positions) {
        text += (text.empty() ? "" : ", ") + TimeColumn(position);
    }
    return text;
}

// The engine's refusal of the order on stderr, in the tool's voice.
CommandOutcome PrintRefusal(const SplitOptions& options, const split::SplitPlan& plan) {
    switch (plan.status) {
    case split::SplitPlanStatus::Planned:
        return CommandOutcome::Completed;
    case split::SplitPlanStatus::NoCutPoint:
        return UsageError(CliMessage(CliMessageId::NoCutPoint, ""), "split");
    case split::SplitPlanStatus::EqualNeedsLength:
        return UsageError(CliMessage(CliMessageId::EqualNeedsLength, ""), "split");
    case split::SplitPlanStatus::CannotOpen:
        // A script is told which file could not be read.
        NoteFile(app::PathText(plan.file));
        PrintError(CliMessage(CliMessageId::CannotOpen, WithReason(app::PathText(plan.file), plan.reason)));
        return CommandOutcome::Refused;
    case split::SplitPlanStatus::NoSilenceFound:
        PrintRefusalAbout(CliMessage(CliMessageId::NoSilenceFound, ""), options.source);
        return CommandOutcome::Refused;
    case split::SplitPlanStatus::PartsTooShort:
        PrintRefusalAbout(CliMessage(CliMessageId::PartsTooShort, std::to_string(options.parts)), options.source);
        return CommandOutcome::Refused;
    case split::SplitPlanStatus::CueRefused:
        PrintRefusalAbout(plan.message, options.cueSheet);
        return FromRun(plan.outcome);
    case split::SplitPlanStatus::SearchEnded:
    case split::SplitPlanStatus::SourceRefused:
        // The analysis's own text does not say which file it refuses.
        PrintRefusalAbout(plan.message, options.source);
        return FromRun(plan.outcome);
    case split::SplitPlanStatus::PreviewRefused:
        break;
    }
    if (!plan.file.empty()) {
        NoteFile(app::PathText(plan.file));
    }
    // A refusal with no file of its own is about the source, unless it is
    // about the order's name template or its times.
    const auto aboutTheOrder = [&plan] {
        for (const split::SplitMessageId id : {split::SplitMessageId::InvalidTemplate,
                                               split::SplitMessageId::EqualNeedsCutPoint,
                                               split::SplitMessageId::EmptyList}) {
            if (plan.message == split::SplitMessageFor(id).text) {
                return true;
            }
        }
        return false;
    };
    if (plan.file.empty() && !plan.message.empty() && !aboutTheOrder()) {
        PrintRefusalAbout(plan.message, options.source);
    } else if (!plan.message.empty()) {
        PrintError(plan.message);
    }
    if (!plan.file.empty()) {
        PrintError(FileLine(plan.file, plan.reason));
    }
    HintAtForce(plan.reason);
    return FromRun(plan.outcome);
}

CommandOutcome Split(const SplitOptions& options) {
    if (options.output.json) {
        PromiseJson();
    }
    // A build without a decoder or a tag writer says so before anything is read.
    const char* decoding = options.atSilences      ? "split --at-silences"
                           : options.adjustSeconds ? "split --adjust"
                           : options.silences.trim ? "split --trim"
                                                   : nullptr;
    if (!COUPILO_HAS_DECODER && decoding != nullptr) {
        PrintError(CliMessage(CliMessageId::NoDecoder, decoding));
        return CommandOutcome::Refused;
    }
    if (!COUPILO_HAS_TAGLIB && options.tagTracks) {
        PrintError(CliMessage(CliMessageId::NoTagWriter, "split --tag"));
        return CommandOutcome::Refused;
    }
    split::SplitOrder order;
    // Every time is read before the sheet: a mistyped time is a usage error,
    // whatever the sheet holds.
    for (const std::string& time : options.times) {
        const TimeText parsed = ParseTimeText(time);
        if (parsed.status != TimeTextStatus::Accepted) {
            PrintError(TimeTextMessage(parsed.status, "--at", time));
            return CommandOutcome::BadUsage;
        }
        order.cutPositions.push_back(parsed.hundredths);
    }
    order.source = app::TextPath(options.source);
    // Standard output redirected into the source (">> src.mp3") would take the
    // report's lines into it.
    if (app::StandardOutputIsFile(order.source)) {
        PrintError("La sortie standard est le fichier source : " + app::PathText(order.source) +
                   " .  Rien n'a été écrit .");
        return CommandOutcome::Refused;
    }
    order.cueSheet = app::TextPath(options.cueSheet);
    order.equalSegments = options.equalSegments;
    order.parts = options.parts;
    order.atSilences = options.atSilences;
    order.adjustSeconds = options.adjustSeconds;
    order.silences = SilenceParametersOf(options.silences);
    order.nameTemplate = options.nameTemplate;
    order.folder = app::TextPath(options.folder);
    order.trackDigits = options.trackDigits;
    // The command line's own naming: %file% loses only its extension, and the
    // numbers are as wide as the count of tracks, so "ls" and "join *.mp3" take
    // them in play order.
    order.trackDigitsFromCount = true;
    order.fileField = split::FileField::UpToLastDot;
    order.existing = ReplaceFor(options.force);
    order.gapless = options.gapless;
    order.tagTracks = options.tagTracks;
    order.acceptVariableBitRate = true;  // the command line cuts VBR sources on their frames
    std::optional<SearchBar> bar;
    if (decoding != nullptr) {
        bar.emplace();
        order.searchProgress = bar->Progress();
    }
    const split::SplitPlan plan = split::PlanSplit(order);
    if (bar) {
        bar->End();
    }
    if (plan.status != split::SplitPlanStatus::Planned) {
        return PrintRefusal(options, plan);
    }
    const split::SplitPreview& preview = plan.preview;
    if (!preview.cutsAtOrBeyondEnd.empty()) {
        std::string text = CliMessage(options.strict ? CliMessageId::CutsBeyondEndStrict
                                                     : CliMessageId::CutsBeyondEnd,
                                      TimeColumn(preview.audioHundredths));
        text.replace(text.find("%t"), 2, TimesText(preview.cutsAtOrBeyondEnd));
        if (options.strict) {
            PrintRefusalAbout(text, options.source);
            return CommandOutcome::Refused;
        }
        if (!options.output.quiet) {
            PrintError(text);
        }
    }
    if (!preview.cutsNotFound.empty()) {
        std::string text = CliMessage(options.strict ? CliMessageId::CutsNotFoundStrict
                                                     : CliMessageId::CutsNotFound,
                                      "");
        text.replace(text.find("%t"), 2, TimesText(preview.cutsNotFound));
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
        if (options.output.json) {
            PrintJsonDocument(SplitPlanJson(rows));
        } else if (!options.output.quiet) {
            PrintResult(SplitPlanTable(rows));
        }
        return CommandOutcome::Completed;
    }
    ConsoleHost host(split::kSplitIdleCaption, options.output.quiet);
    InstallStopOnInterrupt();
    const app::RunOutcome outcome = split::SplitWorker(plan.request, host);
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

}  // namespace

Command AddSplitCommand(CLI::App& tool) {
    auto split = std::make_shared<SplitOptions>();
    CLI::App* command = tool.add_subcommand(
        "split", "Découpe un MP3 (à débit fixe ou variable) en pistes, aux durées données ou en parts égales");
    command->add_option("SOURCE", split->source, "Le fichier MP3 à découper")
        ->type_name("FICHIER")
        ->required();
    command
        ->add_option("--cue", split->cueSheet,
                     "Une feuille .CUE : ses pistes (temps, artiste, titre) sont listées avant les --at")
        ->type_name("FICHIER.cue");
    command
        ->add_option("--at", split->times,
                     "Un point de coupe, temps cumulé depuis le début : SS, M:SS ou H:MM:SS, "
                     "avec au besoin une fraction .F ou ,F (90, 4:30.25, 1:02:03) ; répétable")
        ->type_name("TEMPS")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->allow_extra_args(false);
    command->add_flag("--equal", split->equalSegments,
                      "Pistes égales, de la longueur du plus petit --at non nul");
    command
        ->add_option("--template", split->nameTemplate,
                     "Nom des pistes : %file% (nom de la source sans son extension), %track%, "
                     "%artist%, %title%")
        ->type_name("MODELE")
        ->capture_default_str();
    command->add_flag("-f,--force", split->force,
                      "Remplace les pistes qui existent déjà (sinon rien n'est écrit)");
    command->add_option("--dir", split->folder, "Dossier des pistes (existant) ; par défaut celui de la source")
        ->type_name("DOSSIER");
    CLI::Option* parts =
        command
            ->add_option("--parts", split->parts,
                         "N pistes de même longueur, calculée sur la durée de l'audio")
            ->type_name("ENTIER")
            ->check(CLI::Range(1, 9999).description("de 1 à 9999"));
    parts->excludes(command->get_option("--at"))
        ->excludes(command->get_option("--equal"))
        ->excludes(command->get_option("--cue"));
    command
        ->add_option("--digits", split->trackDigits,
                     "%track% sur N chiffres au moins (par défaut autant que le nombre de pistes, "
                     "au moins 2 : 01…99, 001…120)")
        ->type_name("ENTIER")
        ->check(CLI::Range(1, 9).description("de 1 à 9"));
    command->add_flag("--strict", split->strict,
                      "Un point de coupe à ou au-delà de la fin de l'audio, ou après un changement "
                      "du flux, est une erreur "
                      "(code 1, rien n'est écrit)");
    command->add_flag("--gapless", split->gapless,
                      "Pistes sans coupure : chaque piste avec sa trame Info (délai, remplissage), "
                      "lues l'une après l'autre elles redonnent la source échantillon par échantillon");
    command->add_flag("--tag", split->tagTracks,
                      InThisBuild("Étiquette chaque piste (ID3v2.4 et ID3v1.1 : titre, artiste, album, n/N) "
                                  "au lieu de copier l'étiquette de la source",
                                  kBuiltWithTags));
    AddOutputFlags(*command, split->output, "la table des pistes");
    command->footer(
        "Temps : SS (90 = 1:30), M:SS ou H:MM:SS, fraction .F ou ,F en centièmes (.5 = 50), "
        "jusqu'à la fin du flux (20:00:00 sur 24 heures).\n\n"
        "Exemples :\n"
        "  mp3coupilo-cli split concert.mp3 --at 4:00 --at 10:00.50 --dir pistes/\n"
        "  mp3coupilo-cli split concert.mp3 --at 1:02:03 --template \"%track% - %file%\"\n"
        "  mp3coupilo-cli split concert.mp3 --parts 12 --digits 3 --dry-run\n"
        "  mp3coupilo-cli split face-a.mp3 --at-silences --trim --dir pistes/\n");

    command->add_flag("--at-silences", split->atSilences,
                      InThisBuild("Un point de coupe dans chaque silence trouvé en décodant la source",
                                  kBuiltWithDecoder));
    command
        ->add_option("--adjust", split->adjustSeconds,
                     InThisBuild("Déplace chaque point de coupe donné au silence le plus proche à ± SECONDES",
                                 kBuiltWithDecoder))
        ->type_name("SECONDES")
        ->check(CLI::Range(0.0, 3600.0));
    AddSilenceOptions(*command, split->silences, false);
    command
        ->add_flag("--trim", split->silences.trim,
                   InThisBuild("Laisse de côté le silence du début et celui de la fin : ni piste, ni numéro "
                               "(avec --parts, les parts se comptent sur l'audio entre les deux)",
                               kBuiltWithDecoder))
        ->excludes(command->get_option("--equal"));
    // Equal parts take the whole list; no cut point is left to add or move.
    parts->excludes(command->get_option("--at-silences"))->excludes(command->get_option("--adjust"));
    return Command{command, [split] { return Split(*split); }};
}

}  // namespace coupilo::cli
