#pragma once
// Whether a chosen file can be split, and the stream facts the split cuts on:
// bit rate, bit-rate index and the offset of the first frame header, with the
// format every header of the stream shares.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "app/file.h"
#include "app/property_list.h"
#include "app/run_protocol.h"
#include "mp3/frame_header.h"
#include "mp3/stream_facts.h"

namespace coupilo::mp3 {

// The scan reads 1004-byte windows that start 1000 bytes apart, so each reads the
// last 4 bytes of the one before again and no 4-byte group is missed at a seam.
inline constexpr std::size_t kScanWindowBytes = 1004;
inline constexpr std::size_t kScanStepBytes = 1000;

enum class AnalysisOutcome { Found, XingFound, NotLayerIII, NoFrameFound };

struct FrameSearch {
    AnalysisOutcome outcome = AnalysisOutcome::NoFrameFound;
    StreamFacts facts;  // valid when Found
};

// The scan alone, touching no list: windows from just after the leading ID3v2
// tags, the search for "Xing" and "VBRI" over each window read before its header
// search, the first header deciding. When that header is an Info frame, the
// facts are those of the audio frame after it (FindAudioStart, before the ID3v1
// trailer). On Found the file is positioned at the first header.
// With `acceptVariableBitRate` the markers refuse nothing: the split's intake
// then tells the stream's kind from its frames.
FrameSearch ScanForFirstFrame(app::File& file, bool acceptVariableBitRate = false);


// The scan, then on Found the three properties stored in the list in the order
// KEY_BIT_RATE_INDEX, KEY_BIT_RATE, KEY_FIRST_FRAME, each old value replaced.
// A refusal leaves the list unchanged. Shows nothing: the caller shows
// AnalysisMessage for a refusal.
AnalysisOutcome FindFirstFrame(app::File& file, app::PropertyList* list);

// The message of a refusal, and its icon; empty text for Found.
struct UserMessage {
    std::string text;
    app::MessageIcon icon = app::MessageIcon::None;
};
UserMessage AnalysisMessage(AnalysisOutcome outcome);

// The page-independent half of choosing a source: open, analyse, store. The page
// then writes `path` into its source field and `bitRateLabel` into 1010 when
// accepted, or shows `message` (no owner) when refused. A file that cannot be
// opened gives accepted false and an empty message: nothing is shown.
struct SourceReport {
    bool accepted = false;
    AnalysisOutcome outcome = AnalysisOutcome::NoFrameFound;  // when opened
    StreamFacts facts;          // when accepted
    std::string bitRateLabel;   // "Bit Rate: %d kbps" when accepted
    UserMessage message;        // what to show when refused; empty text: nothing
};
SourceReport CheckSource(const std::filesystem::path& path, app::PropertyList* list,
                         bool acceptVariableBitRate = false);

// The average bit rate of a variable-rate Layer III source, over its audio
// frames: their bytes x 8 over their duration, rounded to the kbps. Walks every
// frame (headers only). Empty when the frames keep one bit rate, or when the
// file cannot be read or holds no audio frame.
std::optional<int> AverageBitRateKbps(const std::filesystem::path& path);
// "Bit Rate: VBR (moyenne N kbps)", the label of such a source.
std::string VariableBitRateLabel(int averageKbps);

}  // namespace coupilo::mp3
