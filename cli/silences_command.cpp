/*
 * Runs a decoding search for silences in an MP3 and prints the cut points it proposes. The parser
 * fills an options struct, Silences turns it into search parameters, and SearchBar supplies the
 * callback that both draws progress and asks for a stop after Ctrl-C. Results go out as text lines
 * or one JSON object, and every other ending becomes a message and a CommandOutcome. The option
 * registration, the conversion and the bar are also used by split, so a change to them affects
 * both commands.
 */
#include "cli/silences_command.h"

#include <CLI/CLI.hpp>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "app/path_text.h"
#include "cli/cli_messages.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/usage_text.h"
#include "split/split_worker.h"

namespace coupilo::cli {

namespace {

// "mmm:ss.pp" of a position.
std::string TimeText(std::int32_t position) {
    return cuts::FormatCutTime(cuts::CutTime::At(position));
}

// Seconds with their two decimals, exactly as the position holds them.
std::string Seconds(std::int32_t position) {
    // Positions are hundredths of a second: 1205 gives 1205 / 100 = 12 and 1205 % 100 = 5, padded
    // to "12.05". Integer arithmetic avoids rounding; the split into two parts expects a position
    // of zero or more.
    char text[32];
    std::snprintf(text, sizeof text, "%d.%02d", position / 100, position % 100);
    return text;
}

std::string Decibels(double levelDb) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", levelDb);
    return text;
}

void PrintText(const cuts::SilenceResult& result) {
    for (const cuts::SilenceCut& cut : result.cuts) {
        std::printf("%s  silence %s - %s  %s dBFS\n", TimeText(cut.position).c_str(),
                    TimeText(cut.silence.startPosition).c_str(), TimeText(cut.silence.endPosition).c_str(),
                    Decibels(cut.silence.levelDb).c_str());
    }
}

void PrintJson(const cuts::SilenceResult& result) {
    std::string json = "{\"length_s\":" + Seconds(result.lengthPositions);
    // An absent audio start or end leaves its key out of the object altogether, so a reader must
    // test for the key rather than for null.
    if (result.audioStartPosition) {
        json += ",\"audio_start_s\":" + Seconds(*result.audioStartPosition);
    }
    if (result.audioEndPosition) {
        json += ",\"audio_end_s\":" + Seconds(*result.audioEndPosition);
    }
    json += ",\"cuts\":[";
    for (std::size_t i = 0; i < result.cuts.size(); ++i) {
        const cuts::SilenceCut& cut = result.cuts[i];
        // The comma goes before each element except the first, so an empty list still gives a
        // valid "[]".
        json += (i == 0 ? "" : ",");
        json += "{\"time\":\"" + TimeText(cut.position) + "\",\"at_s\":" + Seconds(cut.position) +
                ",\"silence_start_s\":" + Seconds(cut.silence.startPosition) +
                ",\"silence_end_s\":" + Seconds(cut.silence.endPosition) +
                ",\"level_dbfs\":" + Decibels(cut.silence.levelDb) + "}";
    }
    json += "],\"outcome\":\"completed\"}";
    PrintJsonDocument(json + "\n");
}

struct SilencesCommandOptions {
    std::string source;
    SilenceOptions search;
    bool json = false;
    unsigned threads = 0;  // decoding threads; 0: one per core
};

// The search on the source, stopped by Ctrl-C; its message on stderr when it
// does not end with Found.
CommandOutcome Silences(const SilencesCommandOptions& options) {
    if (options.json) {
        PromiseJson();
    }
    // The search decodes; a build without a decoder says so before anything is read.
    if constexpr (!COUPILO_HAS_DECODER) {
        PrintError(CliMessage(CliMessageId::NoDecoder, "silences"));
        return CommandOutcome::Refused;
    }
    // The callback from Progress() points back into this object, so the bar has to outlive the
    // search.
    SearchBar bar;
    const cuts::SilenceSearch search =
        cuts::FindSilences(options.source, SilenceParametersOf(options.search), bar.Progress(),
                           options.threads);
    // The bar's line is closed before any result or message is printed.
    bar.End();
    // Refused is the starting value because NotSplittable and DecoderRefused leave the switch
    // without setting one.
    CommandOutcome outcome = CommandOutcome::Refused;
    // The decoder may go through a long stretch without a frame in one call, and
    // a Ctrl-C in it is only seen once the search has ended: it still stops.
    const cuts::SilenceSearchStatus status =
        search.status == cuts::SilenceSearchStatus::Found && InterruptReceived() ? cuts::SilenceSearchStatus::Stopped
                                                                                 : search.status;
    // Switches on the corrected status, not search.status: cuts found by a search that was
    // interrupted late are not printed.
    switch (status) {
    case cuts::SilenceSearchStatus::Found:
        if (options.json) {
            PrintJson(search.result);
        } else {
            PrintText(search.result);
        }
        return CommandOutcome::Completed;
    case cuts::SilenceSearchStatus::Stopped:
        outcome = CommandOutcome::Stopped;
        break;
    case cuts::SilenceSearchStatus::CannotOpen:
        // A script is told which file could not be read.
        PrintRefusalAbout(CliMessage(CliMessageId::CannotOpen, options.source), options.source);
        return CommandOutcome::Refused;
    case cuts::SilenceSearchStatus::NotSplittable:
    case cuts::SilenceSearchStatus::DecoderRefused:
        break;
    case cuts::SilenceSearchStatus::ReadFailed:
        outcome = CommandOutcome::Failed;
        break;
    }
    if (outcome == CommandOutcome::Stopped) {
        // After a late Ctrl-C, `search` still says Found, so the message is built from a fresh
        // result marked Stopped.
        cuts::SilenceSearch stopped;
        stopped.status = cuts::SilenceSearchStatus::Stopped;
        PrintError(cuts::SilenceSearchMessage(stopped).text);
    } else {
        PrintRefusalAbout(cuts::SilenceSearchMessage(search).text, options.source);
    }
    return outcome;
}

}  // namespace

