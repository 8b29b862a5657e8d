// The `levels` command: the levels of a source over its duration, for a script
// or a web player that draws them.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/usage_text.h"
#include "cli/cli_messages.h"
#include "cli/commands.h"
#include "cli/json_text.h"
#include "cli/silences_command.h"
#include "cuts/cut_point.h"
#include "cuts/level_bins.h"

namespace coupilo::cli {

namespace {

// The bar's status while the source is decoded.
constexpr char kLevelsStatus[] = " Etat : Mesure...";

// The parser accepts --per-second only from 1 up, so a 0 here means that the option was not given
// and that points decides the bins.
struct LevelsOptions {
    std::string source;
    std::size_t points = 1000;
    int perSecond = 0;  // 0: --points
    bool json = false;
};

std::string Decibels(double levelDb) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", levelDb);
    return text;
}

// One line per bin: the time where it begins, its peak and its RMS in dBFS.
void PrintText(const std::vector<cuts::LevelBin>& bins, const std::vector<std::size_t>& starts) {
    for (std::size_t i = 0; i < bins.size(); ++i) {
        const auto position = static_cast<std::int32_t>(starts[i]);
        std::printf("%s  %s  %s\n", cuts::FormatCutTime(cuts::CutTime::At(position)).c_str(),
                    Decibels(bins[i].peakDb).c_str(), Decibels(bins[i].rmsDb).c_str());
    }
}

// The waveform-data layout (version 2, one channel, 8 bits): a flat [min, max]
// pair per bin, the bin's peak as an amplitude of 127 at full scale, and the
// bin's length in samples of the source's rate.
void PrintJson(const std::vector<cuts::LevelBin>& bins, int sampleRateHz, double samplesPerBin) {
    std::vector<std::string> data;
    data.reserve(bins.size() * 2);
    for (const cuts::LevelBin& bin : bins) {
        // Only the peak is drawn, mirrored around zero; the RMS is left out of the JSON. An
        // amplitude of 0.1 gives 12.7, rounded to 13, and so the pair -13, 13.
        const auto top = static_cast<std::int64_t>(std::lround(cuts::AmplitudeOf(bin.peakDb) * 127.0));
        data.push_back(std::to_string(-top));
        data.push_back(std::to_string(top));
    }
    JsonObject json;
    json.Add("version", 2)
        .Add("channels", 1)
        .Add("sample_rate", sampleRateHz)
        .Add("samples_per_pixel", std::max<std::int64_t>(1, std::llround(samplesPerBin)))
        .Add("bits", 8)
        .Add("length", static_cast<std::uint64_t>(bins.size()))
        .Add("data", JsonArray(data));
    std::printf("%s\n", json.Text().c_str());
}

// The leading space and the parentheses belong to the reason, so that a message without one ends
// cleanly.
std::string ReasonText(const std::string& reason) {
    return reason.empty() ? std::string() : " (" + reason + ")";
}

// Decodes the whole source into block levels, reduces them to bins by one of two rules, then
// prints them as text or JSON. Nothing goes to standard output until the read has succeeded, so a
// refused or stopped run leaves no partial result there.
CommandOutcome Levels(const LevelsOptions& options) {
    if constexpr (!COUPILO_HAS_DECODER) {
        PrintError(CliMessage(CliMessageId::NoDecoderLevels, ""));
        return CommandOutcome::Refused;
    }
    SearchBar bar(kLevelsStatus);
    const cuts::LevelRead read = cuts::ReadLevels(options.source, bar.Progress(), /*acceptVariableBitRate=*/true);
    // The bar is ended before the status is looked at, so that messages and results alike come
    // after it.
    bar.End();
    switch (read.status) {
    case cuts::SilenceSearchStatus::Found:
        break;
    case cuts::SilenceSearchStatus::Stopped:
        PrintError(CliMessage(CliMessageId::LevelsStopped, ""));
        return CommandOutcome::Stopped;
    case cuts::SilenceSearchStatus::CannotOpen:
        PrintError(CliMessage(CliMessageId::CannotOpen, options.source));
        return CommandOutcome::Refused;
    case cuts::SilenceSearchStatus::NotSplittable:
        PrintError(mp3::AnalysisMessage(read.analysis).text);
        return CommandOutcome::Refused;
    case cuts::SilenceSearchStatus::DecoderRefused:
        PrintError(CliMessage(CliMessageId::LevelsNoAudio, ReasonText(read.reason)));
        return CommandOutcome::Refused;
    // A read that breaks off counts as a failed run, unlike the cases above, where the source is
    // refused.
    case cuts::SilenceSearchStatus::ReadFailed:
        PrintError(CliMessage(CliMessageId::LevelsReadFailed, ReasonText(read.reason)));
        return CommandOutcome::Failed;
    }

    const std::size_t blocks = read.blockLevelsDb.size();
    std::vector<cuts::LevelBin> bins;
    std::vector<std::size_t> starts;
    double samplesPerBin = 0.0;
    // With 100 blocks per second, a 44100 Hz source has 441 samples per block.
    const double samplesPerBlock = static_cast<double>(read.sampleRateHz) / cuts::kLevelBlocksPerSecond;
    if (options.perSecond > 0) {
        bins = cuts::ReduceLevelsPerSecond(read.blockLevelsDb, options.perSecond);
        // The starts are counted from the bins returned, not from the options, so both lists have
        // the same length for PrintText.
        for (std::size_t i = 0; i < bins.size(); ++i) {
            starts.push_back(cuts::PerSecondBinStart(i, options.perSecond));
        }
        samplesPerBin = static_cast<double>(read.sampleRateHz) / options.perSecond;
    } else {
        bins = cuts::ReduceLevels(read.blockLevelsDb, options.points);
        for (std::size_t i = 0; i < bins.size(); ++i) {
            // The points and blocks must be those the reduction used, or the printed times would
            // not match the bins.
            starts.push_back(cuts::BinBlocks(i, options.points, blocks).first);
        }
        // The average length, as blocks need not divide evenly among the points: 18000 blocks of
        // 441 samples over 1000 points give 7938 samples per bin.
        samplesPerBin = samplesPerBlock * static_cast<double>(blocks) / static_cast<double>(options.points);
    }
    if (options.json) {
        PrintJson(bins, read.sampleRateHz, samplesPerBin);
    } else {
        PrintText(bins, starts);
    }
    return CommandOutcome::Completed;
}

}  // namespace

