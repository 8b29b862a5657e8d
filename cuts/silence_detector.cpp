/*
 * Turns block levels into silences, cut points and the messages shown for them. FindSilences
 * analyses the source, has its audio range decoded and passes each level to one SilenceDetector,
 * whose Finish closes the last run and derives the cuts. Levels must arrive in stream order,
 * because the detector's block counter is its only clock and gives every position. Finish and
 * AdjustToSilence both place cuts through CutPosition, so the same silence and place give the same
 * point in either.
 */
#include "cuts/silence_detector.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/file.h"
#include "cuts/cut_messages.h"
#include "cuts/level_envelope.h"
#include "mp3/audio_extent.h"
#include "mp3/stream_analysis.h"

namespace coupilo::cuts {

namespace {

// The row's text with `reason` in brackets in place of its "%s" (or nothing).
mp3::UserMessage WithReason(CutMessageId id, const std::string& reason) {
    const CutMessage row = CutMessageFor(id);
    std::string text = row.text;
    if (const std::size_t at = text.find("%s"); at != std::string::npos) {
        text.replace(at, 2, reason.empty() ? std::string() : " (" + reason + ")");
    }
    return {text, row.icon};
}

mp3::UserMessage Plain(CutMessageId id) {
    const CutMessage row = CutMessageFor(id);
    return {row.text, row.icon};
}

// Halves round away from zero: -52.3456 becomes -5234.56, then -5235, and gives -52.35.
double RoundToHundredth(double value) {
    return std::round(value * 100.0) / 100.0;
}

}  // namespace

SilenceDetector::SilenceDetector(const SilenceParameters& parameters) : m_parameters(parameters) {}

// A level equal to the threshold is not silent and closes an open run.
void SilenceDetector::AddBlock(double levelDb) {
    if (levelDb < m_parameters.thresholdDb) {
        if (!m_runStart) {
            m_runStart = m_blocks;
            m_runPower = 0.0;
        }
        // Decibels cannot be averaged directly, so the run sums mean squares: a block at -50 dB
        // adds 0.00001.
        m_runPower += std::pow(10.0, levelDb / 10.0);
    } else if (m_runStart) {
        EndRun();
    }
    // Counted last, so that above this line m_blocks is the index of the current block: the start
    // of a new run, or the exclusive end of the one EndRun closes.
    ++m_blocks;
}

// Needs an open run, which both callers check. The run is reset before the length test, so one
// that is too short is forgotten as well.
void SilenceDetector::EndRun() {
    const std::int32_t start = *m_runStart;
    m_runStart.reset();
    const std::int32_t length = m_blocks - start;
    // In whole blocks, so that 0.5 s asks for 50 blocks and not 49.99...
    const auto minBlocks = static_cast<std::int32_t>(
        std::ceil(m_parameters.minLengthSeconds * kLevelBlocksPerSecond - 1e-9));
    // The tiny amount taken off before rounding up absorbs floating-point excess: 0.07 s times 100
    // comes out just above 7 and still asks for 7 blocks, while 0.255 s asks for 26.
    if (length < std::max(minBlocks, 1)) {
        return;
    }
    // Blocks at -50 and -60 dB average to 0.0000055, which is -52.6 dB and not -55.
    const double meanSquare = m_runPower / length;
    const double levelDb = std::max(10.0 * std::log10(meanSquare), kLevelFloorDb);
    m_silences.push_back(Silence{start, m_blocks, RoundToHundredth(levelDb)});
}

SilenceResult SilenceDetector::Finish() {
    // A source that ends in silence has no louder block to close its last run.
    if (m_runStart) {
        EndRun();
    }
    SilenceResult result;
    result.lengthPositions = m_blocks;
    result.silences = m_silences;

    // A silence that opens or closes the source lies outside every track boundary.
    std::vector<Silence> inner;
    for (const Silence& silence : m_silences) {
        const bool leading = silence.startPosition == 0;
        const bool trailing = silence.endPosition == m_blocks;
        if (leading && trailing) {
            continue;  // nothing but silence: no track to cut out
        }
        // Without trim, a silence at either edge gives no cut but stays in result.silences.
        if (leading) {
            if (m_parameters.trim) {
                result.audioStartPosition = silence.endPosition;
            }
        } else if (trailing) {
            if (m_parameters.trim) {
                result.audioEndPosition = silence.startPosition;
            }
        } else {
            inner.push_back(silence);
        }
    }
    // The limit counts inner silences only; the trim cuts are added after it. A negative limit is
    // raised to 0 before the cast, which would otherwise make it a huge unsigned number.
    if (m_parameters.maxCuts && inner.size() > static_cast<std::size_t>(std::max(*m_parameters.maxCuts, 0))) {
        // The longest silences are the likeliest track gaps; of two as long, the earlier.
        std::stable_sort(inner.begin(), inner.end(), [](const Silence& a, const Silence& b) {
            // With lengths 80, 120 and 80 and a limit of 2, the order becomes 120, first 80, last
            // 80, and the last one is dropped.
            return a.endPosition - a.startPosition > b.endPosition - b.startPosition;
        });
        inner.resize(static_cast<std::size_t>(std::max(*m_parameters.maxCuts, 0)));
        // Back to time order, which the list of cuts must keep.
        std::sort(inner.begin(), inner.end(), [](const Silence& a, const Silence& b) {
            return a.startPosition < b.startPosition;
        });
    }

    // Only the first silence can start at 0 and only the last can end at the block count, so front
    // and back are the ones trimmed.
    if (result.audioStartPosition) {
        result.cuts.push_back(SilenceCut{*result.audioStartPosition, m_silences.front()});
    }
    for (const Silence& silence : inner) {
        result.cuts.push_back(SilenceCut{CutPosition(silence, m_parameters.place), silence});
    }
    if (result.audioEndPosition) {
        result.cuts.push_back(SilenceCut{*result.audioEndPosition, m_silences.back()});
    }
    return result;
}

std::int32_t CutPosition(const Silence& silence, CutPlace place) {
    switch (place) {
    case CutPlace::Start:
        return silence.startPosition;
    case CutPlace::End:
        return silence.endPosition;
    case CutPlace::Middle:
        break;
    }
    // The half is rounded down: a silence from 100 to 151 is cut at 125.
    return silence.startPosition + (silence.endPosition - silence.startPosition) / 2;
}

std::optional<std::int32_t> AdjustToSilence(std::int32_t position, std::int32_t windowHundredths,
                                            const std::vector<Silence>& silences, CutPlace place) {
    if (position == 0) {
        return std::nullopt;
    }
    std::optional<std::int32_t> best;
    for (const Silence& silence : silences) {
        // Touching the window is enough: for position 1000 and window 50, a silence ending at 950
        // still counts. The cut itself may lie outside the window, as only the silence has to
        // reach it.
        if (silence.endPosition < position - windowHundredths ||
            silence.startPosition > position + windowHundredths) {
            continue;
        }
        const std::int32_t cut = CutPosition(silence, place);
        // The strict comparison keeps the silence listed first when two cuts are equally near.
        if (!best || std::abs(cut - position) < std::abs(*best - position)) {
            best = cut;
        }
    }
    return best;
}

SilenceSearch FindSilences(const std::filesystem::path& source, const SilenceParameters& parameters,
                           const SearchProgress& progress, unsigned decodeThreads) {
    SilenceSearch search;
    std::optional<app::File> file = app::File::OpenForReading(source);
    if (!file) {
        // The status still has its default, CannotOpen.
        return search;
    }
    const mp3::FrameSearch frames = mp3::ScanForFirstFrame(*file, parameters.acceptVariableBitRate);
    if (frames.outcome != mp3::AnalysisOutcome::Found) {
        search.status = SilenceSearchStatus::NotSplittable;
        search.analysis = frames.outcome;
        return search;
    }
    // The split's times count from the first audio frame, after an Info frame;
    // the tags at the end (APE, Lyrics3, ID3v2 footer, ID3v1) are no audio.
    const std::optional<mp3::AudioExtent> extent = mp3::FindAudioExtent(*file, frames.facts.firstFrameOffset);
    if (!extent) {
        search.status = SilenceSearchStatus::ReadFailed;
        return search;
    }
    SilenceDetector detector(parameters);
    // The levels come back on this thread, so the detector needs no lock.
    const EnvelopeReport decoded = DecodeLevelEnvelopeInStretches(
        source, extent->startBytes, extent->searchEndBytes,
        [&detector](double levelDb) { detector.AddBlock(levelDb); }, progress, {.threads = decodeThreads});
    search.reason = decoded.reason;
    // Finish is called for a completed decoding only; after any other outcome the result stays
    // empty instead of describing part of the source.
    switch (decoded.outcome) {
    case DecodeOutcome::Completed:
        search.status = SilenceSearchStatus::Found;
        search.result = detector.Finish();
        break;
    case DecodeOutcome::Stopped:
        search.status = SilenceSearchStatus::Stopped;
        break;
    case DecodeOutcome::Refused:
        search.status = SilenceSearchStatus::DecoderRefused;
        break;
    case DecodeOutcome::Failed:
        search.status = SilenceSearchStatus::ReadFailed;
        break;
    }
    file->Close();  // only read from
    return search;
}

// An empty text means there is nothing to show, and SilenceWorker tests for it.
mp3::UserMessage SilenceSearchMessage(const SilenceSearch& search) {
    switch (search.status) {
    case SilenceSearchStatus::Found:
        return search.result.cuts.empty() ? Plain(CutMessageId::SilenceNoneFound) : mp3::UserMessage{};
    case SilenceSearchStatus::Stopped:
        return Plain(CutMessageId::SilenceStopped);
    case SilenceSearchStatus::CannotOpen:
        return Plain(CutMessageId::SilenceCannotRead);
    case SilenceSearchStatus::NotSplittable:
        return mp3::AnalysisMessage(search.analysis);
    case SilenceSearchStatus::DecoderRefused:
        return WithReason(CutMessageId::SilenceNoAudio, search.reason);
    case SilenceSearchStatus::ReadFailed:
        return WithReason(CutMessageId::SilenceReadFailed, search.reason);
    }
    return {};
}

std::string ReplaceListQuestion(int count) {
    // The count takes the place of the row's "%d", which the text must contain.
    std::string text = CutMessageFor(CutMessageId::SilenceReplaceList).text;
    text.replace(text.find("%d"), 2, std::to_string(count));
    return text;
}

}  // namespace coupilo::cuts
