#include "mp3/stream_analysis.h"

#include <array>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <new>

#include "app/text_table.h"
#include "mp3/audio_extent.h"
#include "mp3/frame_chain.h"
#include "mp3/frame_header.h"
#include "mp3/frame_time_map.h"
#include "mp3/id3_tag.h"

namespace coupilo::mp3 {
namespace {

// The texts of the analysis's refusals, character for character, with their
// icons; an accepted file has none.
struct MessageRow {
    AnalysisOutcome id;
    app::MessageIcon icon;
    const char* text;
};
constexpr MessageRow kMessages[] = {
    {AnalysisOutcome::Found, app::MessageIcon::None, ""},
    {AnalysisOutcome::XingFound, app::MessageIcon::Warning,
     "Le fichier mp3 que vous voulez découper ne peut l'être parce qu'il est un fichier bitrate VBR "
     ".  Utilsez seulement des mp3 à bitrate fixe ."},
    {AnalysisOutcome::NotLayerIII, app::MessageIcon::Warning,
     "Le MP3 sélectionné pour découpage ne peut l'être parce qu'il n'est pas un au bon format   ."},
    {AnalysisOutcome::NoFrameFound, app::MessageIcon::Information,
     "Le fichier choisi n'a pas la bonne taille, et corrompu ou ne peut être ouvert illico ."},
};
static_assert(app::RowsFollowIds(kMessages, AnalysisOutcome::NoFrameFound));
constexpr char kBitRateLabelFormat[] = "Bit Rate: %d kbps";

constexpr int kLayerBitsIII = 1;

// The markers of a variable-bit-rate stream's first frame: lame's and Xing's
// "Xing", Fraunhofer's "VBRI". Exactly this case.
bool IsVbrMarkerAt(const std::uint8_t* at) {
    return std::memcmp(at, "Xing", 4) == 0 || std::memcmp(at, "VBRI", 4) == 0;
}

FrameSearch Refusal(AnalysisOutcome outcome) { return FrameSearch{outcome, {}}; }

// Replaces keys 2, 1 and 3 with the facts, in that order, so they end at the
// tail as 2, 1, 3. The three values are allocated before the list is touched,
// so a lack of memory there leaves the list as it was; if an entry itself cannot
// be had, none of the three is left, so the list never holds facts of two files.
bool StoreFacts(app::PropertyList* list, const StreamFacts& facts) {
    if (list == nullptr) {
        return false;
    }
    struct Slot {
        app::PropertyKey key;
        app::StreamValue value;
        app::StreamValue* held;
    };
    std::array<Slot, 3> slots = {{
        {app::KEY_BIT_RATE_INDEX, facts.bitRateIndex, nullptr},
        {app::KEY_BIT_RATE, facts.bitRateKbps, nullptr},
        {app::KEY_FIRST_FRAME, static_cast<app::StreamValue>(facts.firstFrameOffset), nullptr},
    }};
    for (Slot& slot : slots) {
        slot.held = new (std::nothrow) app::StreamValue{};
        if (slot.held == nullptr) {
            for (Slot& made : slots) {
                delete made.held;
            }
            return false;
        }
        *slot.held = slot.value;
    }
    for (std::size_t i = 0; i < slots.size(); ++i) {
        Slot& slot = slots[i];
        app::RemoveProperty(list, slot.key);  // its release action frees the old value
        if (app::AddProperty(list, slot.held, app::ReleaseStreamProperty, slot.key,
                             app::PropertyEntryName(slot.key)) != 1) {
            for (std::size_t j = i; j < slots.size(); ++j) {
                delete slots[j].held;
            }
            for (const Slot& stored : slots) {
                app::RemoveProperty(list, stored.key);
            }
            return false;
        }
    }
    return true;
}

}  // namespace

FrameSearch ScanForFirstFrame(app::File& file, bool acceptVariableBitRate) {
    // The leading ID3v2 tags are stepped over: their text frames and pictures
    // hold bytes that pass the header test (a UTF-16 byte-order mark FF FE
    // followed by 'T' 00 reads as a Layer I header).
    const std::optional<std::uint64_t> size = file.Size();
    if (!size) {
        return Refusal(AnalysisOutcome::NoFrameFound);
    }
    std::uint64_t windowStart = SkipId3v2Tags(file, *size);
    // The frames that confirm a header stop where the ID3v1 trailer begins;
    // read at the first header, so a file without one is read once.
    std::optional<std::uint64_t> audioEnd;

    std::array<std::uint8_t, kScanWindowBytes> window;
    for (;;) {
        if (!file.Seek(windowStart)) {
            return Refusal(AnalysisOutcome::NoFrameFound);
        }
        const std::optional<std::size_t> got = file.Read(window.data(), window.size());
        if (!got || *got == 0) {
            return Refusal(AnalysisOutcome::NoFrameFound);
        }
        const std::size_t n = *got;
        if (n < 4) {
            return Refusal(AnalysisOutcome::NoFrameFound);  // no 4-byte group to examine
        }
        // Positions 0 to 999 of a full window; a short window is the last, and
        // every 4-byte group of it is examined.
        const std::size_t last = n == kScanWindowBytes ? kScanStepBytes - 1 : n - 4;

        // The whole window is searched for the markers before any header, so a
        // marker after the first header in the same window still refuses.
        for (std::size_t p = 0; p <= last && !acceptVariableBitRate; ++p) {
            if (IsVbrMarkerAt(&window[p])) {
                return Refusal(AnalysisOutcome::XingFound);
            }
        }
        for (std::size_t p = 0; p <= last; ++p) {
            const FrameHeader w = ReadFrameHeader(&window[p]);
            if (!IsFrameHeader(w)) {
                continue;
            }
            // The first header that the frames after it confirm decides; one
            // on its own is junk that happens to look like a header.
            const std::uint64_t firstFrame = windowStart + p;
            if (!audioEnd) {
                audioEnd = AudioEndOffset(file, *size, nullptr);
                if (!audioEnd) {
                    return Refusal(AnalysisOutcome::NoFrameFound);
                }
            }
            switch (CheckFrameChain(file, w, firstFrame, *audioEnd)) {
            case ChainCheck::Chained:
                break;
            case ChainCheck::Broken:
                continue;
            case ChainCheck::ReadError:
                return Refusal(AnalysisOutcome::NoFrameFound);
            }
            if (LayerBitsOf(w) != kLayerBitsIII) {
                return Refusal(AnalysisOutcome::NotLayerIII);
            }
            // An Info frame may carry another bit rate than the audio (ffmpeg
            // writes it at the smallest rate that holds it): the facts are the
            // audio's, from the frame after it, in the extent the split cuts.
            const std::optional<AudioExtent> audio = FindAudioExtent(file, firstFrame);
            if (!audio || !file.Seek(firstFrame)) {
                return Refusal(AnalysisOutcome::NoFrameFound);
            }
            // An Info frame with nothing after it holds no audio at all.
            if (audio->startBytes >= audio->searchEndBytes) {
                return Refusal(AnalysisOutcome::NoFrameFound);
            }
            return FrameSearch{AnalysisOutcome::Found,
                               audio->facts ? *audio->facts : FactsOfHeader(w, firstFrame)};
        }
        if (n < kScanWindowBytes) {
            return Refusal(AnalysisOutcome::NoFrameFound);
        }
        windowStart += kScanStepBytes;
    }
}

AnalysisOutcome FindFirstFrame(app::File& file, app::PropertyList* list) {
    const FrameSearch search = ScanForFirstFrame(file);
    if (search.outcome != AnalysisOutcome::Found) {
        return search.outcome;
    }
    // Facts that cannot be stored cannot be split on: refused as a file that
    // cannot be read.
    return StoreFacts(list, search.facts) ? AnalysisOutcome::Found : AnalysisOutcome::NoFrameFound;
}

UserMessage AnalysisMessage(AnalysisOutcome outcome) {
    const MessageRow& row = app::RowOf(kMessages, outcome);
    return UserMessage{row.text, row.icon};
}

SourceReport CheckSource(const std::filesystem::path& path, app::PropertyList* list,
                         bool acceptVariableBitRate) {
    SourceReport report;
    std::optional<app::File> file = app::File::OpenForReading(path);
    if (!file) {
        return report;  // silent: nothing is shown and nothing changes
    }
    const FrameSearch search = ScanForFirstFrame(*file, acceptVariableBitRate);
    report.outcome = search.outcome;
    if (report.outcome == AnalysisOutcome::Found && !StoreFacts(list, search.facts)) {
        report.outcome = AnalysisOutcome::NoFrameFound;
    }
    // Only read from: a failed close loses nothing.
    file->Close();
    if (report.outcome != AnalysisOutcome::Found) {
        report.message = AnalysisMessage(report.outcome);
        return report;
    }
    report.accepted = true;
    report.facts = search.facts;
    char label[64];
    std::snprintf(label, sizeof label, kBitRateLabelFormat, report.facts.bitRateKbps);
    report.bitRateLabel = label;
    return report;
}

std::optional<int> AverageBitRateKbps(const std::filesystem::path& path) {
    std::optional<app::File> file = app::File::OpenForReading(path);
    if (!file) {
        return std::nullopt;
    }
    const FrameSearch search = ScanForFirstFrame(*file, /*acceptVariableBitRate=*/true);
    if (search.outcome != AnalysisOutcome::Found) {
        return std::nullopt;
    }
    const std::optional<AudioExtent> extent = FindAudioExtent(*file, search.facts.firstFrameOffset);
    if (!extent) {
        return std::nullopt;
    }
    const TimeMapBuild built = BuildTimeMap(*file, *extent, search.facts, /*acceptVariableBitRate=*/true);
    file->Close();  // only read from
    if (built.status != TimeMapStatus::Built || !built.variableBitRate) {
        return std::nullopt;
    }
    const auto* frames = dynamic_cast<const FrameTimeMap*>(built.map.get());
    if (frames == nullptr || frames->DurationTicks() == 0 || frames->FramesEndBytes() <= extent->startBytes) {
        return std::nullopt;
    }
    const double bits = static_cast<double>(frames->FramesEndBytes() - extent->startBytes) * 8.0;
    const double seconds = static_cast<double>(frames->DurationTicks()) / static_cast<double>(kTicksPerSecond);
    return static_cast<int>(std::lround(bits / seconds / 1000.0));
}

std::string VariableBitRateLabel(int averageKbps) {
    char label[64];
    std::snprintf(label, sizeof label, "Bit Rate: VBR (moyenne %d kbps)", averageKbps);
    return label;
}

}  // namespace coupilo::mp3
