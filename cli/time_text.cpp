#include "cli/time_text.h"

#include <limits>
#include <vector>

namespace coupilo::cli {
namespace {

constexpr std::int64_t kHundredthsPerSecond = 100;
constexpr std::int64_t kHundredthsPerMinute = 60 * kHundredthsPerSecond;
constexpr std::int64_t kHundredthsPerHour = 60 * kHundredthsPerMinute;
constexpr int kMaxFields = 3;  // H:MM:SS
constexpr int kFractionDigitsKept = 2;
// The latest time a position of the engine holds (5965:13:56.47): far beyond
// the end of any stream, so a time past a stream's end is taken and named as
// such by the split, not here.
constexpr std::int64_t kLatestHundredths = std::numeric_limits<std::int32_t>::max();

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// One run of digits; empty when `text` is not all digits. A value past the
// latest time saturates, so a long leading field cannot overflow.
struct Field {
    std::int64_t value = 0;
    std::size_t digits = 0;
};
std::optional<Field> ReadDigits(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    Field field;
    for (const char c : text) {
        if (!IsDigit(c)) {
            return std::nullopt;
        }
        if (field.value <= kLatestHundredths) {
            field.value = field.value * 10 + (c - '0');
        }
        ++field.digits;
    }
    return field;
}

}  // namespace

TimeText ParseTimeText(std::string_view text) {
    const TimeText malformed{TimeTextStatus::Malformed, 0};
    text = Trimmed(text);

    // The fraction: after the first point or comma, one digit or more.
    std::int64_t fraction = 0;
    if (const std::size_t mark = text.find_first_of(".,"); mark != std::string_view::npos) {
        const std::optional<Field> digits = ReadDigits(text.substr(mark + 1));
        if (!digits) {
            return malformed;
        }
        const std::string_view kept = text.substr(mark + 1, kFractionDigitsKept);
        fraction = ReadDigits(kept)->value * (kept.size() == 1 ? 10 : 1);
        text = text.substr(0, mark);
    }

    std::vector<Field> fields;
    for (;;) {
        const std::size_t colon = text.find(':');
        const std::optional<Field> field = ReadDigits(text.substr(0, colon));
        if (!field || fields.size() == kMaxFields) {
            return malformed;
        }
        fields.push_back(*field);
        if (colon == std::string_view::npos) {
            break;
        }
        text.remove_prefix(colon + 1);
    }
    // Every field after the leading one: one or two digits, below 60.
    for (std::size_t i = 1; i < fields.size(); ++i) {
        if (fields[i].digits > 2 || fields[i].value >= 60) {
            return malformed;
        }
    }
    static constexpr std::int64_t kUnits[kMaxFields][kMaxFields] = {
        {kHundredthsPerSecond, 0, 0},
        {kHundredthsPerMinute, kHundredthsPerSecond, 0},
        {kHundredthsPerHour, kHundredthsPerMinute, kHundredthsPerSecond},
    };
    std::int64_t total = fraction;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        total += fields[i].value * kUnits[fields.size() - 1][i];
    }
    if (total > kLatestHundredths) {
        return TimeText{TimeTextStatus::TooLate, 0};
    }
    return TimeText{TimeTextStatus::Accepted, static_cast<std::int32_t>(total)};
}

std::string TimeTextMessage(TimeTextStatus status, std::string_view option, std::string_view text) {
    std::string message = std::string(option) + " : « " + std::string(text) + " » ";
    if (status == TimeTextStatus::TooLate) {
        return message +
               "dépasse le temps le plus grand, 5965:13:56.47 ; voir --help .";
    }
    return message +
           "n'est pas un temps : écrivez SS, M:SS ou H:MM:SS, avec au besoin une fraction .F ou ,F "
           "(par exemple 90, 4:30.25, 1:02:03) ; voir --help .";
}

}  // namespace coupilo::cli
