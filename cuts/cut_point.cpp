#include "cuts/cut_point.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <iterator>

namespace coupilo::cuts {
namespace {

constexpr std::int32_t kHundredthsPerMinute = 6000;
constexpr std::int32_t kHundredthsPerSecond = 100;
constexpr unsigned kLatestSecond = 59;
constexpr char kZeroEntryText[] = "000:00.00";

// The white space that the formatted-input conversions skip, as isspace() in the
// "C" locale: blank, \t, \n, \v, \f, \r. Written out so the parse never depends
// on the process's locale.
bool IsScanSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads one "%<width>u" field at `at`: skips white space, then takes up to
// `width` digits. Answers false when no digit follows the white space. A sign
// where the digits should start sets `sawSign`: the conversion would read it and
// turn "-5" into a huge unsigned value, which no time can hold.
bool ScanUnsigned(std::string_view text, std::size_t& at, std::size_t width, unsigned& value,
                  bool& sawSign) {
    while (at < text.size() && IsScanSpace(text[at])) {
        ++at;
    }
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        sawSign = true;
        return false;
    }
    std::size_t digits = 0;
    unsigned read = 0;
    while (digits < width && at < text.size() && IsDigit(text[at])) {
        read = read * 10 + static_cast<unsigned>(text[at] - '0');
        ++at;
        ++digits;
    }
    if (digits == 0) {
        return false;
    }
    value = read;
    return true;
}

// A literal of the format matches only the very next character: no white space is
// skipped before it.
bool ScanLiteral(std::string_view text, std::size_t& at, char literal) {
    if (at < text.size() && text[at] == literal) {
        ++at;
        return true;
    }
    return false;
}

// Forces a product to be rounded to a double on its own. Without it a compiler may
// fuse the product with the difference that follows (a multiply-add, or x87 excess
// precision), and the player's grab would list some times one hundredth off from
// the conversion it has always made.
double RoundedToDouble(double value) {
    volatile double stored = value;
    return stored;
}

bool IsContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

std::int32_t CutTime::Position() const {
    return static_cast<std::int32_t>(hundredths) +
           static_cast<std::int32_t>(seconds) * kHundredthsPerSecond +
           static_cast<std::int32_t>(minutes) * kHundredthsPerMinute;
}

CutTime CutTime::At(std::int32_t position) {
    const auto at = static_cast<unsigned>(std::max(position, 0));
    return CutTime{at / kHundredthsPerMinute, at / kHundredthsPerSecond % 60, at % kHundredthsPerSecond};
}

CutPoint CutPointAt(std::int32_t position) {
    CutPoint point;
    point.timeText = FormatCutTime(CutTime::At(position));
    point.position = position;
    return point;
}

std::optional<CutTime> ParseCutTime(std::string_view text) {
    // "%3u:%2u.%2u": the scan stops at the first thing that does not fit, and only
    // the count of numbers read so far matters.
    CutTime time;
    std::size_t at = 0;
    bool sawSign = false;
    int numbers = 0;
    if (ScanUnsigned(text, at, 3, time.minutes, sawSign)) {
        ++numbers;
        if (ScanLiteral(text, at, ':') && ScanUnsigned(text, at, 2, time.seconds, sawSign)) {
            ++numbers;
            if (ScanLiteral(text, at, '.') &&
                ScanUnsigned(text, at, 2, time.hundredths, sawSign)) {
                ++numbers;
            }
        }
    }
    if (sawSign || numbers < 2 || time.seconds > kLatestSecond) {
        return std::nullopt;
    }
    return time;
}

std::string FormatCutTime(const CutTime& time) {
    char text[40];  // three unsigned fields of up to 10 digits, ':' and '.'
    const int length = std::snprintf(text, sizeof text, "%03u:%02u.%02u", time.minutes,
                                     time.seconds, time.hundredths);
    assert(length > 0 && static_cast<std::size_t>(length) < sizeof text);
    return std::string(text, static_cast<std::size_t>(length));
}

std::optional<std::string> PlayerPositionText(std::int64_t milliseconds) {
    // Below -1 the minutes or seconds would come out negative: no time text.
    if (milliseconds < -1) {
        return std::nullopt;
    }
    // Every step in doubles, each conversion to an integer truncating toward zero.
    // k1 and k2 are the doubles nearest to 1/60000 and 1/60. The results are the
    // player's time cut to hundredths, or one hundredth below it for about 1.8 % of
    // the whole milliseconds (1040 ms gives 000:01.03). Seconds always come out
    // 0 to 59 and hundredths 0 to 99; from 1000 minutes on the minutes take four
    // digits or more, which the three-digit parse refuses when the text is listed.
    constexpr double k1 = 1.0 / 60000.0;
    constexpr double k2 = 1.0 / 60.0;
    const double x = RoundedToDouble(static_cast<double>(milliseconds) * k1);
    const auto minutes = static_cast<unsigned long long>(x);  // x < 2^63 / 60000
    const double f = x - static_cast<double>(minutes);
    const auto seconds = static_cast<unsigned>(RoundedToDouble(f * 60.0));
    const double beyondSeconds = f - RoundedToDouble(static_cast<double>(seconds) * k2);
    const auto hundredths = static_cast<unsigned>(RoundedToDouble(beyondSeconds * 6000.0));

    char text[40];
    const int length =
        std::snprintf(text, sizeof text, "%03llu:%02u.%02u", minutes, seconds, hundredths);
    assert(length > 0 && static_cast<std::size_t>(length) < sizeof text);
    return std::string(text, static_cast<std::size_t>(length));
}

std::string CutToChars(std::string_view text, std::size_t maxChars) {
    // A character is a byte that is not a UTF-8 continuation byte, with the
    // continuation bytes after it. The cut falls just before character maxChars + 1,
    // so a sequence is never split; a stray continuation byte at the start counts as
    // a character of its own.
    std::size_t chars = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (at == 0 || !IsContinuationByte(text[at])) {
            if (chars == maxChars) {
                return std::string(text.substr(0, at));
            }
            ++chars;
        }
    }
    return std::string(text);
}

