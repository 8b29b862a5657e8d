#pragma once
// Cut points found where the source is silent: the level envelope of the whole
// source (one level per hundredth of a second) is searched for stretches below a
// threshold, and each long enough stretch gives one cut point.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mp3/stream_analysis.h"

namespace coupilo::cuts {

// Where in a silence its cut point goes.
enum class CutPlace { Middle, Start, End };

struct SilenceParameters {
    double thresholdDb = -48.0;     // a block quieter than this is silent
    double minLengthSeconds = 0.5;  // shorter silent stretches give no cut
    std::optional<int> maxCuts;     // at most this many cuts, the longest silences; empty: all
    CutPlace place = CutPlace::Middle;
    // Also cut at the end of a silence that opens the source and at the start of
    // one that closes it, so that the first and the last track are that silence
    // alone (and can be left out); without it those silences give no cut.
    bool trim = false;
    // Search a variable-rate Layer III source too (its time is that of its
    // frames); without it such a source is refused as the split refuses it.
    bool acceptVariableBitRate = false;
};

// One silent stretch, in hundredths of a second from the start of the source
// (the positions of the duration list): [startPosition, endPosition).
struct Silence {
    std::int32_t startPosition = 0;
    std::int32_t endPosition = 0;
    double levelDb = 0.0;  // its RMS level, rounded to the hundredth of a dB
    friend bool operator==(const Silence&, const Silence&) = default;
};

struct SilenceCut {
    std::int32_t position = 0;  // the cut point
    Silence silence;            // the silence it was placed in
    friend bool operator==(const SilenceCut&, const SilenceCut&) = default;
};

struct SilenceResult {
    std::vector<SilenceCut> cuts;      // in time order, no two at one position
    std::vector<Silence> silences;     // every silence long enough, in time order
    // With trim, the cuts that end the leading silence and begin the trailing one;
    // the tracks before the first and after the second are silence only.
    std::optional<std::int32_t> audioStartPosition;
    std::optional<std::int32_t> audioEndPosition;
    std::int32_t lengthPositions = 0;  // the blocks seen: the audio's length
};

// Fed the level of each block in order; keeps only the silences, never the
// envelope, so its memory does not grow with the length of the source.
class SilenceDetector {
public:
    explicit SilenceDetector(const SilenceParameters& parameters);
    void AddBlock(double levelDb);
    SilenceResult Finish();

private:
    void EndRun();

    SilenceParameters m_parameters;
    std::int32_t m_blocks = 0;
    std::optional<std::int32_t> m_runStart;
    double m_runPower = 0.0;  // sum of the run's mean squares
    std::vector<Silence> m_silences;
};

// The cut the parameters place in `silence`.
std::int32_t CutPosition(const Silence& silence, CutPlace place);

// Moves `position` into the silence within `windowHundredths` of it (one that
// overlaps [position - window, position + window]) whose cut lies nearest to
// it; empty when there is none. The zero position never moves.
std::optional<std::int32_t> AdjustToSilence(std::int32_t position, std::int32_t windowHundredths,
                                            const std::vector<Silence>& silences, CutPlace place);

// The whole search on a source file: its analysis as the split's, then the
// decoding of its audio frames.
enum class SilenceSearchStatus {
    Found,          // the search ran to the end; `result` holds what it found
    Stopped,        // stopped through the progress callback
    CannotOpen,     // the file cannot be opened
    NotSplittable,  // the analysis refuses it (no frame, not Layer III, VBR unless accepted)
    DecoderRefused, // no audio the decoder could decode
    ReadFailed,     // a read or the decoder failed part way
};

struct SilenceSearch {
    SilenceSearchStatus status = SilenceSearchStatus::CannotOpen;
    SilenceResult result;
    mp3::AnalysisOutcome analysis = mp3::AnalysisOutcome::NoFrameFound;  // when NotSplittable
    std::string reason;  // the decoder's own words, when it has any
};

// Asked now and then with the bytes decoded and the total; false stops.
// `decodeThreads` as DecodeLevelEnvelopeInStretches takes it: 0, one per core;
// 1, one decoder from end to end. The result is the same either way.
using SearchProgress = std::function<bool(std::uint64_t doneBytes, std::uint64_t totalBytes)>;
SilenceSearch FindSilences(const std::filesystem::path& source, const SilenceParameters& parameters,
                           const SearchProgress& progress, unsigned decodeThreads = 0);

// The message of a search that did not end with Found, or of one that found no
// cut, with the decoder's words in it where it has them; empty text for a
// search with cuts.
mp3::UserMessage SilenceSearchMessage(const SilenceSearch& search);
// The question before the duration list is replaced by `count` cut points.
std::string ReplaceListQuestion(int count);

// The status while the search runs, no wider than a split's.
inline constexpr char kSilenceSearchStatus[] = " Etat : Détection...";

}  // namespace coupilo::cuts
