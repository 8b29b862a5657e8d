/*
 * Finds the silences of an mp3 and turns them into cut points. FindSilences opens the source,
 * locates its first frame and the end of its audio, then hands the decoded levels block by block
 * to a SilenceDetector, which gathers quiet blocks into runs. Finish closes a run still open and
 * derives the cuts, so it comes after the last AddBlock. Positions are counts of blocks from the
 * first one decoded. CutPosition picks the point within a silence both for these cuts and for
 * AdjustToSilence, and the message functions put the outcome into words.
 */
#include "split/silence_detector.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/file.h"
#include "mp3/id3_tag.h"
#include "mp3/level_envelope.h"
#include "mp3/stream_analysis.h"

namespace coupilo::split {

namespace {

struct MessageRow {
    SilenceMessageId id;
    const char* text;
};

// "%s" stands right after the full stop, with no blank, because SilenceMessage brings the blank
// along with the reason and removes the mark when there is none.
constexpr MessageRow kMessages[] = {
    {SilenceMessageId::CannotRead, "Le fichier source ne peut pas être lu ."},
    {SilenceMessageId::DecoderRefused,
     "Le décodeur ne trouve aucun son dans ce fichier : il n'y a pas de silence à chercher .%s"},
    {SilenceMessageId::ReadFailed, "La recherche des silences a échoué pendant la lecture du fichier .%s"},
    {SilenceMessageId::Stopped, "La recherche des silences a été annulée."},
    {SilenceMessageId::NoneFound,
     "Aucun silence assez long n'a été trouvé : la liste des durées reste telle quelle ."},
    {SilenceMessageId::ReplaceList,
     "%d silences trouvés. Remplacer la liste des durées par ces points de coupe ?"},
};

double RoundToHundredth(double value) {
    return std::round(value * 100.0) / 100.0;
}

}  // namespace

SilenceDetector::SilenceDetector(const SilenceParameters& parameters) : m_parameters(parameters) {}

// A level equal to the threshold counts as sound. m_blocks is the index of the current block until
// the increment at the end, so EndRun must be called before it.
void SilenceDetector::AddBlock(double levelDb) {
    if (levelDb < m_parameters.thresholdDb) {
        if (!m_runStart) {
            m_runStart = m_blocks;
            m_runPower = 0.0;
        }
        // Summed as power, not as decibels, so that EndRun can take a true mean: blocks of -60 and
        // -80 dB give about -62.97 dB, not -70.
        m_runPower += std::pow(10.0, levelDb / 10.0);
    } else if (m_runStart) {
        EndRun();
    }
    ++m_blocks;
}

void SilenceDetector::EndRun() {
    const std::int32_t start = *m_runStart;
    m_runStart.reset();
    // m_blocks is one past the last quiet block, whether AddBlock or Finish ends the run: quiet
    // blocks 10 to 14 give 15 - 10 = 5. The end stored below is exclusive in the same way.
    const std::int32_t length = m_blocks - start;
    // In whole blocks, so that 0.5 s asks for 50 blocks and not 49.99...
    const auto minBlocks = static_cast<std::int32_t>(
        std::ceil(m_parameters.minLengthSeconds * mp3::kLevelBlocksPerSecond - 1e-9));
    if (length < std::max(minBlocks, 1)) {
        return;
    }
    const double meanSquare = m_runPower / length;
    // A mean of zero would give minus infinity here; the floor takes its place.
    const double levelDb = std::max(10.0 * std::log10(meanSquare), mp3::kLevelFloorDb);
    m_silences.push_back(Silence{start, m_blocks, RoundToHundredth(levelDb)});
}

SilenceResult SilenceDetector::Finish() {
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
        // Holds only for a run that lasted to the last block, since m_blocks is now the total.
        const bool trailing = silence.endPosition == m_blocks;
        if (leading && trailing) {
            continue;  // nothing but silence: no track to cut out
        }
        // Without trim a silence at either end gives no cut, but it stays listed in
        // result.silences.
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
    // No maxCuts means no limit, and a negative one counts as zero. With lengths 80, 120, 80 and a
    // limit of 2, the 120 and the first 80 are kept. Cuts made by trim are not counted.
    if (m_parameters.maxCuts && inner.size() > static_cast<std::size_t>(std::max(*m_parameters.maxCuts, 0))) {
        // The longest silences are the likeliest track gaps; of two as long, the earlier.
        std::stable_sort(inner.begin(), inner.end(), [](const Silence& a, const Silence& b) {
            return a.endPosition - a.startPosition > b.endPosition - b.startPosition;
        });
        inner.resize(static_cast<std::size_t>(std::max(*m_parameters.maxCuts, 0)));
        // Puts the survivors back in time order, so that the cuts come out ascending.
        std::sort(inner.begin(), inner.end(), [](const Silence& a, const Silence& b) {
            return a.startPosition < b.startPosition;
        });
    }

    // Silences are stored in time order, so the one that set the audio's start is the front and
    // the one that set its end is the back. Adding them around the inner cuts keeps result.cuts
    // ascending.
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
    // An odd length rounds down: 100 to 151 gives 125.
    return silence.startPosition + (silence.endPosition - silence.startPosition) / 2;
}

// Picks the silence whose cut lies nearest to `position`, among those that touch the window, its
// ends included. The window tests the silence, not the cut: at 1000 with a window of 50, a silence
// from 900 to 950 qualifies, and CutPlace::Start then moves the cut to 900. Position 0 is never
// moved, and of two cuts equally near the first listed wins.
std::optional<std::int32_t> AdjustToSilence(std::int32_t position, std::int32_t windowHundredths,
                                            const std::vector<Silence>& silences, CutPlace place) {
    if (position == 0) {
        return std::nullopt;
    }
    std::optional<std::int32_t> best;
    for (const Silence& silence : silences) {
        if (silence.endPosition < position - windowHundredths ||
            silence.startPosition > position + windowHundredths) {
            continue;
        }
        const std::int32_t cut = CutPosition(silence, place);
        if (!best || std::abs(cut - position) < std::abs(*best - position)) {
            best = cut;
        }
    }
    return best;
}

SilenceSearch FindSilences(const std::filesystem::path& source, const SilenceParameters& parameters,
                           const SearchProgress& progress) {
    SilenceSearch search;
    std::optional<app::File> file = app::File::OpenForReading(source);
    if (!file) {
        return search;
    }
    const mp3::FrameSearch frames = mp3::ScanForFirstFrame(*file);
    if (frames.outcome != mp3::AnalysisOutcome::Found) {
        search.status = SilenceSearchStatus::NotSplittable;
        search.reason = mp3::AnalysisMessage(frames.outcome).text;
        return search;
    }
    const std::optional<std::uint64_t> size = file->Size();
    const std::optional<std::uint64_t> audioEnd =
        size ? mp3::AudioEndOffset(*file, *size) : std::nullopt;
    // An unknown size or audio end leaves the initial status, just as a file that does not open
    // does.
    if (!audioEnd) {
        return search;
    }

    SilenceDetector detector(parameters);
    const mp3::EnvelopeReport decoded = mp3::DecodeLevelEnvelope(
        *file, frames.facts.firstFrameOffset, *audioEnd,
        [&detector](double levelDb) { detector.AddBlock(levelDb); }, progress);
    search.reason = decoded.reason;
    switch (decoded.outcome) {
    case mp3::DecodeOutcome::Completed:
        search.status = SilenceSearchStatus::Found;
        // Only a complete decoding is evaluated: after a stop or an error, the last block read
        // would pass for the end of the source and a run open there for a trailing silence.
        search.result = detector.Finish();
        break;
    case mp3::DecodeOutcome::Stopped:
        search.status = SilenceSearchStatus::Stopped;
        break;
    case mp3::DecodeOutcome::Refused:
        search.status = SilenceSearchStatus::DecoderRefused;
        break;
    case mp3::DecodeOutcome::Failed:
        search.status = SilenceSearchStatus::ReadFailed;
        break;
    }
    file->Close();  // only read from
    return search;
}

std::string SilenceMessage(SilenceMessageId id, const std::string& reason, int count) {
    // Rows are matched by id, so their order in the table is free; an id without a row gives an
    // empty text.
    for (const MessageRow& row : kMessages) {
        if (row.id != id) {
            continue;
        }
        std::string text = row.text;
        if (const std::size_t at = text.find("%s"); at != std::string::npos) {
            // The decoder's own words, after the text: " (reason)".
            text.replace(at, 2, reason.empty() ? std::string() : " (" + reason + ")");
        }
        if (const std::size_t at = text.find("%d"); at != std::string::npos) {
            text.replace(at, 2, std::to_string(count));
        }
        return text;
    }
    return {};
}

std::string SilenceSearchMessage(const SilenceSearch& search) {
    switch (search.status) {
    case SilenceSearchStatus::Found:
        // Empty when there are cuts, as the caller then has the result itself to use.
        return search.result.cuts.empty() ? SilenceMessage(SilenceMessageId::NoneFound) : std::string();
    case SilenceSearchStatus::Stopped:
        return SilenceMessage(SilenceMessageId::Stopped);
    case SilenceSearchStatus::CannotOpen:
        return SilenceMessage(SilenceMessageId::CannotRead);
    case SilenceSearchStatus::NotSplittable:
        // Already a whole message, taken from the stream analysis, so no table text is put around
        // it.
        return search.reason;
    case SilenceSearchStatus::DecoderRefused:
        return SilenceMessage(SilenceMessageId::DecoderRefused, search.reason);
    case SilenceSearchStatus::ReadFailed:
        return SilenceMessage(SilenceMessageId::ReadFailed, search.reason);
    }
    return {};
}

}  // namespace coupilo::split