std::optional<int> DurationList::AddCutPoint(CutPoint record) {
    const std::optional<CutTime> time = ParseCutTime(record.timeText);
    if (!time) {
        return std::nullopt;
    }
    record.position = time->Position();
    return Insert(std::move(record));
}

std::optional<int> DurationList::AddCutPointAt(CutPoint record) {
    if (record.position < 0) {
        return std::nullopt;
    }
    return Insert(std::move(record));
}

std::optional<int> DurationList::Insert(CutPoint record) {
    if (m_lines.empty() && record.position != 0) {
        CutPoint zeroEntry;
        zeroEntry.timeText = kZeroEntryText;
        m_lines.push_back(std::move(zeroEntry));
    } else {
        const bool listed =
            std::any_of(m_lines.begin(), m_lines.end(),
                        [&](const CutPoint& line) { return line.position == record.position; });
        if (listed) {
            return std::nullopt;
        }
    }
    record.timeText = FormatCutTime(CutTime::At(record.position));
    // A record may come from elsewhere than the track-info edit (a cue sheet), so
    // its names are held to their limit here too.
    record.artist = CutToChars(record.artist, kMaxNameChars);
    record.title = CutToChars(record.title, kMaxNameChars);

    // In time order; up to 999:59.99 every text has the fixed form "mmm:ss.pp",
    // so that is also the order of the texts.
    const auto place = std::lower_bound(
        m_lines.begin(), m_lines.end(), record.position,
        [](const CutPoint& line, std::int32_t position) { return line.position < position; });
    const int index = static_cast<int>(std::distance(m_lines.begin(), place));
    m_lines.insert(place, std::move(record));
    // The selected line stays selected: its index moves down when a line goes in
    // before it.
    if (m_selected && *m_selected >= index) {
        ++*m_selected;
    }
    return index;
}

std::optional<int> DurationList::AddTypedCutPoint(std::string_view editText) {
    CutPoint record;
    record.timeText = CutToChars(editText, kTypedTimeChars);
    return AddCutPoint(std::move(record));
}

void DurationList::RemoveCutPoint() {
    if (!m_selected) {
        return;
    }
    const int line = *m_selected;
    // The zero entry is the start of the first track: it goes only as the last line.
    if (m_lines.size() >= 2 && m_lines[static_cast<std::size_t>(line)].position == 0) {
        return;
    }
    m_lines.erase(m_lines.begin() + line);
    Select(line);  // the line that took its place, or none after the last
}

void DurationList::ClearDurationList() {
    m_lines.clear();
    m_selected = std::nullopt;
}

void DurationList::SetTrackInfo(int line, std::string_view artist, std::string_view title) {
    if (line < 0 || line >= Count()) {
        return;
    }
    CutPoint& record = m_lines[static_cast<std::size_t>(line)];
    record.artist = CutToChars(artist, kMaxNameChars);
    record.title = CutToChars(title, kMaxNameChars);
}

void DurationList::Select(std::optional<int> line) {
    if (line && *line >= 0 && *line < Count()) {
        m_selected = line;
    } else {
        m_selected = std::nullopt;
    }
}

}  // namespace coupilo::cuts
