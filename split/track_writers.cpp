#include "split/track_writers.h"

#include <algorithm>
#include <functional>
#include <future>
#include <string>
#include <system_error>
#include <utility>

#include "app/path_text.h"
#include "mp3/frame_walk.h"
#include "mp3/info_frame.h"
#include "split/gapless_track.h"
#include "split/track_tags.h"

namespace coupilo::split {

namespace {

using app::File;

// Asked after each piece of a body: the progress over the whole audio, and the
// host's stop.
bool PieceDone(app::RunHost& page, const TrackRun& run, std::uint64_t reachedBytes) {
    page.ShowProgress(reachedBytes - run.audioStartBytes, run.audioEndBytes - run.audioStartBytes);
    return !page.StopNow();
}

// The tags of every track, read from the source once for the run; the head and
// the trailer of one track ask for the same fields.
class TrackTagging {
public:
    explicit TrackTagging(const TrackRun& run)
        : m_run(run), m_source(ReadSourceTags(run.request.source)),
          m_fallbackTitle(app::PathText(run.request.source.stem())) {}

    const std::vector<SkippedTagFrame>& SkippedFrames() const { return m_source.skippedFrames; }

    const TrackTagFields& FieldsOf(const TrackJob& job) {
        if (!m_fields || m_index != job.index) {
            m_index = job.index;
            m_fields = TagsForTrack(m_source, job.line, job.number, job.count, m_fallbackTitle,
                                    m_run.request.options.albumTitle, m_run.request.options.albumArtist);
        }
        return *m_fields;
    }

private:
    const TrackRun& m_run;
    SourceTags m_source;
    std::string m_fallbackTitle;  // the source's file name, without its extension
    std::size_t m_index = 0;
    std::optional<TrackTagFields> m_fields;  // of track m_index
};

class NoHead : public HeadWriter {
public:
    bool Write(const TrackJob&, File&, std::uint64_t& headBytes) override {
        headBytes = 0;
        return true;
    }
    bool SizeFromPlan() const override { return true; }
};

// The track's own ID3v2.4 tag.
class Id3v2Head : public HeadWriter {
public:
    explicit Id3v2Head(std::shared_ptr<TrackTagging> tagging) : m_tagging(std::move(tagging)) {}
    bool Write(const TrackJob& job, File& track, std::uint64_t& headBytes) override {
        const std::vector<std::uint8_t> id3v2 = RenderId3v2Tag(m_tagging->FieldsOf(job));
        headBytes = id3v2.size();
        return track.Write(id3v2.data(), id3v2.size());
    }
    bool SizeFromPlan() const override { return false; }

private:
    std::shared_ptr<TrackTagging> m_tagging;
};

// The head of a track of a variable-rate source: what `inner` writes (an ID3v2
// tag, or nothing), then a Xing header frame counting the track's own frames,
// walked on the planned range, so players show its duration and seek in it.
class XingHead : public HeadWriter {
public:
    XingHead(const TrackRun& run, std::unique_ptr<HeadWriter> inner) : m_run(run), m_inner(std::move(inner)) {}
    bool Write(const TrackJob& job, File& track, std::uint64_t& headBytes) override {
        std::uint64_t innerBytes = 0;
        if (!m_inner->Write(job, track, innerBytes)) {
            return false;
        }
        const PlannedTrack& range = m_run.tracks[job.index];
        mp3::FrameOffsets offsets;
        std::uint64_t framesEnd = range.startBytes;
        const mp3::FrameWalkResult walked =
            mp3::WalkFrames(m_run.source, range.startBytes, range.endBytes, range.endBytes, m_run.streamHeader,
                            [&](const mp3::WalkedFrame& frame) {
                                offsets.Add(frame.offsetBytes - range.startBytes);
                                framesEnd = frame.offsetBytes + frame.lengthBytes;
                            });
        if (walked.readError) {
            return false;
        }
        mp3::InfoFrameRequest request;
        request.streamHeader = m_run.streamHeader;
        request.frameCount = static_cast<std::uint32_t>(std::min<std::uint64_t>(offsets.Count(), 0xFFFFFFFFu));
        request.audioBytes = framesEnd - range.startBytes;
        request.frameOffset = [&](std::uint64_t frameIndex) { return offsets.OffsetOf(frameIndex); };
        const std::vector<std::uint8_t> xing = mp3::BuildXingFrame(request);
        if (xing.empty()) {
            return false;
        }
        headBytes = innerBytes + xing.size();
        return track.Write(xing.data(), xing.size());
    }
    bool SizeFromPlan() const override { return false; }

private:
    const TrackRun& m_run;
    std::unique_ptr<HeadWriter> m_inner;
};

// The track's byte range of the source, as planned.
class CopiedBody : public BodyWriter {
public:
    explicit CopiedBody(const TrackRun& run) : m_run(run) {}
    bool SkipTracks(std::size_t) override { return true; }
    bool Prepare(const TrackJob&) override { return true; }
    app::PieceCopy Write(const TrackJob& job, File& track, std::uint64_t headBytes,
                         app::RunHost& page) override {
        const PlannedTrack& range = m_run.tracks[job.index];
        // Failed on any fault, a source that ends early included (it changed
        // since the run measured it).
        return app::CopyRangeInPieces(
            m_run.source, range.startBytes, range.endBytes, track, app::CopyUse::TrackOfSplit,
            [&](std::uint64_t at) { return PieceDone(page, m_run, at); }, headBytes);
    }
    bool SizeFromPlan() const override { return true; }

private:
    const TrackRun& m_run;
};

// The tracks walked on the frames of the stream itself and planned, the walk
// of the next one on a handle of its own while the one before is copied.
class GaplessBody : public BodyWriter {
public:
    static std::unique_ptr<GaplessBody> Begin(const TrackRun& run) {
        std::optional<GaplessTracks> tracks =
            GaplessTracks::Begin(run.source, run.request.stream->firstFrameOffset, run.audioStartBytes,
                                 run.audioEndBytes);
        std::optional<File> walkSource = File::OpenForReading(run.request.source);
        if (!tracks || !walkSource) {
            return nullptr;
        }
        return std::unique_ptr<GaplessBody>(new GaplessBody(run, std::move(*tracks), std::move(*walkSource)));
    }

