#pragma once
// What finding cut points says to the user, character for character (UTF-8):
// the silence search's texts. "%s" stands for the decoder's own words (with
// their brackets, or nothing), "%d" for a number of cut points.
#include <string>

#include "app/run_protocol.h"

namespace coupilo::cuts {

enum class CutMessageId {
    SilenceCannotRead,    // the source cannot be opened or read any more
    SilenceNoAudio,       // the decoder finds no audio in the source; "%s"
    SilenceReadFailed,    // a read or the decoder failed part way; "%s"
    SilenceStopped,       // the user stopped the search
    SilenceNoneFound,     // the search ended without a cut point
    SilenceReplaceList,   // the question before the duration list is replaced; "%d"
};

struct CutMessage {
    std::string text;
    app::MessageIcon icon = app::MessageIcon::None;
};

// The message as it stands in the table.
CutMessage CutMessageFor(CutMessageId id);

}  // namespace coupilo::cuts
