#pragma once
// What the join run and the join page say to the user, character for character
// (UTF-8). A text that names a file holds "%s" where the path goes.
#include <string>

#include "app/run_protocol.h"

namespace coupilo::join {

enum class JoinMessageId {
    Completed,              // every input copied
    FieldsMissing,          // the page: no destination, or fewer than two inputs
    DestinationIsInput,     // the destination names one of the inputs
    DestinationNotCreated,  // said by the command-line tool; the page stays silent
    InputNotOpened,         // an input that cannot be opened
    InputCopyFailed,        // a read of an input or a write of the destination failed
    DestinationNotWritten,  // the destination could not be finished (closing it failed)
    Stopped,                // said by the command-line tool when a run was stopped
    InputNotReadable,       // the format check: an input that cannot be opened or read
    InputNotMp3,            // the format check: an input with no Layer III frame
    // The format check: "%s" the input, "%p" the first input, "%f" and "%g" their formats.
    FormatMismatch,
    DestinationExists,      // the destination is a file that is to be kept
};

struct JoinMessage {
    std::string text;
    app::MessageIcon icon = app::MessageIcon::None;
};

// The message, with `path` in place of its "%s" when it names a file.
JoinMessage JoinMessageFor(JoinMessageId id, const std::string& path = {});

// " Etat : Joindre... [%03d]" with the 1-based input number.
std::string JoinStatusText(int inputNumber);

}  // namespace coupilo::join