    // A gapless track begins where the walk of the one before it ended, so the
    // tracks left out before the first written one are walked, not written.
    bool SkipTracks(std::size_t count) override {
        for (std::size_t n = 0; n < count; ++n) {
            const GaplessTracks::Walked skipped = Walk(m_run.source, n, m_walkedEnd);
            if (skipped.readError) {
                return false;
            }
            m_walkedEnd = skipped.endBytes;
        }
        return true;
    }

    bool Prepare(const TrackJob& job) override {
        if (!m_walked) {
            m_walked = Walk(m_run.source, job.index, m_walkedEnd);
        }
        return !m_walked->readError;
    }

    app::PieceCopy Write(const TrackJob& job, File& track, std::uint64_t headBytes,
                         app::RunHost& page) override {
        // The walk of the next track reads while this one is copied; the future
        // waits for it on every way out of here.
        std::future<GaplessTracks::Walked> ahead;
        if (job.number < job.count) {
            m_walkedEnd = m_walked->endBytes;
            ahead = WalkAhead(job.index + 1, m_walkedEnd);
        }
        const app::PieceCopy copied =
            m_tracks.Write(m_run.source, track, headBytes, *m_walked, [&](std::uint64_t at) {
                return PieceDone(page, m_run, std::max(at, m_run.audioStartBytes));
            });
        m_walked.reset();
        if (ahead.valid()) {
            m_walked = ahead.get();
        }
        return copied;
    }

