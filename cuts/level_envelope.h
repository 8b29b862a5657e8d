#pragma once
// The one place that decodes audio: a byte range of an MP3 source decoded with
// libmpg123 into its level envelope, one RMS level in dBFS for every 10 ms of
// audio. Reads the source only; writes nothing.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "app/file.h"

namespace coupilo::cuts {

// One block is a hundredth of a second, the unit of the cut-point positions, so
// block k begins at position k.
inline constexpr int kLevelBlocksPerSecond = 100;
// The level of a block of digital silence, far below any real noise floor.
inline constexpr double kLevelFloorDb = -140.0;

enum class DecodeOutcome {
    Completed,
    Stopped,   // the progress callback asked to stop
    Refused,   // the decoder found no audio it could decode in the range
    Failed,    // the source could not be read, or the decoder could not start
};

struct EnvelopeReport {
    DecodeOutcome outcome = DecodeOutcome::Failed;
    int sampleRateHz = 0;      // of the decoded audio; 0 when none was decoded
    int channels = 0;
    std::uint64_t blocks = 0;  // blocks handed to the sink
    int stretches = 1;         // stretches decoded apart; 1 for a run from end to end
    std::string reason;        // the decoder's own words when Refused or Failed
};

// Receives the level of each block in order: the RMS of all samples of all
// channels in the block, 20 log10 of it against full scale (a full-scale square
// wave is 0 dBFS, a full-scale sine -3.01), never below kLevelFloorDb. The last
// block of the audio may be shorter than 10 ms.
using LevelSink = std::function<void(double levelDb)>;
// Asked after each piece of input with the bytes of the range decoded so far;
// answers false to stop the decoding.
using DecodeProgress = std::function<bool(std::uint64_t doneBytes, std::uint64_t totalBytes)>;

// Decodes [beginBytes, endBytes) of `source`, the audio frames of a stream as
// the split cuts it. Every frame from `beginBytes` on counts as audio (an
// Info frame there too, as the split's times count it) and no encoder delay is
// removed, so block k is the audio the split places at position k. Called on
// the caller's thread; the file's position is left moved.
EnvelopeReport DecodeLevelEnvelope(app::File& source, std::uint64_t beginBytes,
                                   std::uint64_t endBytes, const LevelSink& sink,
                                   const DecodeProgress& progress);

struct StretchOptions {
    unsigned threads = 0;            // 0: one per core, at most kMaxDecodeThreads; 1: end to end
    std::uint64_t stretchBytes = 0;  // 0: an eighth of a thread's share, within the bounds below
};
inline constexpr unsigned kMaxDecodeThreads = 16;
inline constexpr std::uint64_t kMinStretchBytes = std::uint64_t{256} << 10;
inline constexpr std::uint64_t kMaxStretchBytes = std::uint64_t{4} << 20;

// The same envelope as DecodeLevelEnvelope's, block for block and bit for bit,
// decoded on several threads: the range is walked once without decoding, cut
// at frame boundaries into stretches of about `stretchBytes`, each decoded by a decoder of its own that
// starts a few dozen frames early (for the bit reservoir and the overlap of the
// filter banks) and whose first frames are thrown away; the blocks are put
// together in stream order, a block across a border from the two sides' sums.
// A stretch's first frames are checked against its neighbour's decoder run on
// past its own end, and decoded again from further back when they differ.
// A stream whose frames the stretches do not find as an end-to-end run finds
// them (a change of sample rate or channels, a stretch that loses the sync or
// fails) is decoded from end to end instead, without repeating a block to the
// sink. The sink and the progress callback are called on the caller's thread;
// each thread opens `path` itself.
EnvelopeReport DecodeLevelEnvelopeInStretches(const std::filesystem::path& path,
                                              std::uint64_t beginBytes, std::uint64_t endBytes,
                                              const LevelSink& sink, const DecodeProgress& progress,
                                              const StretchOptions& options = {});

}  // namespace coupilo::cuts