Command AddLevelsCommand(CLI::App& tool) {
    // The parser writes into these fields after this function has returned; the copy of the
    // pointer held by the returned command keeps them alive until it runs.
    auto levels = std::make_shared<LevelsOptions>();
    CLI::App* command = tool.add_subcommand(
        "levels", InThisBuild("Mesure les niveaux d'un MP3 en le décodant : crête et RMS par tranche de la durée",
                              kBuiltWithDecoder));
    command->add_option("SOURCE", levels->source, "Le fichier MP3 à mesurer (jamais modifié)")
        ->type_name("FICHIER")
        ->required();
    // The default is captured from the field as it stands, so the help shows the 1000 set in
    // LevelsOptions. The option is kept in a variable for the exclusion below.
    CLI::Option* points = command->add_option("--points", levels->points, "Nombre de tranches sur toute la durée")
                              ->type_name("N")
                              ->check(CLI::Range(std::size_t{1}, std::size_t{1000000}))
                              ->capture_default_str();
    // The upper limit is the block rate, since a bin cannot be finer than one block. Giving this
    // together with --points is a usage error, so Levels never has to choose between two requests.
    command->add_option("--per-second", levels->perSecond, "Tranches par seconde, de 1 à 100, au lieu de --points")
        ->type_name("N")
        ->check(CLI::Range(1, cuts::kLevelBlocksPerSecond))
        ->excludes(points);
    command->add_flag("--json", levels->json, "Une ligne JSON (format waveform-data) au lieu du texte");
    return Command{command, [levels] { return Levels(*levels); }};
}

}  // namespace coupilo::cli
