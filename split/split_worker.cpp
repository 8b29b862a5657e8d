#include "split/split_worker.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "app/file.h"
#include "app/output_file.h"
#include "app/path_text.h"
#include "mp3/audio_extent.h"
#include "mp3/id3_tag.h"
#include "mp3/info_frame.h"
#include "mp3/stream_analysis.h"
#include "mp3/time_map.h"
#include "mp3/trailing_tags.h"
#include "split/path_template.h"
#include "split/split_messages.h"
#include "split/track_plan.h"
#include "split/track_writers.h"

namespace coupilo::split {

namespace {

using app::File;
using app::RunOutcome;

void Show(app::RunHost& page, SplitMessageId id) {
    const SplitMessage message = SplitMessageFor(id);
    page.ShowMessage(message.text, message.icon);
}

// Why intake refused a request, and the message the page shows; with the file
// it concerns and the system's reason, for a host that says more.
struct Refusal {
    RunOutcome outcome;
    std::string text;
    app::MessageIcon icon;
    std::filesystem::path file;
    std::error_code reason;
};

Refusal RefusalOf(SplitMessageId id, RunOutcome outcome, const std::filesystem::path& file = {},
                  std::error_code reason = {}) {
    const SplitMessage message = SplitMessageFor(id, app::PathText(file));
    return Refusal{outcome, message.text, message.icon, file, reason};
}

// A variable-rate stream found at intake is refused as its analysis refuses a
// Xing header, with the same message.
Refusal VariableBitRate() {
    const mp3::UserMessage message = mp3::AnalysisMessage(mp3::AnalysisOutcome::XingFound);
    return Refusal{RunOutcome::Refused, message.text, message.icon, {}, {}};
}

// A refusal at intake: the page was never locked and its caption never changed.
RunOutcome Refuse(app::RunHost& page, const Refusal& refusal) {
    if (!refusal.file.empty()) {
        page.ExplainFailure(refusal.file, refusal.reason);
    }
    page.WorkerDone();
    page.ShowMessage(refusal.text, refusal.icon);
    return refusal.outcome;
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
using AudioExtent = mp3::AudioExtent;

// What intake finds out before anything is written or the page is locked.
struct Intake {
    std::optional<File> source;
    mp3::Id3v1Tag tag;
    std::string sourceText;
    BuiltTemplate built;
    AudioExtent audio;
    std::unique_ptr<mp3::TimeMap> timeMap;  // of `audio`, cut on the stream's headers
    bool variableBitRate = false;           // as the map's build found the stream
    TrackPlanInputs planInputs;
    TrackPlan plan;
    // The planned tracks that are written: [keptBegin, keptEnd) of plan.tracks.
    std::size_t keptBegin = 0;
    std::size_t keptEnd = 0;
    std::vector<std::filesystem::path> trackPaths;  // of every track written, from keptBegin
};

std::optional<Refusal> NameTracks(const SplitRequest& in, Intake& intake);

// The tracks within the part of the source to keep. In listed mode track n
// spans the positions of lines n and n + 1, the plan's last track up to the
// audio's end; the positions ascend, so the tracks kept follow one another.
void KeepTracks(const SplitRequest& in, Intake& intake) {
    const std::size_t count = intake.plan.tracks.size();
    intake.keptBegin = 0;
    intake.keptEnd = count;
    if (in.equalSegments) {
        return;
    }
    const SplitOptions& options = in.options;
    const std::int64_t audioEnd = intake.timeMap->Duration();
    const auto endOf = [&](std::size_t n) {
        return n + 1 < count ? std::int64_t{in.lines[n + 1].position} : audioEnd;
    };
    while (options.keepFromPosition > 0 && intake.keptBegin < count &&
           endOf(intake.keptBegin) <= options.keepFromPosition) {
        ++intake.keptBegin;
    }
    if (options.keepUntilPosition) {
        intake.keptEnd = intake.keptBegin;
        while (intake.keptEnd < count && in.lines[intake.keptEnd].position < *options.keepUntilPosition) {
            ++intake.keptEnd;
        }
    }
}

// The checks of the request, in the order the page's users know, then the
// source's audio and the plan of every track. The source stays open in `intake`.
std::optional<Refusal> TakeIn(const SplitRequest& in, Intake& intake) {
    if (!IsValidTemplate(in.nameTemplate)) {
        return RefusalOf(SplitMessageId::InvalidTemplate, RunOutcome::Refused);
    }
    if (in.equalSegments && in.lines.size() < 2) {
        return RefusalOf(SplitMessageId::EqualNeedsCutPoint, RunOutcome::Refused);
    }
    if (in.lines.empty()) {
        return RefusalOf(SplitMessageId::EmptyList, RunOutcome::Refused);
    }
    const Refusal creationError = RefusalOf(SplitMessageId::CreationError, RunOutcome::Failed);
    if (!in.stream) {
        return creationError;
    }
    // Free format has no bit rate, so no block size: every track would be empty.
    if (in.stream->bitRateKbps <= 0 || in.stream->bitRateIndex <= 0) {
        return RefusalOf(SplitMessageId::FreeFormat, RunOutcome::Refused);
    }
    // The names are built as text; the source's own path is what is opened.
    intake.sourceText = app::PathText(in.source);
    intake.built = BuildPathTemplate(app::PathText(in.folder), intake.sourceText, in.nameTemplate);
    if (intake.built.status == NameStatus::TooLong) {
        return RefusalOf(SplitMessageId::NameTooLong, RunOutcome::Refused);
    }
    intake.source = File::OpenForReading(in.source);
    if (!intake.source) {
        return RefusalOf(SplitMessageId::CreationError, RunOutcome::Failed, in.source,
                         app::LastSystemError());
    }
    File& source = *intake.source;
    // Before the ID3v1 trailer, so that the last track does not carry the tag
    // twice; after an Info frame, which holds no audio and the whole source's
    // frame count (a track 1 that began with it would claim the whole duration).
    const std::optional<mp3::AudioExtent> extent = mp3::FindAudioExtent(source, in.stream->firstFrameOffset);
    if (!extent || extent->firstFrameBytes > extent->endBytes) {
        return creationError;
    }
    intake.tag = extent->trailer;
    // The request carries the bit rate the analysis found (the page keeps only
    // that), and the times go by it; the format the cuts must match is read from
    // the audio's first header. A header that no longer has that rate means the
    // source changed. A first frame that the trailer cuts short leaves no header
    // to read.
    mp3::StreamFacts stream = extent->facts ? *extent->facts : *in.stream;
    if (stream.layerBits != 1 || stream.bitRateIndex != in.stream->bitRateIndex) {
        return creationError;
    }
    stream.bitRateKbps = in.stream->bitRateKbps;
    intake.audio = *extent;
    mp3::TimeMapBuild map =
        mp3::BuildTimeMap(source, intake.audio, stream, in.options.acceptVariableBitRate);
    switch (map.status) {
    case mp3::TimeMapStatus::VariableBitRate:
        return VariableBitRate();
    case mp3::TimeMapStatus::ReadError:
        return creationError;
    case mp3::TimeMapStatus::Built:
        break;
    }
    intake.timeMap = std::move(map.map);
    intake.variableBitRate = map.variableBitRate;
    // The gapless walk writes the Info frame of a constant rate.
    if (intake.variableBitRate && in.options.gapless) {
        return RefusalOf(SplitMessageId::GaplessVariableBitRate, RunOutcome::Refused);
    }
    TrackPlanInputs& plan = intake.planInputs;
    plan.equalSegments = in.equalSegments;
    for (const cuts::CutPoint& line : in.lines) {
        plan.positions.push_back(line.position);
    }
    intake.plan = PlanTracks(source, *intake.timeMap, plan);
    if (intake.plan.status == TrackPlanStatus::ReadError) {
        return RefusalOf(SplitMessageId::CreationError, RunOutcome::Failed, in.source,
                         app::LastSystemError());
    }
    KeepTracks(in, intake);
    if (intake.keptBegin >= intake.keptEnd) {
        return RefusalOf(SplitMessageId::NoTrackKept, RunOutcome::Refused);
    }
    return NameTracks(in, intake);
}

// Expands every planned track's name before anything is written, so a run
// that could not finish (two tracks of one name, a track that would be the
// source, a folder at a name, a file that is to be kept) writes nothing at all.
std::optional<Refusal> NameTracks(const SplitRequest& in, Intake& intake) {
    std::set<std::string> names;
    bool ignoresCase = false;  // every track goes into one folder
    int trackDigits = in.options.trackDigits;
    if (trackDigits == 0 && in.options.trackDigitsFromCount) {
        trackDigits = TrackDigitsForCount(intake.keptEnd - intake.keptBegin);
    }
    for (std::size_t n = intake.keptBegin; n < intake.keptEnd; ++n) {
        const cuts::CutPoint* record = n < in.lines.size() ? &in.lines[n] : nullptr;
        const TrackName name =
            ExpandTrackName(intake.built.pathTemplate, intake.sourceText, record,
                            static_cast<int>(n - intake.keptBegin), trackDigits, in.options.fileField);
        std::filesystem::path path = app::TextPath(name.path);
        if (name.status == NameStatus::TooLong) {
            return RefusalOf(SplitMessageId::NameTooLong, RunOutcome::Refused, path);
        }
        // Replacing the source under the run would take it away.
        if (app::IsSameFile(path, in.source)) {
            return RefusalOf(SplitMessageId::CreationError, RunOutcome::Failed, path);
        }
        // Where the folder ignores case, "Intro" and "INTRO" are one file, and
        // the second track would replace the first.
        if (n == intake.keptBegin) {
            ignoresCase = app::FolderIgnoresCase(path.parent_path());
        }
        std::string key = app::PathText(path.lexically_normal());
        if (ignoresCase) {
            key = app::CaseFolded(key);
        }
        if (!names.insert(std::move(key)).second) {
            return RefusalOf(SplitMessageId::DuplicateName, RunOutcome::Refused, path);
        }
        switch (app::CheckOutputName(path, app::OutputName::Made)) {
        case app::OutputStatus::IsFolder:
            return RefusalOf(SplitMessageId::CreationError, RunOutcome::Failed, path,
                             std::make_error_code(std::errc::is_a_directory));
        case app::OutputStatus::Exists:
            if (in.options.existing == app::OutputReplace::KeepExisting) {
                return RefusalOf(SplitMessageId::FileExists, RunOutcome::Refused, path,
                                 std::make_error_code(std::errc::file_exists));
            }
            break;
        default:
            break;
        }
        intake.trackPaths.push_back(std::move(path));
    }
    return std::nullopt;
}

}  // namespace

RunOutcome SplitWorker(const SplitRequest& request, app::RunHost& page) {
    const SplitRequest in = request;
    Intake intake;
    if (const std::optional<Refusal> refusal = TakeIn(in, intake)) {
        return Refuse(page, *refusal);
    }
    File& source = *intake.source;
    const AudioExtent& audio = intake.audio;
    const std::size_t keptBegin = intake.keptBegin;
    const std::size_t keptEnd = intake.keptEnd;
    const auto trackCount = static_cast<int>(keptEnd - keptBegin);
    const TrackRun run{in,         source,          audio.startBytes,       audio.endBytes, intake.plan.tracks,
                       intake.tag, intake.variableBitRate, audio.audioHeader};
    std::optional<TrackRecipe> recipe = ChooseTrackWriters(run);
    if (!recipe) {
        return Refuse(page, RefusalOf(SplitMessageId::CreationError, RunOutcome::Failed));
    }
    if (!recipe->skippedTagFrames.empty()) {
        page.Warn(SkippedTagFramesWarning(recipe->skippedTagFrames));
    }

    app::LockPage(page);
    page.SetCaption(app::kRunningCaption);

    if (!recipe->body->SkipTracks(keptBegin)) {
        return EndSplitRun(page, source, RunOutcome::Failed, SplitMessageId::CreationError);
    }
    for (std::size_t n = keptBegin; n < keptEnd; ++n) {
        if (!app::CheckStopRequest(page, kSplitIdleCaption)) {
            return EndSplitRun(page, source, RunOutcome::Stopped, SplitMessageId::Stopped);
        }
        const int trackNumber = static_cast<int>(n - keptBegin + 1);
        page.SetStatus(SplitStatusText(trackNumber));
        const PlannedTrack& range = intake.plan.tracks[n];
        const std::filesystem::path& trackPath = intake.trackPaths[n - keptBegin];
        const TrackJob job{n, trackNumber, trackCount, n < in.lines.size() ? &in.lines[n] : nullptr};
        // The track is written under a hidden name and takes its own only when
        // whole: a failure, a stop or a signal never leaves part of it there,
        // and a file of that name stays as it was until then.
        app::OutputCreation created =
            app::OutputFile::Create(trackPath, app::OutputName::Made, in.options.existing);
        if (created.status != app::OutputStatus::Ready) {
            page.ExplainFailure(trackPath, created.error);
            return EndSplitRun(page, source, RunOutcome::Failed, SplitMessageId::CreationError);
        }
        app::OutputFile& track = *created.file;
        if (!recipe->body->Prepare(job)) {
            track.Discard();
            return EndSplitRun(page, source, RunOutcome::Failed, SplitMessageId::CreationError);
        }
        std::uint64_t headBytes = 0;  // written before the source's bytes
        app::PieceCopy copied = app::PieceCopy::Failed;
        if (recipe->head->Write(job, track.Stream(), headBytes)) {
            copied = recipe->body->Write(job, track.Stream(), headBytes, page);
        }
        if (copied == app::PieceCopy::Stopped) {
            track.Discard();
            return EndSplitRun(page, source, RunOutcome::Stopped, SplitMessageId::Stopped);
        }
        const bool written = copied == app::PieceCopy::Copied && recipe->trailer->Write(job, track.Stream());
        const std::uint64_t trackBytes = recipe->SizeFromPlan()
                                             ? range.endBytes - range.startBytes + recipe->trailer->PlannedBytes()
                                             : track.Stream().Position().value_or(0);
        if (!written) {
            page.ExplainFailure(trackPath, app::LastSystemError());
            track.Discard();
            return EndSplitRun(page, source, RunOutcome::Failed, SplitMessageId::CreationError);
        }
        if (!track.Commit()) {
            page.ExplainFailure(trackPath, track.Error());
            return EndSplitRun(page, source, RunOutcome::Failed, SplitMessageId::CreationError);
        }
        page.FileWritten(trackPath, trackBytes);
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
        preview.message = refusal->text;
        preview.file = refusal->file;
        preview.reason = refusal->reason;
        return preview;
    }
    const mp3::TimeMap& map = *intake.timeMap;
    // The audio as cut: up to the tags that may stand after it.
    preview.audioHundredths = map.Duration();
    preview.cutsAtOrBeyondEnd = CutsAtOrBeyondEnd(map, intake.planInputs);
    preview.cutsNotFound = intake.plan.cutsNotFound;
    // A track of a variable-rate source begins with its Xing frame, whose
    // length depends on the stream's format alone.
    std::uint64_t headBytes = 0;
    if (intake.variableBitRate) {
        mp3::InfoFrameRequest xing;
        xing.streamHeader = intake.audio.audioHeader;
        headBytes = mp3::BuildXingFrame(xing).size();
    }
    for (std::size_t n = intake.keptBegin; n < intake.keptEnd; ++n) {
        const PlannedTrack& range = intake.plan.tracks[n];
        PlannedSplitTrack track;
        track.path = intake.trackPaths[n - intake.keptBegin];
        track.startBytes = range.startBytes;
        track.endBytes = range.endBytes;
        track.sizeBytes = headBytes + range.endBytes - range.startBytes +
                          (intake.tag.IsPresent() ? intake.tag.bytes.size() : 0);
        track.startHundredths = map.TimeAt(*intake.source, range.startBytes);
        track.endHundredths = map.TimeAt(*intake.source, range.endBytes);
        preview.tracks.push_back(std::move(track));
    }
    return preview;
}

}  // namespace coupilo::split
