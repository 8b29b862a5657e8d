#pragma once
// Where a file's audio lies: after its leading tags and an encoder's Info
// frame, up to the tags at its end. The split, the silence search and the
// stream report measure it here; the join copies by rules of its own, built on
// the same searches.
#include <cstdint>
#include <optional>

#include "app/file.h"
#include "mp3/frame_header.h"
#include "mp3/id3_tag.h"
#include "mp3/stream_facts.h"

namespace coupilo::mp3 {

// The audio of one stream, in file offsets. Without an Info frame
// firstFrameBytes == startBytes; without tags at the end searchEndBytes ==
// endBytes, and without an ID3v1 trailer endBytes is the file's size.
struct AudioExtent {
    std::uint64_t firstFrameBytes = 0;  // the first frame header, an Info frame included
    std::uint64_t startBytes = 0;       // the first audio frame: after an Info frame
    // Where the tags after the audio begin (APEv2, Lyrics3, an ID3v2 tag with
    // footer; TrailingTagsStart): no cut is looked for at or beyond it.
    std::uint64_t searchEndBytes = 0;
    std::uint64_t endBytes = 0;  // exclusive: before the ID3v1 trailer; the last track's end
    Id3v1Tag trailer;            // the ID3v1 trailer, or a zero first byte without one
    // The first audio frame's header as FindAudioStart reads it (the Info frame's
    // own when nothing follows it); 0, or bytes that are no header, when the
    // first frame stands too close to the audio end.
    FrameHeader audioHeader = 0;
    std::optional<StreamFacts> facts;  // of audioHeader, when it passes IsFrameHeader
};

// The extent of the audio whose first frame header stands at `firstFrameBytes`
// (as ScanForFirstFrame finds it): the ID3v1 trailer (AudioEndOffset), the
// audio start (FindAudioStart, before the trailer), then the tags after the
// audio (TrailingTagsStart from the audio start). A first frame at or beyond
// the trailer is not refused here: it gives startBytes == firstFrameBytes and
// searchEndBytes == endBytes. Empty when a size, seek or read fails; the
// position is left moved.
std::optional<AudioExtent> FindAudioExtent(app::File& file, std::uint64_t firstFrameBytes);

// The same, for a caller that has read the trailer already: `audioEndBytes`
// and `trailer` as AudioEndOffset gave them.
std::optional<AudioExtent> FindAudioExtent(app::File& file, std::uint64_t firstFrameBytes,
                                           std::uint64_t audioEndBytes, const Id3v1Tag& trailer);

// The bytes [startBytes, endBytes) of a file.
struct ByteRange {
    std::uint64_t startBytes = 0;
    std::uint64_t endBytes = 0;

    friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// What a join copies of an input: from its first frame header as the analysis
// finds it (after its leading ID3v2 tags, the first that frames after it
// confirm; no marker refuses anything here), an
// Info frame there left out (FindAudioStart), up to the first of the tags at its
// end (TrailingTagsStart). An input without a header before those tags is kept
// from after its leading ID3v2 tags; one of 128 bytes or fewer has no tags at
// its end. An MP3 in a RIFF WAVE file is looked for in its "data" chunk only,
// so the chunks and the pad byte after it stay out too. Empty on a read error.
// `firstFrameBytes`, when given, gets where the first frame header stood (the
// Info frame when one was left out), or the range's start without one.
std::optional<ByteRange> JoinCopyRange(app::File& file, std::uint64_t* firstFrameBytes = nullptr);

}  // namespace coupilo::mp3
