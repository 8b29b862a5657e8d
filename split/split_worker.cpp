#include "split/split_worker.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app/file.h"
#include "app/path_text.h"
#include "mp3/header_search.h"
#include "mp3/id3_tag.h"
#include "mp3/stream_analysis.h"
#include "mp3/trailing_tags.h"
#include "split/gapless_track.h"
#include "split/path_template.h"
#include "split/split_messages.h"
#include "split/track_tags.h"

namespace coupilo::split {

namespace {

using app::File;
using app::RunOutcome;

void Show(app::RunHost& page, SplitMessageId id) {
    const SplitMessage message = SplitMessageFor(id);
    page.ShowMessage(message.text, message.icon);
}

// A refusal at intake: the page was never locked and its caption never changed.
RunOutcome Refuse(app::RunHost& page, SplitMessageId id, RunOutcome outcome) {
    page.WorkerDone();
    Show(page, id);
    return outcome;
}

// A variable-rate stream found at intake is refused as its analysis refuses a
// Xing header, with the same message.
RunOutcome RefuseVariableBitRate(app::RunHost& page) {
    page.WorkerDone();
    const mp3::UserMessage message = mp3::AnalysisMessage(mp3::AnalysisOutcome::XingFound);
    page.ShowMessage(message.text, message.icon);
    return RunOutcome::Refused;
}

// Every way out of a run after the page was locked.
RunOutcome EndSplitRun(app::RunHost& page, File& source, RunOutcome outcome, SplitMessageId id) {
    page.SetCaption(kSplitIdleCaption);
    page.SetStatus(app::kRestStatus);
    source.Close();  // read only: nothing can be lost
    app::UnlockPage(page);
    page.WorkerDone();
    Show(page, id);
    return outcome;
}

// The stream's audio, in source offsets: [startBytes, endBytes). The last
// track runs to endBytes, so it keeps the tags that stand after the audio as in
// the source (but the ID3v1 trailer, which it gets as a copy); cuts are looked
// for only before searchEndBytes, where those tags begin.
struct AudioExtent {
    std::uint64_t startBytes = 0;
    std::uint64_t endBytes = 0;
    std::uint64_t searchEndBytes = 0;
    mp3::StreamFacts stream;  // the headers a cut lands on
};

// Where the audio of the source ends (before its ID3v1 trailer, so that the
// last track does not carry the tag twice) and the trailer itself. Empty when a
// size or read fails.
std::optional<std::uint64_t> ReadTrailer(File& source, mp3::Id3v1Tag& tag) {
    const std::optional<std::uint64_t> size = source.Size();
    if (!size) {
        return std::nullopt;
    }
    return mp3::AudioEndOffset(source, *size, &tag);
}

// Where track n ends, or why it cannot be known.
struct TrackEnd {
    bool readError = false;
    bool lastTrack = false;      // the audio ends with this track
    std::uint64_t endBytes = 0;  // exclusive
    std::uint64_t searchFromBytes = 0;  // where the header search began
};

// In listed mode every cut is counted from the audio start, so the bytes each
// search adds do not pile up: track n ends at the first matching header at or
// after audio start + position of line n + 1 x block size (and after its own
// first byte). Equal segments are counted from each track's own start, which
// keeps their lengths equal.
TrackEnd FindTrackEnd(File& source, const SplitRequest& in, const AudioExtent& audio,
                      std::uint64_t trackStart, std::size_t n, std::int64_t blockBytes) {
    std::int64_t blocks = 0;
    std::optional<std::uint64_t> target;
    if (in.equalSegments) {
        blocks = in.lines[1].position;
        const std::int64_t span = std::max<std::int64_t>(blocks, 0) * blockBytes;
        target = trackStart + static_cast<std::uint64_t>(span);
    } else if (n + 1 < in.lines.size()) {
        blocks = std::int64_t{in.lines[n + 1].position} - in.lines[n].position;
        const std::int64_t span = std::max<std::int64_t>(in.lines[n + 1].position, 0) * blockBytes;
        target = audio.startBytes + static_cast<std::uint64_t>(span);
    }
    // No further line, or a count of 0 or -1 blocks: the track runs to the end.
    if (!target || blocks == 0 || blocks == -1) {
        return {false, true, audio.endBytes, audio.endBytes};
    }
    const std::uint64_t from = std::max(*target, trackStart + 1);
    const mp3::HeaderSearch found =
        mp3::FindNextHeader(source, from, audio.searchEndBytes, audio.stream);
    switch (found.outcome) {
    case mp3::SearchOutcome::Found:
        return {false, false, found.offsetBytes, from};
    case mp3::SearchOutcome::EndOfAudio:
        return {false, true, audio.endBytes, from};
    case mp3::SearchOutcome::ReadError:
        break;
    }
    return {true, false, 0, from};
}

// How many tracks the run will write, for "n/N" in their tags; empty on a read
// error.
std::optional<int> CountTracks(File& source, const SplitRequest& in, const AudioExtent& audio,
                               std::int64_t blockBytes) {
    std::uint64_t trackStart = audio.startBytes;
    for (std::size_t n = 0;; ++n) {
        const TrackEnd end = FindTrackEnd(source, in, audio, trackStart, n, blockBytes);
        if (end.readError) {
            return std::nullopt;
        }
        if (end.lastTrack) {
            return static_cast<int>(n + 1);
        }
        trackStart = end.endBytes;
    }
}

// The tags of every track, when the run writes them.
struct TrackTagging {
    SourceTags source;
    std::string fallbackTitle;  // the source's file name, without its extension
    int trackCount = 0;
};

// Copies [from, to) of the source to the end of the track; false on any fault,
// a source that ends early included (it changed since the run measured it).
bool CopyTrackBytes(app::RunHost& page, File& source, File& track, std::uint64_t from,
                    std::uint64_t to, const AudioExtent& audio) {
    const std::uint64_t total = audio.endBytes - audio.startBytes;
    return app::CopyRangeInPieces(source, from, to, track, [&](std::uint64_t at) {
        page.ShowProgress(at - audio.startBytes, total);
    });
}

void RemoveIncompleteTrack(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

}  // namespace

RunOutcome SplitWorker(const SplitRequest& request, app::RunHost& page) {
    const SplitRequest in = request;
    if (!IsValidTemplate(in.nameTemplate)) {
        return Refuse(page, SplitMessageId::InvalidTemplate, RunOutcome::Refused);
    }
    if (in.equalSegments && in.lines.size() < 2) {
        return Refuse(page, SplitMessageId::EqualNeedsCutPoint, RunOutcome::Refused);
    }
    if (in.lines.empty()) {
        return Refuse(page, SplitMessageId::EmptyList, RunOutcome::Refused);
    }
    if (!in.stream) {
        return Refuse(page, SplitMessageId::CreationError, RunOutcome::Failed);
    }
    // Free format has no bit rate, so no block size: every track would be empty.
    if (in.stream->bitRateKbps <= 0 || in.stream->bitRateIndex <= 0) {
        return Refuse(page, SplitMessageId::FreeFormat, RunOutcome::Refused);
    }
    // The names are built as text; the source's own path is what is opened.
    const std::string sourceText = app::PathText(in.source);
    const BuiltTemplate built =
        BuildPathTemplate(app::PathText(in.folder), sourceText, in.nameTemplate);
    if (built.status == NameStatus::TooLong) {
        return Refuse(page, SplitMessageId::NameTooLong, RunOutcome::Refused);
    }
    std::optional<File> opened = File::OpenForReading(in.source);
    if (!opened) {
        return Refuse(page, SplitMessageId::CreationError, RunOutcome::Failed);
    }
    File& source = *opened;
    mp3::Id3v1Tag tag;
    const std::optional<std::uint64_t> audioEnd = ReadTrailer(source, tag);
    const std::uint64_t firstFrame = in.stream->firstFrameOffset;
    if (!audioEnd || firstFrame > *audioEnd) {
        return Refuse(page, SplitMessageId::CreationError, RunOutcome::Failed);
    }
    // An Info frame holds no audio and the whole source's frame count; a track 1
    // that began with it would claim the whole duration.
    const std::optional<mp3::AudioStart> audioStart = mp3::FindAudioStart(source, firstFrame, *audioEnd);
    if (!audioStart) {
        return Refuse(page, SplitMessageId::CreationError, RunOutcome::Failed);
    }
    // The request carries the bit rate the analysis found (the page keeps only
    // that); the format the cuts must match is read from the audio's first
    // header. A header that no longer has that rate means the source changed.
    // A first frame that the trailer cuts short leaves no header to read.
    const mp3::StreamFacts stream = mp3::IsFrameHeader(audioStart->header)
                                        ? mp3::FactsOfHeader(audioStart->header, firstFrame)
                                        : *in.stream;
    if (stream.layerBits != 1 || stream.bitRateIndex != in.stream->bitRateIndex) {
        return Refuse(page, SplitMessageId::CreationError, RunOutcome::Failed);
    }
    const std::optional<std::uint64_t> tagsStart =
        mp3::TrailingTagsStart(source, audioStart->offsetBytes, *audioEnd);
    if (!tagsStart) {
        return Refuse(page, SplitMessageId::CreationError, RunOutcome::Failed);
    }
    const AudioExtent audio{audioStart->offsetBytes, *audioEnd, *tagsStart, stream};
    // A variable-rate stream without a Xing header would be cut by the wrong
    // arithmetic; its rate shows within the first frames.
    switch (mp3::WalkFrameHeaders(source, audio.startBytes, audio.searchEndBytes, stream)) {
    case mp3::WalkOutcome::BitRateChanges:
        return RefuseVariableBitRate(page);
    case mp3::WalkOutcome::ReadError:
        return Refuse(page, SplitMessageId::CreationError, RunOutcome::Failed);
    case mp3::WalkOutcome::SameBitRate:
        break;
    }
    // One block is 10 ms of audio: kbps x 10 / 8 bytes, exact for every Layer III rate.
    const std::int64_t blockBytes = std::int64_t{in.stream->bitRateKbps} * 10 / 8;

    std::optional<GaplessTracks> gapless;
    std::optional<File> walkSource;  // the gapless walk's own handle: it runs beside the copy
    if (in.options.gapless) {
        gapless = GaplessTracks::Begin(source, firstFrame, audio.startBytes, audio.endBytes);
        walkSource = File::OpenForReading(in.source);
        if (!gapless || !walkSource) {
            return Refuse(page, SplitMessageId::CreationError, RunOutcome::Failed);
        }
    }
    // Where track n ends; in a gapless run also its walk and plan, on the frames of
    // the stream itself, so no track begins at bytes inside a frame that only look
    // like a header. Cuts are placed as without the option; the first track begins
    // after the source's Info frame also where that hides behind a CRC.
    struct NextTrack {
        TrackEnd end;
        std::optional<GaplessTracks::Walked> walked;
    };
    const auto findTrack = [&](File& file, std::size_t n, std::uint64_t start) {
        NextTrack next{FindTrackEnd(file, in, audio, start, n, blockBytes), std::nullopt};
        if (!next.end.readError && gapless) {
            next.walked = gapless->Walk(file, n == 0 ? gapless->AudioStartBytes() : start,
                                        next.end.lastTrack ? audio.endBytes : next.end.searchFromBytes);
            next.end.readError = next.walked->readError;
            next.end.lastTrack = next.walked->lastTrack;
            next.end.endBytes = next.walked->endBytes;
        }
        return next;
    };
    std::optional<TrackTagging> tagging;
    if (in.options.tagTracks) {
        const std::optional<int> count = CountTracks(source, in, audio, blockBytes);
        if (!count) {
            return Refuse(page, SplitMessageId::CreationError, RunOutcome::Failed);
        }
        tagging = TrackTagging{ReadSourceTags(in.source), app::PathText(in.source.stem()), *count};
    }

    app::LockPage(page);
    page.SetCaption(app::kRunningCaption);

    std::uint64_t trackStart = audio.startBytes;
    std::optional<NextTrack> walkedAhead;  // a gapless track walked while the one before was written
    for (std::size_t n = 0;; ++n) {
        if (!app::CheckStopRequest(page, kSplitIdleCaption)) {
            return EndSplitRun(page, source, RunOutcome::Stopped, SplitMessageId::Stopped);
        }
        page.SetStatus(SplitStatusText(static_cast<int>(n + 1)));
        const NextTrack found = walkedAhead ? std::move(*walkedAhead) : findTrack(source, n, trackStart);
        walkedAhead.reset();
        const TrackEnd& end = found.end;
        if (end.readError) {
            return EndSplitRun(page, source, RunOutcome::Failed, SplitMessageId::CreationError);
        }
        const CutPoint* record = n < in.lines.size() ? &in.lines[n] : nullptr;
        const TrackName name =
            ExpandTrackName(built.pathTemplate, sourceText, record, static_cast<int>(n));
        if (name.status == NameStatus::TooLong) {
            return EndSplitRun(page, source, RunOutcome::Failed, SplitMessageId::NameTooLong);
        }
        // Creating the track would empty the source under the run.
        const std::filesystem::path trackPath = app::TextPath(name.path);
        if (app::IsSameFile(trackPath, in.source)) {
            return EndSplitRun(page, source, RunOutcome::Failed, SplitMessageId::CreationError);
        }
        std::optional<File> track = File::Create(trackPath);
        if (!track) {
            return EndSplitRun(page, source, RunOutcome::Failed, SplitMessageId::CreationError);
        }
        mp3::Id3v1Tag trailer = tag;
        bool written = true;
        if (tagging) {
            const TrackTagFields fields =
                TagsForTrack(tagging->source, record, static_cast<int>(n + 1), tagging->trackCount,
                             tagging->fallbackTitle, in.options.albumTitle, in.options.albumArtist);
            const std::vector<std::uint8_t> id3v2 = RenderId3v2Tag(fields);
            written = track->Write(id3v2.data(), id3v2.size());
            trailer = RenderId3v1Tag(fields);
        }
        // The walk of the next track reads while this one is copied, on its own
        // handle; the future waits for it on every way out of this iteration.
        std::future<NextTrack> ahead;
        if (gapless && !end.lastTrack) {
            try {
                ahead = std::async(std::launch::async, findTrack, std::ref(*walkSource), n + 1, end.endBytes);
            } catch (const std::system_error&) {
                // No thread to be had: the next track is walked in its turn.
            }
        }
        if (written && gapless) {
            const std::uint64_t total = audio.endBytes - audio.startBytes;
            written = gapless->Write(source, *track, *found.walked, [&](std::uint64_t at) {
                page.ShowProgress(std::max(at, audio.startBytes) - audio.startBytes, total);
            });
        } else if (written) {
            written = CopyTrackBytes(page, source, *track, trackStart, end.endBytes, audio);
        }
        if (written && trailer.IsPresent()) {
            written = track->Write(trailer.bytes.data(), trailer.bytes.size());
        }
        // A track whose folder was taken away during its copy took every write
        // and is gone: the run must not go on as if it were written.
        written = track->IsAt(trackPath) && written;
        written = track->Close() && written;
        if (ahead.valid()) {
            walkedAhead = ahead.get();
        }
        if (!written) {
            RemoveIncompleteTrack(trackPath);
            return EndSplitRun(page, source, RunOutcome::Failed, SplitMessageId::CreationError);
        }
        page.ShowProgress(end.endBytes - audio.startBytes, audio.endBytes - audio.startBytes);
        if (end.lastTrack) {
            return EndSplitRun(page, source, RunOutcome::Completed, SplitMessageId::Completed);
        }
        trackStart = end.endBytes;
    }
}

}  // namespace coupilo::split
