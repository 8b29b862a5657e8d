#pragma once
// What the split run says to the user, character for character (UTF-8). The
// inner and trailing blanks belong to the texts. A text that names a file holds
// "%s" where the name goes.
#include <string>
#include <vector>

#include "app/run_protocol.h"
#include "split/tag_budget.h"

namespace coupilo::split {

enum class SplitMessageId {
    InvalidTemplate,      // the name template holds a forbidden character
    EqualNeedsCutPoint,   // equal-segment mode with fewer than two list lines
    EmptyList,            // the duration list is empty
    CreationError,        // the source cannot be read, or a track cannot be written
    Stopped,              // the user stopped the run
    Completed,            // every track written
    FreeFormat,           // a free-format source has no block size
    NameTooLong,          // a track path beyond the platform's limits
    DuplicateName,        // two tracks would get the same name
    FileExists,           // a track would replace a file that is to be kept
    NoTrackKept,          // every track lies outside the part of the source to keep
    GaplessVariableBitRate,  // gapless tracks of a source whose bit rate changes
};

struct SplitMessage {
    std::string text;
    app::MessageIcon icon = app::MessageIcon::None;
};

// The message as it stands in the table.
SplitMessage SplitMessageFor(SplitMessageId id);
// The message with `name` in place of its "%s", for one that names a file.
SplitMessage SplitMessageFor(SplitMessageId id, const std::string& name);

// The warning of a run whose tracks' tags go without the source's frames that
// would take its tag past kTagBudgetBytes.
std::string SkippedTagFramesWarning(const std::vector<SkippedTagFrame>& skipped);

// " Etat : Création... [%03d]" with the 1-based track number.
std::string SplitStatusText(int trackNumber);

}  // namespace coupilo::split
