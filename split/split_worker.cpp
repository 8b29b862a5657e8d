#include "split/split_worker.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app/file.h"
#include "app/path_text.h"
#include "mp3/header_search.h"
#include "mp3/id3_tag.h"
#include "split/path_template.h"
#include "split/track_plan.h"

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

// What intake finds out before anything is written or the page is locked.
struct Intake {
    std::optional<File> source;
    mp3::Id3v1Tag tag;
    std::string sourceText;
    BuiltTemplate built;
    AudioExtent audio;
    TrackPlanInputs planInputs;
    TrackPlan plan;
};

struct Refusal {
    SplitMessageId id;
    RunOutcome outcome;
};

// The checks of the request, in the order the page's users know, then the
// source's audio and the plan of every track. The source stays open in `intake`.
std::optional<Refusal> TakeIn(const SplitRequest& in, Intake& intake) {
    if (!IsValidTemplate(in.nameTemplate)) {
        return Refusal{SplitMessageId::InvalidTemplate, RunOutcome::Refused};
    }
    if (in.equalSegments && in.lines.size() < 2) {
        return Refusal{SplitMessageId::EqualNeedsCutPoint, RunOutcome::Refused};
    }
    if (in.lines.empty()) {
        return Refusal{SplitMessageId::EmptyList, RunOutcome::Refused};
    }
    if (!in.stream) {
        return Refusal{SplitMessageId::CreationError, RunOutcome::Failed};
    }
    // Free format has no bit rate, so no block size: every track would be empty.
    if (in.stream->bitRateKbps <= 0 || in.stream->bitRateIndex <= 0) {
        return Refusal{SplitMessageId::FreeFormat, RunOutcome::Refused};
    }
    // The names are built as text; the source's own path is what is opened.
    intake.sourceText = app::PathText(in.source);
    intake.built = BuildPathTemplate(app::PathText(in.folder), intake.sourceText, in.nameTemplate);
    if (intake.built.status == NameStatus::TooLong) {
        return Refusal{SplitMessageId::NameTooLong, RunOutcome::Refused};
    }
    intake.source = File::OpenForReading(in.source);
    if (!intake.source) {
        return Refusal{SplitMessageId::CreationError, RunOutcome::Failed};
    }
    File& source = *intake.source;
    const std::optional<std::uint64_t> audioEnd = ReadTrailer(source, intake.tag);
    const std::uint64_t firstFrame = in.stream->firstFrameOffset;
    if (!audioEnd || firstFrame > *audioEnd) {
        return Refusal{SplitMessageId::CreationError, RunOutcome::Failed};
    }
    // A LAME "Info" frame holds no audio and the whole source's frame count; a
    // track 1 that began with it would claim the whole duration.
    const std::optional<std::uint64_t> audioStart =
        mp3::SkipHeaderFrame(source, firstFrame, *audioEnd, mp3::NextHeaderRule::SameBitRate);
    if (!audioStart) {
        return Refusal{SplitMessageId::CreationError, RunOutcome::Failed};
    }
    intake.audio = AudioExtent{*audioStart, *audioEnd};
    TrackPlanInputs& plan = intake.planInputs;
    plan.audioStartBytes = intake.audio.startBytes;
    plan.audioEndBytes = intake.audio.endBytes;
    // One block is 10 ms of audio: kbps x 10 / 8 bytes, exact for every Layer III rate.
    plan.blockBytes = std::int64_t{in.stream->bitRateKbps} * 10 / 8;
    plan.bitRateIndex = in.stream->bitRateIndex;
    plan.equalSegments = in.equalSegments;
    for (const CutPoint& line : in.lines) {
        plan.positions.push_back(line.position);
    }
    intake.plan = PlanTracks(source, plan);
    if (intake.plan.status == TrackPlanStatus::ReadError) {
        return Refusal{SplitMessageId::CreationError, RunOutcome::Failed};
    }
    return std::nullopt;
}

