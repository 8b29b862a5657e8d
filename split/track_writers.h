#pragma once
// How the tracks of one split run are written, chosen once after intake for the
// whole run: a head (nothing, or a rendered ID3v2 tag), a body (the copy of the
// track's byte range, or the gapless walk) and a trailer (the copy of the
// source's ID3v1 tag, or a rendered ID3v1 tag). The worker's loop is create,
// head, body, trailer, commit, whichever writers were chosen.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/file.h"
#include "app/run_protocol.h"
#include "cuts/cut_point.h"
#include "mp3/id3_tag.h"
#include "split/split_request.h"
#include "split/tag_budget.h"
#include "split/track_plan.h"

namespace coupilo::split {

// What the writers of one run read; every reference outlives the writers.
struct TrackRun {
    const SplitRequest& request;
    app::File& source;                        // the run's handle, open for the whole run
    std::uint64_t audioStartBytes = 0;        // the audio in the source: [start, end)
    std::uint64_t audioEndBytes = 0;
    const std::vector<PlannedTrack>& tracks;  // every planned track, written or left out
    const mp3::Id3v1Tag& sourceTrailer;       // the source's ID3v1 tag, when it has one
    // The stream's bit rate changes: each track begins with a Xing header frame
    // of its own, made for frames like `streamHeader` (the first audio frame's).
    bool variableBitRate = false;
    mp3::FrameHeader streamHeader = 0;
};

// One track being written.
struct TrackJob {
    std::size_t index = 0;                 // in TrackRun::tracks
    int number = 0;                        // 1-based among the tracks written
    int count = 0;                         // the tracks written
    const cuts::CutPoint* line = nullptr;  // its line of the duration list, if any
};

// Every writer appends to the end of `track` (the staged output's file) and
// answers false on a write fault, the system's reason left for app::LastSystemError.
class HeadWriter {
public:
    virtual ~HeadWriter() = default;
    // `headBytes`: what it wrote, before the source's bytes.
    virtual bool Write(const TrackJob& job, app::File& track, std::uint64_t& headBytes) = 0;
    // Whether it adds nothing beyond what the plan counts.
    virtual bool SizeFromPlan() const = 0;
};

class BodyWriter {
public:
    virtual ~BodyWriter() = default;
    // Steps over the first `count` tracks, which are left out; false on a read fault.
    virtual bool SkipTracks(std::size_t count) = 0;
    // Before track `job` is begun (its output exists, nothing written yet);
    // false on a read fault.
    virtual bool Prepare(const TrackJob& job) = 0;
    // The track's audio after `headBytes` of head; progress on `page`, which may
    // stop the copy between two pieces.
    virtual app::PieceCopy Write(const TrackJob& job, app::File& track, std::uint64_t headBytes,
                                 app::RunHost& page) = 0;
    // Whether it writes exactly the plan's byte range of the track.
    virtual bool SizeFromPlan() const = 0;
};

class TrailerWriter {
public:
    virtual ~TrailerWriter() = default;
    virtual bool Write(const TrackJob& job, app::File& track) = 0;
    // Its bytes when SizeFromPlan: the same for every track.
    virtual std::uint64_t PlannedBytes() const = 0;
    virtual bool SizeFromPlan() const = 0;
};

struct TrackRecipe {
    std::unique_ptr<HeadWriter> head;
    std::unique_ptr<BodyWriter> body;
    std::unique_ptr<TrailerWriter> trailer;
    // The source's tag frames that the tracks' tags go without (too large).
    std::vector<SkippedTagFrame> skippedTagFrames;
    // A track's size follows from its planned range and the trailer; else it is
    // measured once written.
    bool SizeFromPlan() const { return head->SizeFromPlan() && body->SizeFromPlan() && trailer->SizeFromPlan(); }
};

// The writers for the request's choices (gapless, tagTracks) and the source's
// kind (variableBitRate: its Xing header after any ID3v2 tag). Empty when the
// gapless walk cannot begin (its first frame or its own handle on the source).
std::optional<TrackRecipe> ChooseTrackWriters(const TrackRun& run);

}  // namespace coupilo::split
