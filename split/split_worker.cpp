#include "split/split_worker.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "app/file.h"
#include "app/output_file.h"
#include "app/path_text.h"
#include "mp3/header_search.h"
#include "mp3/id3_tag.h"
#include "split/path_template.h"
#include "split/split_messages.h"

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

// The stream's audio, in source offsets: [startBytes, endBytes).
struct AudioExtent {
    std::uint64_t startBytes = 0;
    std::uint64_t endBytes = 0;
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
        return {false, true, audio.endBytes};
    }
    const std::uint64_t from = std::max(*target, trackStart + 1);
    const mp3::HeaderSearch found = mp3::FindNextHeader(
        source, from, audio.endBytes, in.stream->bitRateIndex);
    switch (found.outcome) {
    case mp3::SearchOutcome::Found:
        return {false, false, found.offsetBytes};
    case mp3::SearchOutcome::EndOfAudio:
        return {false, true, audio.endBytes};
    case mp3::SearchOutcome::ReadError:
        break;
    }
    return {true, false, 0};
}

// One track of the run, planned at intake: its bytes in the source and its name.
struct PlannedTrack {
    std::uint64_t beginBytes = 0;
    std::uint64_t endBytes = 0;  // exclusive
    std::filesystem::path path;
};

// Every track of the run, or why the run cannot go ahead, with the file that
// says so and the system's reason.
struct TrackPlan {
    std::optional<SplitMessageId> refusal;  // none: every track planned
    RunOutcome outcome = RunOutcome::Refused;
    std::filesystem::path file;
    std::error_code reason;
    std::vector<PlannedTrack> tracks;
};

TrackPlan Refusal(RunOutcome outcome, SplitMessageId id, std::filesystem::path file,
                  std::error_code reason = {}) {
    TrackPlan plan;
    plan.refusal = id;
    plan.outcome = outcome;
    plan.file = std::move(file);
    plan.reason = reason;
    return plan;
}

// Finds where every track ends and expands every name before anything is
// written, so a run that could not finish (two tracks of one name, a track
// that would be the source, a file that is to be kept) writes nothing at all.
TrackPlan PlanTracks(File& source, const SplitRequest& in, const AudioExtent& audio,
                     const PathTemplate& pathTemplate, const std::string& sourceText,
                     std::int64_t blockBytes) {
    TrackPlan plan;
    std::set<std::filesystem::path> names;
    std::uint64_t trackStart = audio.startBytes;
    for (std::size_t n = 0;; ++n) {
        const TrackEnd end = FindTrackEnd(source, in, audio, trackStart, n, blockBytes);
        if (end.readError) {
            return Refusal(RunOutcome::Failed, SplitMessageId::CreationError, in.source,
                           app::LastSystemError());
        }
        const CutPoint* record = n < in.lines.size() ? &in.lines[n] : nullptr;
        const TrackName name =
            ExpandTrackName(pathTemplate, sourceText, record, static_cast<int>(n));
        std::filesystem::path path = app::TextPath(name.path);
        if (name.status == NameStatus::TooLong) {
            return Refusal(RunOutcome::Refused, SplitMessageId::NameTooLong, path);
        }
        // Creating the track would replace the source under the run.
        if (app::IsSameFile(path, in.source)) {
            return Refusal(RunOutcome::Failed, SplitMessageId::CreationError, path);
        }
        if (!names.insert(path.lexically_normal()).second) {
            return Refusal(RunOutcome::Refused, SplitMessageId::DuplicateName, path);
        }
        switch (app::CheckOutputName(path, app::OutputName::Made)) {
        case app::OutputStatus::IsFolder:
            return Refusal(RunOutcome::Failed, SplitMessageId::CreationError, path,
                           std::make_error_code(std::errc::is_a_directory));
        case app::OutputStatus::Exists:
            if (in.options.existing == app::OutputReplace::KeepExisting) {
                return Refusal(RunOutcome::Refused, SplitMessageId::FileExists, path,
                               std::make_error_code(std::errc::file_exists));
            }
            break;
        default:
            break;
        }
        plan.tracks.push_back({trackStart, end.endBytes, std::move(path)});
        if (end.lastTrack) {
            return plan;
        }
        trackStart = end.endBytes;
    }
}

