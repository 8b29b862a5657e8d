// The silence search on arbitrary bytes: the analysis, the decoder reading the
// source through the engine's File, the level blocks and the detector. The
// first four bytes pick the parameters; the rest is the file. Whatever the
// decoder makes of the bytes, the result must hold the detector's invariants.
#include <algorithm>
#include <cstdint>
#include <optional>

#include "fuzz_file.h"
#include "cuts/level_envelope.h"
#include "cuts/silence_detector.h"

namespace {

using coupilo::fuzz::Check;
namespace cuts = coupilo::cuts;

// Walks each list once, carrying the last end or cut forward, so order and spacing are checked
// between neighbours.
void CheckResult(const cuts::SilenceResult& result, const cuts::SilenceParameters& parameters) {
    // The cast truncates after the small subtraction, so 0.50 s gives 49, not 50: the bound is one
    // position looser than the request. A zero length gives 0, which the max below raises to 1.
    const auto minBlocks = static_cast<std::int32_t>(parameters.minLengthSeconds * 100.0 - 1e-6);
    // Starting at -1 lets the first silence begin at position 0; after that, a silence starting
    // exactly at the previous end fails.
    std::int32_t previousEnd = -1;
    for (const cuts::Silence& silence : result.silences) {
        Check(silence.startPosition > previousEnd, "silences in order, apart");
        Check(silence.endPosition <= result.lengthPositions, "silence inside the audio");
        Check(silence.endPosition - silence.startPosition >= std::max(minBlocks, 1), "silence long enough");
        Check(silence.levelDb < parameters.thresholdDb && silence.levelDb >= coupilo::cuts::kLevelFloorDb,
              "silence below the threshold");
        previousEnd = silence.endPosition;
    }
    std::optional<std::int32_t> previousCut;
    for (const cuts::SilenceCut& cut : result.cuts) {
        Check(!previousCut || cut.position > *previousCut, "cuts in order, no two alike");
        Check(cut.position > 0 && cut.position < result.lengthPositions, "cut inside the audio");
        Check(cut.position >= cut.silence.startPosition && cut.position <= cut.silence.endPosition,
              "cut inside its silence");
        Check(std::find(result.silences.begin(), result.silences.end(), cut.silence) != result.silences.end(),
              "cut's silence among the silences");
        previousCut = cut.position;
    }
    // Trim cuts come on top of the limit: maxCuts 3 with both audio ends set allows 5 cuts.
    const std::size_t trimCuts = (result.audioStartPosition ? 1 : 0) + (result.audioEndPosition ? 1 : 0);
    if (parameters.maxCuts) {
        Check(result.cuts.size() <= static_cast<std::size_t>(*parameters.maxCuts) + trimCuts, "at most N cuts");
    }
    Check(parameters.trim || trimCuts == 0, "trim cuts only when asked");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Exactly four bytes still run, with an empty file.
    if (size < 4) {
        return 0;
    }
    static coupilo::fuzz::MemoryFile file("silence");
    cuts::SilenceParameters parameters;
    parameters.thresholdDb = -static_cast<double>(data[0] % 100);
    parameters.minLengthSeconds = data[1] / 100.0;
    // Place and trim share this byte: 0x80 is 128, giving place 2 with trim on, while 2 gives the
    // same place with trim off.
    parameters.place = static_cast<cuts::CutPlace>(data[2] % 3);
    parameters.trim = (data[2] & 0x80) != 0;
    // Zero keeps the default maxCuts, while a nonzero multiple of 16 sets a limit of 0, leaving
    // room for trim cuts only.
    if (data[3] != 0) {
        parameters.maxCuts = data[3] % 16;
    }
    file.Fill(data + 4, size - 4);
    int progressCalls = 0;
    const cuts::SilenceSearch search =
        cuts::FindSilences(file.Path(), parameters, [&](std::uint64_t done, std::uint64_t total) {
            Check(done <= total, "progress within the whole");
            // The callback returns true 999 times, then false from the 1000th call on.
            return ++progressCalls < 1000;
        });
    if (search.status == cuts::SilenceSearchStatus::Found) {
        CheckResult(search.result, parameters);
    } else {
        // Any other status must come with both lists empty, so no partial result gets out.
        Check(search.result.cuts.empty() && search.result.silences.empty(), "nothing found but by Found");
    }
    return 0;
}