// The parser keeps references to the fields of `options`, which must therefore live until parsing
// is over. The defaults shown in the help are read here, so they must be set before the call.
void AddSilenceOptions(CLI::App& command, SilenceOptions& options, bool withTrim) {
    command.add_option("--threshold", options.thresholdDb,
                       InThisBuild("Seuil du silence en dBFS : un passage plus faible est un silence", kBuiltWithDecoder))
        ->type_name("DB")
        ->check(CLI::Range(-140.0, 0.0))
        ->capture_default_str();
    command.add_option("--min", options.minSeconds, InThisBuild("Durée minimale d'un silence, en secondes", kBuiltWithDecoder))
        ->type_name("SECONDES")
        ->check(CLI::Range(0.0, 3600.0))
        ->capture_default_str();
    command.add_option("--max-cuts", options.maxCuts,
                       InThisBuild("Au plus N points de coupe, aux silences les plus longs ; ou all", kBuiltWithDecoder))
        ->type_name("N")
        ->check(CLI::Validator(
            [](const std::string& text) -> std::string {
                // A validator accepts by returning an empty string; any other text is the error.
                if (text == "all") {
                    return {};
                }
                std::size_t end = 0;
                try {
                    const long value = std::stol(text, &end);
                    // Comparing `end` with the size refuses trailing characters: for "12abc"
                    // std::stol reads 12 and stops at 2, not 5. Text without a number, or one too
                    // large for long, throws and reaches the same refusal.
                    if (end == text.size() && value >= 0 && value <= 100000) {
                        return {};
                    }
                } catch (const std::exception&) {
                }
                return "un nombre de 0 à 100000, ou all";
            },
            "N|all"))
        ->capture_default_str();
    command.add_option("--cut-at", options.cutAt, InThisBuild("Où couper dans chaque silence", kBuiltWithDecoder))
        ->type_name("middle|start|end")
        ->check(CLI::IsMember({"middle", "start", "end"}))
        ->capture_default_str();
    // split passes false and registers its own --trim, which also excludes --equal.
    if (withTrim) {
        command.add_flag("--trim", options.trim,
                         InThisBuild("Coupe aussi à la fin du silence de début et au début du silence de fin",
                                     kBuiltWithDecoder));
    }
}

cuts::SilenceParameters SilenceParametersOf(const SilenceOptions& options) {
    cuts::SilenceParameters parameters;
    parameters.thresholdDb = options.thresholdDb;
    parameters.minLengthSeconds = options.minSeconds;
    // With "all", maxCuts keeps the default of SilenceParameters. Other text must have passed the
    // option's validator, as std::stoi throws on non-numbers; its limit of 100000 fits an int.
    if (options.maxCuts != "all") {
        parameters.maxCuts = std::stoi(options.maxCuts);  // checked when parsed
    }
    // Anything other than "start" or "end" falls back to Middle.
    parameters.place = options.cutAt == "start" ? cuts::CutPlace::Start
                       : options.cutAt == "end" ? cuts::CutPlace::End
                                                : cuts::CutPlace::Middle;
    parameters.trim = options.trim;
    parameters.acceptVariableBitRate = true;  // the command line takes VBR sources on their frames
    return parameters;
}

// The comma operator installs the interrupt handling first, then yields the terminal test.
// m_terminal is the first member declared, so this happens before m_bar is built.
SearchBar::SearchBar(const char* status)
    : m_terminal((InstallStopOnInterrupt(), ::isatty(STDERR_FILENO) == 1)),
      m_status(status),
      m_bar(split::kSplitIdleCaption) {}

cuts::SearchProgress SearchBar::Progress() {
    return [this](std::uint64_t doneBytes, std::uint64_t totalBytes) {
        if (m_terminal) {
            // The status line is set on a report of zero bytes, and so appears only once the
            // search has begun reporting.
            if (doneBytes == 0) {
                m_bar.SetStatus(m_status);
            }
            m_bar.ShowProgress(doneBytes, totalBytes);
        }
        // False asks the search to stop. This stands outside the terminal test so that Ctrl-C also
        // works when stderr is redirected.
        return !InterruptReceived();
    };
}

void SearchBar::End() {
    if (m_terminal) {
        m_bar.SetStatus(app::kRestStatus);
    }
}

// The options are shared because they outlive this function: the parser writes into them later,
// and the returned action, which holds a copy of the pointer, reads them when it runs.
Command AddSilencesCommand(CLI::App& tool) {
    auto silences = std::make_shared<SilencesCommandOptions>();
    CLI::App* command = tool.add_subcommand(
        "silences", InThisBuild("Cherche les silences d'un MP3 en le décodant : un point de coupe par silence",
                                kBuiltWithDecoder));
    command->add_option("SOURCE", silences->source, "Le fichier MP3 à écouter (jamais modifié)")
        ->type_name("FICHIER")
        ->required();
    AddSilenceOptions(*command, silences->search, true);
    command->add_flag("--json", silences->json, "Une ligne JSON au lieu du texte");
    command->add_option("--threads", silences->threads,
                        "Fils de décodage : 1 décode d'un bout à l'autre ; 0, un par cœur (défaut)")
        ->type_name("N");
    return Command{command, [silences] { return Silences(*silences); }};
}

}  // namespace coupilo::cli
