#include "cli/silences_command.h"

#include <CLI/CLI.hpp>
#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "cli/console_host.h"
#include "split/split_worker.h"

namespace coupilo::cli {

namespace {

// "mmm:ss.pp" of a position.
std::string TimeText(std::int32_t position) {
    return cuts::FormatCutTime(cuts::CutTime::At(position));
}

// Seconds with their two decimals, exactly as the position holds them.
std::string Seconds(std::int32_t position) {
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
    if (result.audioStartPosition) {
        json += ",\"audio_start_s\":" + Seconds(*result.audioStartPosition);
    }
    if (result.audioEndPosition) {
        json += ",\"audio_end_s\":" + Seconds(*result.audioEndPosition);
    }
    json += ",\"cuts\":[";
    for (std::size_t i = 0; i < result.cuts.size(); ++i) {
        const cuts::SilenceCut& cut = result.cuts[i];
        json += (i == 0 ? "" : ",");
        json += "{\"time\":\"" + TimeText(cut.position) + "\",\"at_s\":" + Seconds(cut.position) +
                ",\"silence_start_s\":" + Seconds(cut.silence.startPosition) +
                ",\"silence_end_s\":" + Seconds(cut.silence.endPosition) +
                ",\"level_dbfs\":" + Decibels(cut.silence.levelDb) + "}";
    }
    json += "]}";
    std::printf("%s\n", json.c_str());
}

}  // namespace

void AddSilenceOptions(CLI::App& command, SilenceOptions& options, bool withTrim) {
    command.add_option("--threshold", options.thresholdDb,
                       "Seuil du silence en dBFS : un passage plus faible est un silence")
        ->type_name("DB")
        ->check(CLI::Range(-140.0, 0.0))
        ->capture_default_str();
    command.add_option("--min", options.minSeconds, "Durée minimale d'un silence, en secondes")
        ->type_name("SECONDES")
        ->check(CLI::Range(0.0, 3600.0))
        ->capture_default_str();
    command.add_option("--max-cuts", options.maxCuts,
                       "Au plus N points de coupe, aux silences les plus longs ; ou all")
        ->type_name("N")
        ->check(CLI::Validator(
            [](const std::string& text) -> std::string {
                if (text == "all") {
                    return {};
                }
                std::size_t end = 0;
                try {
                    const long value = std::stol(text, &end);
                    if (end == text.size() && value >= 0 && value <= 100000) {
                        return {};
                    }
                } catch (const std::exception&) {
                }
                return "un nombre de 0 à 100000, ou all";
            },
            "N|all"))
        ->capture_default_str();
    command.add_option("--cut-at", options.cutAt, "Où couper dans chaque silence")
        ->type_name("middle|start|end")
        ->check(CLI::IsMember({"middle", "start", "end"}))
        ->capture_default_str();
    if (withTrim) {
        command.add_flag("--trim", options.trim,
                         "Coupe aussi à la fin du silence de début et au début du silence de fin");
    }
}

cuts::SilenceParameters SilenceParametersOf(const SilenceOptions& options) {
    cuts::SilenceParameters parameters;
    parameters.thresholdDb = options.thresholdDb;
    parameters.minLengthSeconds = options.minSeconds;
    if (options.maxCuts != "all") {
        parameters.maxCuts = std::stoi(options.maxCuts);  // checked when parsed
    }
    parameters.place = options.cutAt == "start" ? cuts::CutPlace::Start
                       : options.cutAt == "end" ? cuts::CutPlace::End
                                                : cuts::CutPlace::Middle;
    parameters.trim = options.trim;
    return parameters;
}

SilenceRun RunSilenceSearch(const std::string& source, const cuts::SilenceParameters& parameters) {
    InstallStopOnInterrupt();
    // A bar for a person at a terminal; a script's stderr hears only of failures.
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    ConsoleHost bar(split::kSplitIdleCaption);
    cuts::SilenceSearch search = cuts::FindSilences(
        source, parameters, [&](std::uint64_t doneBytes, std::uint64_t totalBytes) {
            if (terminal) {
                if (doneBytes == 0) {
                    bar.SetStatus(cuts::kSilenceSearchStatus);
                }
                bar.ShowProgress(doneBytes, totalBytes);
            }
            return !InterruptReceived();
        });
    if (terminal) {
        bar.SetStatus(app::kRestStatus);  // ends the bar's line
    }
    SilenceRun run;
    switch (search.status) {
    case cuts::SilenceSearchStatus::Found:
        run.result = std::move(search.result);
        return run;
    case cuts::SilenceSearchStatus::Stopped:
        run.outcome = CommandOutcome::Stopped;
        break;
    case cuts::SilenceSearchStatus::CannotOpen:
        // A script is told which file could not be read.
        std::fprintf(stderr, "%s\n", CliMessage(CliMessageId::CannotOpen, source).c_str());
        return SilenceRun{CommandOutcome::Refused, {}};
    case cuts::SilenceSearchStatus::NotSplittable:
    case cuts::SilenceSearchStatus::DecoderRefused:
        run.outcome = CommandOutcome::Refused;
        break;
    case cuts::SilenceSearchStatus::ReadFailed:
        run.outcome = CommandOutcome::Failed;
        break;
    }
    std::fprintf(stderr, "%s\n", cuts::SilenceSearchMessage(search).text.c_str());
    return run;
}

CommandOutcome Silences(const SilencesCommandOptions& options) {
    const SilenceRun run = RunSilenceSearch(options.source, SilenceParametersOf(options.search));
    if (run.outcome != CommandOutcome::Completed) {
        return run.outcome;
    }
    if (options.json) {
        PrintJson(run.result);
    } else {
        PrintText(run.result);
    }
    return CommandOutcome::Completed;
}

DurationListBuild PlaceCutsAtSilences(const SplitOptions& options, std::vector<cuts::CutPoint> lines) {
    const cuts::SilenceParameters parameters = SilenceParametersOf(options.silences);
    SilenceRun run = RunSilenceSearch(options.source, parameters);
    if (run.outcome != CommandOutcome::Completed) {
        DurationListBuild failed;
        failed.outcome = run.outcome;
        return failed;
    }
    DurationListBuild placed;
    placed.lines =
        PlaceAtSilences(lines, run.result, options.adjustSeconds, options.atSilences, parameters.place);
    placed.keepFromPosition = run.result.audioStartPosition.value_or(0);
    placed.keepUntilPosition = run.result.audioEndPosition;
    return placed;
}

std::vector<cuts::CutPoint> PlaceAtSilences(const std::vector<cuts::CutPoint>& lines,
                                             const cuts::SilenceResult& result,
                                             std::optional<double> windowSeconds, bool atSilences,
                                             cuts::CutPlace place) {
    cuts::DurationList list;
    const auto window = static_cast<std::int32_t>(std::lround(windowSeconds.value_or(0.0) * 100.0));
    for (cuts::CutPoint line : lines) {
        if (windowSeconds) {
            if (const auto moved = cuts::AdjustToSilence(line.position, window, result.silences, place)) {
                line.timeText = TimeText(*moved);
            }
        }
        list.AddCutPoint(std::move(line));
    }
    std::vector<std::int32_t> added;
    if (atSilences) {
        for (const cuts::SilenceCut& cut : result.cuts) {
            added.push_back(cut.position);
        }
    }
    // The cuts at the audio's ends, of a search that trims, are among the
    // silences' cuts; without --at-silences they are the only ones added.
    for (const std::optional<std::int32_t>& end : {result.audioStartPosition, result.audioEndPosition}) {
        if (end) {
            added.push_back(*end);
        }
    }
    for (const std::int32_t position : added) {
        cuts::CutPoint point;
        point.timeText = TimeText(position);
        list.AddCutPoint(std::move(point));  // a time already listed is dropped
    }
    // The track that held the audio's start (a sheet's first track, say) now
    // begins there, the silence before it being left out: its artist and title
    // go with it.
    if (const std::optional<std::int32_t> start = result.audioStartPosition) {
        const std::vector<cuts::CutPoint>& listed = list.Lines();
        for (std::size_t i = 1; i < listed.size(); ++i) {
            if (listed[i].position == *start) {
                if (listed[i].artist.empty() && listed[i].title.empty()) {
                    list.SetTrackInfo(static_cast<int>(i), listed[i - 1].artist, listed[i - 1].title);
                }
                break;
            }
        }
    }
    if (list.Count() == 0) {
        cuts::CutPoint zero;
        zero.timeText = TimeText(0);
        list.AddCutPoint(std::move(zero));  // a search that found nothing cuts nothing
    }
    return list.Lines();
}

}  // namespace coupilo::cli
