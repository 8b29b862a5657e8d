#pragma once
// The times the command line takes (--at): blanks and tabs around the text
// ignored, then SS, M:SS or H:MM:SS, each with an optional fraction .F or ,F.
// Stricter than the window's time field: a text is read whole or refused.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace coupilo::cli {

enum class TimeTextStatus {
    Accepted,
    Malformed,  // not one of the three forms
    TooLate,    // beyond 5965:13:56.47, the latest time a position can hold
};

struct TimeText {
    TimeTextStatus status = TimeTextStatus::Malformed;
    std::int32_t hundredths = 0;  // from the start of the source, when Accepted
};

// SS alone is any number of seconds (90 is 1:30). In M:SS the seconds have one
// or two digits and are below 60; in H:MM:SS so have the minutes and seconds.
// The leading field may have any number of digits. The fraction's first two
// digits are hundredths (.5 is 50, .05 is 5); further digits are dropped.
TimeText ParseTimeText(std::string_view text);

// The message for a text that was refused, naming the option (e.g. "--at") and
// quoting the text as it was given.
std::string TimeTextMessage(TimeTextStatus status, std::string_view option, std::string_view text);

}  // namespace coupilo::cli
