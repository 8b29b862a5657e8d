/*
 * Turns an audio file into one dB level per block, then condenses such levels into bins with a
 * peak and an RMS value. Reading finds the extent of the audio first and decodes it in stretches,
 * a callback appending each level to the result. The reductions need only that vector: they choose
 * which blocks a bin covers and share one calculation for its levels. No state is kept between
 * calls.
 */
#include "cuts/level_bins.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "app/file.h"
#include "cuts/level_envelope.h"
#include "mp3/audio_extent.h"

namespace coupilo::cuts {

LevelRead ReadLevels(const std::filesystem::path& source, const SearchProgress& progress,
                     bool acceptVariableBitRate, const StretchOptions& options) {
    LevelProgress steps;
    if (progress) {
        // Drops the levels and passes the caller's answer through. Without a progress function
        // `steps` stays empty, which ReadLevelsLive tests for.
        steps = [&progress](const std::vector<float>&, std::uint64_t doneBytes, std::uint64_t totalBytes) {
            return progress(doneBytes, totalBytes);
        };
    }
    return ReadLevelsLive(source, steps, acceptVariableBitRate, options);
}

LevelRead ReadLevelsLive(const std::filesystem::path& source, const LevelProgress& progress,
                         bool acceptVariableBitRate, const StretchOptions& options) {
    LevelRead read;
    std::optional<app::File> file = app::File::OpenForReading(source);
    if (!file) {
        return read;
    }
    // The same extent as the silence search and the split, so that block k is
    // the audio at the list's position k.
    const mp3::FrameSearch frames = mp3::ScanForFirstFrame(*file, acceptVariableBitRate);
    if (frames.outcome != mp3::AnalysisOutcome::Found) {
        read.status = SilenceSearchStatus::NotSplittable;
        read.analysis = frames.outcome;
        return read;
    }
    const std::optional<mp3::AudioExtent> extent = mp3::FindAudioExtent(*file, frames.facts.firstFrameOffset);
    if (!extent) {
        read.status = SilenceSearchStatus::ReadFailed;
        return read;
    }
    // The sink and the progress are called on this thread, the blocks in
    // stream order, so the envelope grows as the serial decode's would.
    const EnvelopeReport decoded = DecodeLevelEnvelopeInStretches(
        source, extent->startBytes, extent->searchEndBytes,
        [&read](double levelDb) { read.blockLevelsDb.push_back(static_cast<float>(levelDb)); },
        [&read, &progress](std::uint64_t doneBytes, std::uint64_t totalBytes) {
            // An empty progress answers true, so the decode goes on. The callback sees the growing
            // vector itself: a pointer into it may dangle once the next block is appended.
            return !progress || progress(read.blockLevelsDb, doneBytes, totalBytes);
        },
        options);
    read.sampleRateHz = decoded.sampleRateHz;
    read.reason = decoded.reason;
    // Levels gathered before a stop or failure stay in the result, so the status tells whether
    // they are whole.
    switch (decoded.outcome) {
    case DecodeOutcome::Completed:
        read.status = SilenceSearchStatus::Found;
        break;
    case DecodeOutcome::Stopped:
        read.status = SilenceSearchStatus::Stopped;
        break;
    case DecodeOutcome::Refused:
        read.status = SilenceSearchStatus::DecoderRefused;
        break;
    case DecodeOutcome::Failed:
        read.status = SilenceSearchStatus::ReadFailed;
        break;
    }
    file->Close();  // only read from
    return read;
}

// Expects bin below binCount. Ten blocks in four bins give spans 0-1, 2-4, 5-6 and 7-9, without
// gap or overlap. With more bins than blocks, neighbours share a block: three blocks in six bins
// give 0, 0, 1, 1, 2, 2.
BinSpan BinBlocks(std::size_t bin, std::size_t binCount, std::size_t blocks) {
    if (binCount == 0 || blocks == 0) {
        return {};
    }
    // 64-bit products: an hour is 360 000 blocks, a bin count a few thousands.
    const auto first = static_cast<std::size_t>(std::uint64_t{bin} * blocks / binCount);
    const auto end = static_cast<std::size_t>(std::uint64_t{bin + 1} * blocks / binCount);
    const std::size_t begin = std::min(first, blocks - 1);
    // The inner min keeps the unsigned difference from wrapping, and the max gives an empty span
    // one block.
    return {begin, std::max<std::size_t>(1, end - std::min(end, begin))};
}

// Averages power, not decibels: blocks at 0 and -20 dB, both above the floor, have powers 1 and
// 0.01, mean 0.505, so about -3 dB. Blocks at the floor add no power but still count in the mean.
// The span must lie inside the vector.
LevelBin LevelOfSpan(const std::vector<float>& blockLevelsDb, BinSpan span) {
    double peakDb = kLevelFloorDb;
    double power = 0.0;  // the sum of the blocks' mean squares
    for (std::size_t k = span.first; k < span.first + span.count; ++k) {
        const double levelDb = blockLevelsDb[k];
        peakDb = std::max(peakDb, levelDb);
        power += levelDb > kLevelFloorDb ? std::pow(10.0, levelDb / 10.0) : 0.0;
    }
    const double meanSquare = power / static_cast<double>(span.count);
    const double rmsDb = meanSquare > 0.0 ? std::max(kLevelFloorDb, 10.0 * std::log10(meanSquare))
                                          : kLevelFloorDb;
    return {peakDb, rmsDb};
}

std::vector<LevelBin> ReduceLevels(const std::vector<float>& blockLevelsDb, std::size_t binCount) {
    std::vector<LevelBin> bins;
    if (blockLevelsDb.empty()) {
        return bins;
    }
    bins.reserve(binCount);
    for (std::size_t i = 0; i < binCount; ++i) {
        bins.push_back(LevelOfSpan(blockLevelsDb, BinBlocks(i, binCount, blockLevelsDb.size())));
    }
    return bins;
}

// Multiplying before dividing keeps rounding from adding up: at 100 blocks a second and 30 bins,
// starts are 0, 3, 6, 10, and bin 30 starts exactly at 100. binsPerSecond must be above 0.
std::size_t PerSecondBinStart(std::size_t bin, int binsPerSecond) {
    return static_cast<std::size_t>(std::uint64_t{bin} * kLevelBlocksPerSecond /
                                    static_cast<std::uint64_t>(binsPerSecond));
}

// The length decides the number of bins, and the last may be short: 255 blocks in bins of 10 give
// 26, the last with 5. Starts don't depend on the length, so earlier bins hold as levels are
// appended.
std::vector<LevelBin> ReduceLevelsPerSecond(const std::vector<float>& blockLevelsDb, int binsPerSecond) {
    std::vector<LevelBin> bins;
    const std::size_t blocks = blockLevelsDb.size();
    for (std::size_t i = 0; PerSecondBinStart(i, binsPerSecond) < blocks; ++i) {
        const std::size_t first = PerSecondBinStart(i, binsPerSecond);
        const std::size_t end = std::min(blocks, PerSecondBinStart(i + 1, binsPerSecond));
        bins.push_back(LevelOfSpan(blockLevelsDb, {first, end - first}));
    }
    return bins;
}

// Divides by 20 because this is amplitude, not power: -20 dB gives 0.1. The floor becomes exact
// silence, and levels above 0 dB are held at 1.
double AmplitudeOf(double levelDb) {
    return levelDb <= kLevelFloorDb ? 0.0 : std::min(1.0, std::pow(10.0, levelDb / 20.0));
}

}  // namespace coupilo::cuts
