#pragma once
// Everything a split run works on, taken once when the run is asked for (from
// the split page's fields, the command line's arguments, or a test) and never
// read again from where it came from.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/output_file.h"
#include "mp3/stream_analysis.h"
#include "cuts/cut_point.h"
#include "split/path_template.h"

namespace coupilo::split {

// Choices beyond the split page's own fields; their defaults are the page's.
struct SplitOptions {
    int trackDigits = 0;  // %track% padded to this many digits; 0: two, three from 100
    // With trackDigits 0, %track% as wide as the number of tracks written (at
    // least two digits) instead, so that the names sort in play order.
    bool trackDigitsFromCount = false;
    FileField fileField = FileField::UpToFirstDot;  // where %file% ends
    // Whether a track may replace a file already at its name (the page's way,
    // at the end of each whole track); KeepExisting refuses the run before any
    // track is written, naming the first such file.
    app::OutputReplace existing = app::OutputReplace::Replace;
    // Each track begins with an Info frame of its own, and one after the first
    // with the frames its bit reservoir and the decoder's overlap need, so that
    // the tracks decode, one after the other, to the source's samples.
    bool gapless = false;
    // Each track gets its own ID3v2.4 tag at its start and ID3v1.1 tag at its end
    // instead of the copy of the source's trailer.
    bool tagTracks = false;
    std::string albumTitle;   // UTF-8, e.g. a CUE sheet's TITLE; else the source's album
    std::string albumArtist;  // UTF-8, e.g. a CUE sheet's PERFORMER
    // Listed mode: a track that ends at or before keepFromPosition, or begins at
    // or after keepUntilPosition (positions of the duration list, hundredths), is
    // left out: not named, numbered, tagged or written. Set to the ends of the
    // silences that open and close a recording, it drops them. The defaults keep
    // every track; equal segments keep every track whatever they hold.
    std::int32_t keepFromPosition = 0;
    std::optional<std::int32_t> keepUntilPosition;
    // A source whose bit rate changes (a Xing or VBRI header, or frames of
    // different rates anywhere) is cut on its frames, each track beginning with
    // a Xing header of its own; else it is refused as the split page refuses it.
    bool acceptVariableBitRate = false;
};

struct SplitRequest {
    std::filesystem::path source;
    std::optional<mp3::StreamFacts> stream;  // empty when no source was analysed
    std::string nameTemplate;                // UTF-8
    std::filesystem::path folder;            // ends with its separator; empty: the source's folder
    bool equalSegments = false;
    std::vector<cuts::CutPoint> lines;             // the duration list, zero entry first
    SplitOptions options;
};

}  // namespace coupilo::split
