#pragma once
// Where each frame of one stream's audio starts, in time and bytes. Built once
// at intake from the stream's extent: arithmetic for a constant bit rate, a walk
// of the frames for another kind of stream. Callers never ask which map they hold.
#include <cstdint>
#include <memory>

#include "app/file.h"
#include "mp3/audio_extent.h"
#include "mp3/stream_facts.h"

namespace coupilo::mp3 {

// Hundredths of a second from the audio start (extent.startBytes): the unit of
// the duration list's positions.
using Hundredths = std::int64_t;

enum class BoundaryOutcome { Found, EndOfAudio, ReadError };

// Where a cut lands.
struct FrameBoundary {
    BoundaryOutcome outcome = BoundaryOutcome::EndOfAudio;
    // Found: the frame header the next track begins with, before the extent's
    // searchEndBytes. EndOfAudio: no frame is left to cut at, and this is the
    // extent's endBytes, where the last track ends. ReadError: 0.
    std::uint64_t offsetBytes = 0;

    friend bool operator==(const FrameBoundary&, const FrameBoundary&) = default;
};

// The map holds no file handle: a question that reads takes the handle to read
// on, so one map serves any handle open on its source. Its questions are const
// and keep no state between calls.
class TimeMap {
public:
    explicit TimeMap(const AudioExtent& extent) : m_extent(extent) {}
    virtual ~TimeMap() = default;
    TimeMap(const TimeMap&) = delete;
    TimeMap& operator=(const TimeMap&) = delete;

    // The audio the map was built on.
    const AudioExtent& Extent() const { return m_extent; }

    // The boundary a cut at `time` uses (a time below 0 counts as 0): the first
    // frame of the stream at or after that time that also lies after
    // `afterBytes` (the first byte of the track the cut ends).
    virtual FrameBoundary CutAt(app::File& file, Hundredths time, std::uint64_t afterBytes) const = 0;
    // The boundary a cut `length` after the frame boundary at `fromBytes` uses
    // (a length below 0 counts as 0), and after `fromBytes` itself: a track of
    // that length begun there ends at it.
    virtual FrameBoundary CutAfter(app::File& file, std::uint64_t fromBytes, Hundredths length) const = 0;
    // A file offset as a time, rounded to the nearest hundredth; 0 at or before
    // the audio start. A map that walks frames reads them on `file`.
    virtual Hundredths TimeAt(app::File& file, std::uint64_t offsetBytes) const = 0;
    // The audio's duration as cut, up to the tags after it: TimeAt(searchEndBytes).
    virtual Hundredths Duration() const = 0;
    // True when a cut at `time` lies at or beyond the end of the audio
    // (searchEndBytes), so that it gives no track; never for a time below 0.
    virtual bool IsAtOrBeyondEnd(Hundredths time) const = 0;

private:
    AudioExtent m_extent;
};

enum class TimeMapStatus { Built, VariableBitRate, ReadError };

struct TimeMapBuild {
    TimeMapStatus status = TimeMapStatus::ReadError;
    std::unique_ptr<TimeMap> map;  // when Built
    // When Built: the stream's bit rate changes, so its own frames say nothing
    // of a track's duration and a track needs a header that does.
    bool variableBitRate = false;
};

// The map of the audio in `extent`. Walks every frame of it once (headers
// only): a stream whose frames keep the first one's bit rate gets the
// arithmetic map, whose cuts land on headers of `stream` (IsStreamHeader) and
// whose times go by `stream.bitRateKbps`; a stream whose rate changes anywhere
// gets the walked map (FrameTimeMap) when `acceptVariableBitRate`, else
// VariableBitRate.
TimeMapBuild BuildTimeMap(app::File& file, const AudioExtent& extent, const StreamFacts& stream,
                          bool acceptVariableBitRate = false);

}  // namespace coupilo::mp3
