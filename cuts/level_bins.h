#pragma once
// The levels of a whole source for a picture of it: the level envelope (one RMS
// level per hundredth of a second) read once, then reduced to any number of
// bins over the audio's duration.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cuts/level_envelope.h"
#include "cuts/silence_detector.h"

namespace coupilo::cuts {

// The envelope of a source's audio frames, as far as it could be decoded.
struct LevelRead {
    // Found when the whole audio was decoded; the other outcomes as the silence
    // search has them. Stopped and ReadFailed keep the blocks read before the end.
    SilenceSearchStatus status = SilenceSearchStatus::CannotOpen;
    std::vector<float> blockLevelsDb;  // block k: position k, in dBFS, never below kLevelFloorDb
    int sampleRateHz = 0;              // of the decoded audio; 0 when none was decoded
    mp3::AnalysisOutcome analysis = mp3::AnalysisOutcome::NoFrameFound;  // when NotSplittable
    std::string reason;  // the decoder's own words, when it has any
};

// Decodes the audio frames of `source` (the split's extent, tags left out) in
// stretches on several threads, as DecodeLevelEnvelopeInStretches does with
// `options` (the default: one thread per core; threads = 1, one decoder from
// end to end); the blocks are the same either way. `progress` as the silence
// search's, asked on the calling thread; false stops. Reads only.
// A variable-rate source is NotSplittable unless `acceptVariableBitRate`.
LevelRead ReadLevels(const std::filesystem::path& source, const SearchProgress& progress,
                     bool acceptVariableBitRate = false, const StretchOptions& options = {});

// The same, with the blocks decoded so far shown to `progress` at each step,
// for a picture that fills in while the source is read. The blocks arrive in
// stream order: those of a stretch once every stretch before it is done.
using LevelProgress = std::function<bool(const std::vector<float>& blockLevelsDb, std::uint64_t doneBytes,
                                         std::uint64_t totalBytes)>;
LevelRead ReadLevelsLive(const std::filesystem::path& source, const LevelProgress& progress,
                         bool acceptVariableBitRate = false, const StretchOptions& options = {});

// One bin: the loudest 10 ms block in it and the RMS of all its blocks, in dBFS.
struct LevelBin {
    double peakDb = kLevelFloorDb;
    double rmsDb = kLevelFloorDb;
};

// The blocks [first, first + count) of bin `bin` of `binCount` over `blocks`
// blocks: bin i begins at block floor(i x blocks / binCount) and holds at least
// one block, so more bins than blocks repeat blocks rather than leave gaps.
struct BinSpan {
    std::size_t first = 0;
    std::size_t count = 0;
};
BinSpan BinBlocks(std::size_t bin, std::size_t binCount, std::size_t blocks);

// The bin of the blocks in `span`, which lies within the envelope.
LevelBin LevelOfSpan(const std::vector<float>& blockLevelsDb, BinSpan span);

// `binCount` bins over the whole envelope; none for an empty envelope.
std::vector<LevelBin> ReduceLevels(const std::vector<float>& blockLevelsDb, std::size_t binCount);

// Bins of 1/`binsPerSecond` s (1 to kLevelBlocksPerSecond) from the start: bin i
// begins at block floor(i x 100 / binsPerSecond); the last one may be shorter.
std::vector<LevelBin> ReduceLevelsPerSecond(const std::vector<float>& blockLevelsDb, int binsPerSecond);
// The first block of bin `bin` at `binsPerSecond`.
std::size_t PerSecondBinStart(std::size_t bin, int binsPerSecond);

// A level in dBFS as a linear amplitude, 0 at kLevelFloorDb and 1 at full scale.
double AmplitudeOf(double levelDb);

}  // namespace coupilo::cuts