// The path of track n, or the message that ends the run there.
struct TrackPath {
    std::filesystem::path path;
    std::optional<SplitMessageId> refusal;
};
TrackPath PathOfTrack(const SplitRequest& in, const Intake& intake, std::size_t n) {
    const CutPoint* record = n < in.lines.size() ? &in.lines[n] : nullptr;
    const TrackName name = ExpandTrackName(intake.built.pathTemplate, intake.sourceText, record,
                                           static_cast<int>(n), in.options.trackDigits);
    if (name.status == NameStatus::TooLong) {
        return {{}, SplitMessageId::NameTooLong};
    }
    TrackPath track{app::TextPath(name.path), std::nullopt};
    // Creating the track would empty the source under the run.
    if (app::IsSameFile(track.path, in.source)) {
        track.refusal = SplitMessageId::CreationError;
    }
    return track;
}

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
    Intake intake;
    if (const std::optional<Refusal> refusal = TakeIn(in, intake)) {
        return Refuse(page, refusal->id, refusal->outcome);
    }
    File& source = *intake.source;
    const AudioExtent& audio = intake.audio;

    app::LockPage(page);
    page.SetCaption(app::kRunningCaption);

    for (std::size_t n = 0; n < intake.plan.tracks.size(); ++n) {
        if (!app::CheckStopRequest(page, kSplitIdleCaption)) {
            return EndSplitRun(page, source, RunOutcome::Stopped, SplitMessageId::Stopped);
        }
        page.SetStatus(SplitStatusText(static_cast<int>(n + 1)));
        const PlannedTrack& range = intake.plan.tracks[n];
        const TrackPath trackPath = PathOfTrack(in, intake, n);
        if (trackPath.refusal) {
            return EndSplitRun(page, source, RunOutcome::Failed, *trackPath.refusal);
        }
        std::optional<File> track = File::Create(trackPath.path);
        if (!track) {
            return EndSplitRun(page, source, RunOutcome::Failed, SplitMessageId::CreationError);
        }
        bool written =
            CopyTrackBytes(page, source, *track, range.startBytes, range.endBytes, audio);
        if (written && intake.tag.IsPresent()) {
            written = track->Write(intake.tag.bytes.data(), intake.tag.bytes.size());
        }
        // A track whose folder was taken away during its copy took every write
        // and is gone: the run must not go on as if it were written.
        written = track->IsAt(trackPath.path) && written;
        written = track->Close() && written;
        if (!written) {
            RemoveIncompleteTrack(trackPath.path);
            return EndSplitRun(page, source, RunOutcome::Failed, SplitMessageId::CreationError);
        }
        page.FileWritten(trackPath.path, range.endBytes - range.startBytes +
                                             (intake.tag.IsPresent() ? intake.tag.bytes.size() : 0));
        page.ShowProgress(range.endBytes - audio.startBytes, audio.endBytes - audio.startBytes);
    }
    // The plan's last track ends where the audio does.
    return EndSplitRun(page, source, RunOutcome::Completed, SplitMessageId::Completed);
}

SplitPreview PreviewSplit(const SplitRequest& request) {
    SplitPreview preview;
    Intake intake;
    if (const std::optional<Refusal> refusal = TakeIn(request, intake)) {
        preview.outcome = refusal->outcome;
        preview.message = refusal->id;
        return preview;
    }
    const TrackPlanInputs& plan = intake.planInputs;
    const std::uint64_t audioBytes = intake.audio.endBytes - intake.audio.startBytes;
    const auto block = static_cast<std::uint64_t>(plan.blockBytes);
    preview.audioHundredths = static_cast<std::int64_t>((audioBytes + block / 2) / block);
    preview.cutsAtOrBeyondEnd = CutsAtOrBeyondEnd(plan);
    for (std::size_t n = 0; n < intake.plan.tracks.size(); ++n) {
        const PlannedTrack& range = intake.plan.tracks[n];
        const TrackPath trackPath = PathOfTrack(request, intake, n);
        if (trackPath.refusal) {
            preview.outcome = RunOutcome::Failed;
            preview.message = trackPath.refusal;
            return preview;
        }
        PlannedSplitTrack track;
        track.path = trackPath.path;
        track.startBytes = range.startBytes;
        track.endBytes = range.endBytes;
        track.sizeBytes = range.endBytes - range.startBytes +
                          (intake.tag.IsPresent() ? intake.tag.bytes.size() : 0);
        track.startHundredths = HundredthsAt(plan, range.startBytes);
        track.endHundredths = HundredthsAt(plan, range.endBytes);
        preview.tracks.push_back(std::move(track));
    }
    return preview;
}

}  // namespace coupilo::split