    bool SizeFromPlan() const override { return false; }

private:
    GaplessBody(const TrackRun& run, GaplessTracks tracks, File walkSource)
        : m_run(run), m_tracks(std::move(tracks)), m_walkSource(std::move(walkSource)),
          m_walkedEnd(run.audioStartBytes) {}

    // Track n, walked from where track n - 1 ended (track 0 from after the
    // source's Info frame) up to the first frame of the stream at or after its
    // planned end: so no track begins at bytes inside a frame that only look
    // like a header.
    GaplessTracks::Walked Walk(File& source, std::size_t n, std::uint64_t start) {
        const bool last = n + 1 == m_run.tracks.size();
        return m_tracks.Walk(source, n == 0 ? m_tracks.AudioStartBytes() : start,
                             last ? m_run.audioEndBytes : m_run.tracks[n].endBytes);
    }

    // Starts the walk of track n on the run's own handle; joined by the future.
    std::future<GaplessTracks::Walked> WalkAhead(std::size_t n, std::uint64_t start) {
        try {
            return std::async(std::launch::async, [this, n, start] { return Walk(m_walkSource, n, start); });
        } catch (const std::system_error&) {
            return {};  // no thread to be had: the track is walked in its turn
        }
    }

    const TrackRun& m_run;
    GaplessTracks m_tracks;
    File m_walkSource;
    std::optional<GaplessTracks::Walked> m_walked;  // of the next track to write, once known
    std::uint64_t m_walkedEnd;                      // where the track walked last ends
};

// The source's own ID3v1 trailer, copied after every track; nothing when it has none.
class CopiedId3v1 : public TrailerWriter {
public:
    explicit CopiedId3v1(const mp3::Id3v1Tag& tag) : m_tag(tag) {}
    bool Write(const TrackJob&, File& track) override {
        return !m_tag.IsPresent() || track.Write(m_tag.bytes.data(), m_tag.bytes.size());
    }
    std::uint64_t PlannedBytes() const override { return m_tag.IsPresent() ? m_tag.bytes.size() : 0; }
    bool SizeFromPlan() const override { return true; }

private:
    const mp3::Id3v1Tag& m_tag;
};

// The track's own ID3v1.1 tag.
class Id3v1Trailer : public TrailerWriter {
public:
    explicit Id3v1Trailer(std::shared_ptr<TrackTagging> tagging) : m_tagging(std::move(tagging)) {}
    bool Write(const TrackJob& job, File& track) override {
        const mp3::Id3v1Tag tag = RenderId3v1Tag(m_tagging->FieldsOf(job));
        return !tag.IsPresent() || track.Write(tag.bytes.data(), tag.bytes.size());
    }
    std::uint64_t PlannedBytes() const override { return 0; }
    bool SizeFromPlan() const override { return false; }

private:
    std::shared_ptr<TrackTagging> m_tagging;
};

}  // namespace

std::optional<TrackRecipe> ChooseTrackWriters(const TrackRun& run) {
    const SplitOptions& options = run.request.options;
    TrackRecipe recipe;
    if (options.gapless) {
        recipe.body = GaplessBody::Begin(run);
        if (!recipe.body) {
            return std::nullopt;
        }
    } else {
        recipe.body = std::make_unique<CopiedBody>(run);
    }
    const std::shared_ptr<TrackTagging> tagging =
        options.tagTracks ? std::make_shared<TrackTagging>(run) : nullptr;
    if (tagging) {
        recipe.skippedTagFrames = tagging->SkippedFrames();
    }
    recipe.head = tagging ? std::unique_ptr<HeadWriter>(new Id3v2Head(tagging)) : std::make_unique<NoHead>();
    if (run.variableBitRate) {
        recipe.head = std::make_unique<XingHead>(run, std::move(recipe.head));
    }
    recipe.trailer = tagging ? std::unique_ptr<TrailerWriter>(new Id3v1Trailer(tagging))
                             : std::make_unique<CopiedId3v1>(run.sourceTrailer);
    return recipe;
}

}  // namespace coupilo::split