// Copies [from, to) of the source to the end of the track; Failed on any
// fault, a source that ends early included (it changed since the run measured
// it); Stopped when the host asks for a stop between two pieces.
app::PieceCopy CopyTrackBytes(app::RunHost& page, File& source, File& track, std::uint64_t from,
                              std::uint64_t to, const AudioExtent& audio) {
    const std::uint64_t total = audio.endBytes - audio.startBytes;
    // Many new files: the read and write loop is the faster way (file.cpp).
    return app::CopyRangeInPieces(
        source, from, to, track,
        [&](std::uint64_t at) {
            page.ShowProgress(at - audio.startBytes, total);
            return !page.StopNow();
        },
        app::CopyWay::Buffered);
}

// The intake refusal of a plan, with its explanation for the host.
RunOutcome RefusePlan(app::RunHost& page, const TrackPlan& plan) {
    page.ExplainFailure(plan.file, plan.reason);
    page.WorkerDone();
    const SplitMessage message = SplitMessageFor(*plan.refusal, app::PathText(plan.file));
    page.ShowMessage(message.text, message.icon);
    return plan.outcome;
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
        page.ExplainFailure(in.source, app::LastSystemError());
        return Refuse(page, SplitMessageId::CreationError, RunOutcome::Failed);
    }
    File& source = *opened;
    mp3::Id3v1Tag tag;
    const std::optional<std::uint64_t> audioEnd = ReadTrailer(source, tag);
    const std::uint64_t firstFrame = in.stream->firstFrameOffset;
    if (!audioEnd || firstFrame > *audioEnd) {
        page.ExplainFailure(in.source, audioEnd ? std::error_code{} : app::LastSystemError());
        return Refuse(page, SplitMessageId::CreationError, RunOutcome::Failed);
    }
    // A LAME "Info" frame holds no audio and the whole source's frame count; a
    // track 1 that began with it would claim the whole duration.
    const std::optional<std::uint64_t> audioStart =
        mp3::SkipHeaderFrame(source, firstFrame, *audioEnd, mp3::NextHeaderRule::SameBitRate);
    if (!audioStart) {
        page.ExplainFailure(in.source, app::LastSystemError());
        return Refuse(page, SplitMessageId::CreationError, RunOutcome::Failed);
    }
    const AudioExtent audio{*audioStart, *audioEnd};
    // One block is 10 ms of audio: kbps x 10 / 8 bytes, exact for every Layer III rate.
    const std::int64_t blockBytes = std::int64_t{in.stream->bitRateKbps} * 10 / 8;
    const TrackPlan plan = PlanTracks(source, in, audio, built.pathTemplate, sourceText, blockBytes);
    if (plan.refusal) {
        return RefusePlan(page, plan);
    }

    app::LockPage(page);
    page.SetCaption(app::kRunningCaption);

    for (std::size_t n = 0; n < plan.tracks.size(); ++n) {
        if (!app::CheckStopRequest(page, kSplitIdleCaption)) {
            return EndSplitRun(page, source, RunOutcome::Stopped, SplitMessageId::Stopped);
        }
        page.SetStatus(SplitStatusText(static_cast<int>(n + 1)));
        const PlannedTrack& planned = plan.tracks[n];
        // The track is written under a hidden name and takes its own only when
        // whole: a failure, a stop or a signal never leaves part of it there,
        // and a file of that name stays as it was until then.
        app::OutputCreation created =
            app::OutputFile::Create(planned.path, app::OutputName::Made, in.options.existing);
        if (created.status != app::OutputStatus::Ready) {
            page.ExplainFailure(planned.path, created.error);
            return EndSplitRun(page, source, RunOutcome::Failed, SplitMessageId::CreationError);
        }
        app::OutputFile& track = *created.file;
        const app::PieceCopy copied =
            CopyTrackBytes(page, source, track.Stream(), planned.beginBytes, planned.endBytes, audio);
        if (copied == app::PieceCopy::Stopped) {
            track.Discard();
            return EndSplitRun(page, source, RunOutcome::Stopped, SplitMessageId::Stopped);
        }
        bool written = copied == app::PieceCopy::Copied;
        if (written && tag.IsPresent()) {
            written = track.Stream().Write(tag.bytes.data(), tag.bytes.size());
        }
        if (!written) {
            page.ExplainFailure(planned.path, app::LastSystemError());
            track.Discard();
            return EndSplitRun(page, source, RunOutcome::Failed, SplitMessageId::CreationError);
        }
        if (!track.Commit()) {
            page.ExplainFailure(planned.path, track.Error());
            return EndSplitRun(page, source, RunOutcome::Failed, SplitMessageId::CreationError);
        }
        page.ShowProgress(planned.endBytes - audio.startBytes, audio.endBytes - audio.startBytes);
    }
    return EndSplitRun(page, source, RunOutcome::Completed, SplitMessageId::Completed);
}

}  // namespace coupilo::split
