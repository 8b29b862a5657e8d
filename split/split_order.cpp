#include "split/split_order.h"

#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "app/file.h"
#include "app/path_text.h"
#include "app/property_list.h"
#include "cuts/cue_sheet.h"
#include "cuts/cut_point.h"
#include "mp3/stream_analysis.h"
#include "split/path_template.h"

namespace coupilo::split {

namespace {

SplitPlan Refused(SplitPlanStatus status, app::RunOutcome outcome = app::RunOutcome::Refused) {
    SplitPlan plan;
    plan.status = status;
    plan.outcome = outcome;
    return plan;
}

// `file` cannot be read; with the system's reason when it cannot be opened.
SplitPlan CannotOpen(const std::filesystem::path& file, bool withReason) {
    SplitPlan plan = Refused(SplitPlanStatus::CannotOpen);
    plan.file = file;
    if (withReason && !app::File::OpenForReading(file)) {
        plan.reason = app::LastSystemError();
    }
    return plan;
}

SplitPlan FromPreview(SplitPreview preview) {
    SplitPlan plan = Refused(SplitPlanStatus::PreviewRefused, preview.outcome);
    plan.message = preview.message;
    plan.file = preview.file;
    plan.reason = preview.reason;
    plan.preview = std::move(preview);
    return plan;
}

// `lines` (a duration list, zero entry first) with every line but the zero entry
// moved into the silence within `windowSeconds` of it, if there is one, the
// cuts of `atSilences` added, and the cuts where the audio begins and ends when
// the search found them (it trims); artists and titles go with their lines (the
// line before the audio's start gives its own to the line there), and a line
// that lands on a listed time is dropped. At least the zero entry.
std::vector<cuts::CutPoint> PlaceAtSilences(const std::vector<cuts::CutPoint>& lines,
                                             const cuts::SilenceResult& result,
                                             std::optional<double> windowSeconds, bool atSilences,
                                             cuts::CutPlace place) {
    cuts::DurationList list;
    const auto window = static_cast<std::int32_t>(std::lround(windowSeconds.value_or(0.0) * 100.0));
    for (cuts::CutPoint line : lines) {
        if (windowSeconds) {
            if (const auto moved = cuts::AdjustToSilence(line.position, window, result.silences, place)) {
                line.position = *moved;
            }
        }
        list.AddCutPointAt(std::move(line));
    }
    std::vector<std::int32_t> added;
    if (atSilences) {
        for (const cuts::SilenceCut& cut : result.cuts) {
            added.push_back(cut.position);
        }
    }
    // The cuts at the audio's ends, of a search that trims, are among the
    // silences' cuts; without atSilences they are the only ones added.
    for (const std::optional<std::int32_t>& end : {result.audioStartPosition, result.audioEndPosition}) {
        if (end) {
            added.push_back(*end);
        }
    }
    for (const std::int32_t position : added) {
        cuts::CutPoint point;
        point.position = position;
        list.AddCutPointAt(std::move(point));  // a time already listed is dropped
    }
    // The track that held the audio's start (a sheet's first track, say) now
    // begins there, the silence before it being left out: its artist and title
    // go with it.
    if (const std::optional<std::int32_t> start = result.audioStartPosition) {
        const std::vector<cuts::CutPoint>& listed = list.Lines();
        for (std::size_t i = 1; i < listed.size(); ++i) {
            if (listed[i].position == *start) {
                if (listed[i].artist.empty() && listed[i].title.empty()) {
                    list.SetTrackInfo(static_cast<int>(i), listed[i - 1].artist, listed[i - 1].title);
                }
                break;
            }
        }
    }
    if (list.Count() == 0) {
        list.AddCutPointAt(cuts::CutPoint{});  // a search that found nothing cuts nothing
    }
    return list.Lines();
}

// The silence search on the source, and the lines placed in what it found; with
// trim also the part of the source to keep. Empty when the search found.
std::optional<SplitPlan> PlaceCutsAtSilences(const SplitOrder& order, SplitRequest& request) {
    const cuts::SearchProgress goOn = [](std::uint64_t, std::uint64_t) { return true; };
    cuts::SilenceParameters parameters = order.silences;
    parameters.acceptVariableBitRate = parameters.acceptVariableBitRate || order.acceptVariableBitRate;
    const cuts::SilenceSearch search =
        cuts::FindSilences(order.source, parameters, order.searchProgress ? order.searchProgress : goOn);
    app::RunOutcome outcome = app::RunOutcome::Refused;
    switch (search.status) {
    case cuts::SilenceSearchStatus::Found:
        outcome = app::RunOutcome::Completed;
        break;
    case cuts::SilenceSearchStatus::CannotOpen:
        return CannotOpen(order.source, false);
    case cuts::SilenceSearchStatus::Stopped:
        outcome = app::RunOutcome::Stopped;
        break;
    case cuts::SilenceSearchStatus::NotSplittable:
    case cuts::SilenceSearchStatus::DecoderRefused:
        break;
    case cuts::SilenceSearchStatus::ReadFailed:
        outcome = app::RunOutcome::Failed;
        break;
    }
    if (outcome != app::RunOutcome::Completed) {
        SplitPlan plan = Refused(SplitPlanStatus::SearchEnded, outcome);
        plan.message = cuts::SilenceSearchMessage(search).text;
        return plan;
    }
    request.lines = PlaceAtSilences(request.lines, search.result, order.adjustSeconds, order.atSilences,
                                    order.silences.place);
    request.options.keepFromPosition = search.result.audioStartPosition.value_or(0);
    request.options.keepUntilPosition = search.result.audioEndPosition;
    return std::nullopt;
}

// N tracks of equal length: cut points at k / N of the audio's duration (with
// trim, of the audio between the silences at its ends), each counted from the
// audio start, so the searches add up to no drift.
std::optional<SplitPlan> PlanParts(int parts, SplitRequest& request) {
    request.lines = {cuts::CutPointAt(0)};
    SplitPreview whole = PreviewSplit(request);
    if (whole.outcome != app::RunOutcome::Completed) {
        return FromPreview(std::move(whole));
    }
    const std::int64_t from = request.options.keepFromPosition;
    const std::int64_t to = request.options.keepUntilPosition.value_or(whole.audioHundredths);
    if (to - from < parts) {
        return Refused(SplitPlanStatus::PartsTooShort);
    }
    if (from > 0) {
        request.lines.push_back(cuts::CutPointAt(static_cast<std::int32_t>(from)));
    }
    for (int k = 1; k < parts; ++k) {
        request.lines.push_back(cuts::CutPointAt(static_cast<std::int32_t>(from + (to - from) * k / parts)));
    }
    if (request.options.keepUntilPosition) {
        request.lines.push_back(cuts::CutPointAt(*request.options.keepUntilPosition));
    }
    return std::nullopt;
}

}  // namespace

SplitPlan PlanSplit(const SplitOrder& order) {
    const bool searches = order.atSilences || order.adjustSeconds || order.silences.trim;
    if (order.cutPositions.empty() && order.cueSheet.empty() && order.parts == 0 && !order.atSilences &&
        !order.silences.trim) {
        return Refused(SplitPlanStatus::NoCutPoint);
    }
    const std::string sourceText = app::PathText(order.source);
    SplitRequest request;
    cuts::DurationList list;
    if (!order.cueSheet.empty()) {
        cuts::CueImport sheet = cuts::ImportCueSheetFile(order.cueSheet, sourceText);
        if (sheet.status == cuts::CueImportStatus::CannotRead) {
            return CannotOpen(order.cueSheet, true);
        }
        if (sheet.status != cuts::CueImportStatus::Imported) {
            SplitPlan plan = Refused(SplitPlanStatus::CueRefused);
            plan.message = cuts::CueImportMessage(sheet.status);
            return plan;
        }
        list = std::move(sheet.list);
        request.options.albumTitle = sheet.albumTitle;
        request.options.albumArtist = sheet.albumPerformer;
    }
    for (const std::int32_t position : order.cutPositions) {
        list.AddCutPointAt(cuts::CutPointAt(position));  // a time already listed is dropped
    }
    request.lines = list.Lines();
    if (searches) {
        if (std::optional<SplitPlan> failed = PlaceCutsAtSilences(order, request)) {
            return std::move(*failed);
        }
        // Cutting at silences that are not there would copy the whole source
        // under a track's name; trimming it is what trim asks.
        if (order.atSilences && request.lines.size() < 2 && !order.silences.trim) {
            return Refused(SplitPlanStatus::NoSilenceFound);
        }
    }
    if (order.equalSegments && request.lines.size() < 2) {
        return Refused(SplitPlanStatus::EqualNeedsLength);
    }
    // The analysis stores the facts in a list, as on the split page.
    app::PropertyList* properties = app::CreatePropertyList(nullptr, nullptr, 0, nullptr);
    const mp3::SourceReport report = mp3::CheckSource(order.source, properties, order.acceptVariableBitRate);
    app::DestroyPropertyList(properties);
    if (!report.accepted) {
        if (report.message.text.empty()) {
            return CannotOpen(order.source, true);
        }
        SplitPlan plan = Refused(SplitPlanStatus::SourceRefused);
        plan.message = report.message.text;
        plan.file = order.source;
        return plan;
    }
    std::string folder = app::PathText(order.folder);
    // A chosen folder always ends with its separator, as the folder chooser gives it.
    if (!folder.empty() && !IsFolderSeparator(folder.back())) {
        folder += kFolderSeparator;
    }
    request.source = order.source;
    request.stream = report.facts;
    request.nameTemplate = order.nameTemplate;
    request.folder = app::TextPath(folder);
    request.equalSegments = order.equalSegments;
    request.options.gapless = order.gapless;
    request.options.tagTracks = order.tagTracks;
    request.options.acceptVariableBitRate = order.acceptVariableBitRate;
    request.options.trackDigits = order.trackDigits;
    request.options.trackDigitsFromCount = order.trackDigitsFromCount;
    request.options.fileField = order.fileField;
    request.options.existing = order.existing;
    if (order.parts > 0) {
        if (std::optional<SplitPlan> refused = PlanParts(order.parts, request)) {
            return std::move(*refused);
        }
    }
    // Every track is planned and named before the first byte is written.
    SplitPreview preview = PreviewSplit(request);
    if (preview.outcome != app::RunOutcome::Completed) {
        return FromPreview(std::move(preview));
    }
    SplitPlan plan;
    plan.request = std::move(request);
    plan.preview = std::move(preview);
    return plan;
}

}  // namespace coupilo::split
