#pragma once
// A whole split order, as a script gives it (every choice at once, the cut
// times already read), turned into a checked plan: the duration list built from
// the CUE sheet, the times, the silence search or equal parts, the source
// analysed, and every track planned and named as the run would write it. Nothing
// is printed or written; a refusal comes back as a value naming what to say.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "app/output_file.h"
#include "app/run_protocol.h"
#include "cuts/silence_detector.h"
#include "split/split_request.h"
#include "split/split_worker.h"

namespace coupilo::split {

struct SplitOrder {
    std::filesystem::path source;
    std::filesystem::path cueSheet;          // empty: none; its tracks are listed first
    std::vector<std::int32_t> cutPositions;  // hundredths from the start, in the order given
    bool equalSegments = false;              // tracks as long as the shortest cut above zero
    int parts = 0;                           // that many tracks of equal length; 0: none
    // A cut in each silence found; `silences` are the search's parameters, and
    // silences.trim leaves out the silence before the audio and after it.
    bool atSilences = false;
    std::optional<double> adjustSeconds;  // listed cuts moved into a silence this near
    cuts::SilenceParameters silences;
    // Asked while the silence search decodes, as FindSilences asks it; false stops.
    cuts::SearchProgress searchProgress;
    std::string nameTemplate;      // UTF-8
    std::filesystem::path folder;  // empty: the source's folder; a separator is added
    int trackDigits = 0;
    bool trackDigitsFromCount = false;  // as SplitOptions
    FileField fileField = FileField::UpToFirstDot;
    app::OutputReplace existing = app::OutputReplace::Replace;
    bool gapless = false;
    bool tagTracks = false;
    bool acceptVariableBitRate = false;  // as SplitOptions has it
};

// Why a plan could not be made; Planned when it was.
enum class SplitPlanStatus {
    Planned,
    NoCutPoint,        // no time, sheet, parts, silences or trim
    EqualNeedsLength,  // equal segments with no cut above zero
    CannotOpen,        // `file` cannot be opened: the sheet, or the source (with `reason`)
    CueRefused,        // the sheet was read but not imported: `message`
    SearchEnded,       // the silence search did not find: `message`; `outcome` Stopped when
                       // searchProgress stopped it
    NoSilenceFound,    // atSilences without trim, and nothing to cut at
    SourceRefused,     // the analysis refuses the source: `message`
    PreviewRefused,    // intake refuses the request: `message`, `file`, `reason`, `outcome`
    PartsTooShort,     // fewer hundredths of audio than parts
};

struct SplitPlan {
    SplitPlanStatus status = SplitPlanStatus::Planned;
    app::RunOutcome outcome = app::RunOutcome::Completed;  // Refused, Failed or Stopped when not Planned
    std::string message;         // the engine's own text for the refusal, when it has one
    std::filesystem::path file;  // the file the refusal concerns, if any
    std::error_code reason;      // and the system's reason, if any
    SplitRequest request;        // what SplitWorker is given, when Planned
    SplitPreview preview;        // what it would write; PreviewRefused: the refusal
};

// The order checked in the order a script's user knows: the cut point asked
// for, the sheet, the silence search, equal segments, the source's analysis,
// then every track. Runs the search on the calling thread.
SplitPlan PlanSplit(const SplitOrder& order);

}  // namespace coupilo::split
