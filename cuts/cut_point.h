#pragma once
// Cut points: the times at which a split cuts, as the user lists them
// (cumulative "mmm:ss.pp" from the start of the source), and the duration list
// that holds them. The list knows no toolkit; the split page shows it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace coupilo::cuts {

inline constexpr std::size_t kMaxNameChars = 100;     // artist and title, each
inline constexpr std::size_t kTypedTimeChars = 9;     // of the time edit, the rest is cut
inline constexpr std::int32_t kLatestPosition = 5'999'999;  // 999:59.99

struct CutPoint {
    std::string artist;     // at most 100 characters; fills %artist%
    std::string title;      // at most 100 characters; fills %title%
    std::string timeText;   // "mmm:ss.pp", the text of its line
    std::int32_t position = 0;  // hundredths of a second from the start of the source
};

struct CutTime {
    unsigned minutes = 0;
    unsigned seconds = 0;
    unsigned hundredths = 0;
    std::int32_t Position() const;  // minutes x 6000 + seconds x 100 + hundredths
    static CutTime At(std::int32_t position);  // the time of a position (0 for one below 0)
    friend bool operator==(const CutTime&, const CutTime&) = default;
};

// Reads a time as the conversion "%3u:%2u.%2u" does: white space skipped before
// each number, at most 3, 2 and 2 digits, the colon and point right after the
// number before them, the rest ignored, missing hundredths 0. Refused (empty):
// fewer than two numbers, seconds above 59, or a sign before any number.
std::optional<CutTime> ParseCutTime(std::string_view text);

// "%03u:%02u.%02u".
std::string FormatCutTime(const CutTime& time);

// The cut point at `position` hundredths (0 or more), in the list's fixed time
// text, with no artist or title.
CutPoint CutPointAt(std::int32_t position);

// A media player's position in milliseconds as the time text of its cut point,
// converted in IEEE doubles as the player grab has always done (so 1040 ms gives
// "000:01.03"). Empty for an answer below -1; -1 gives "000:00.00". From 1000
// minutes on the text has four minute digits, which AddCutPoint refuses. Takes
// 64 bits so a player's answer is never narrowed into a wrong but valid time.
std::optional<std::string> PlayerPositionText(std::int64_t milliseconds);

// Cuts a text to at most `maxChars` characters, never inside a UTF-8 sequence.
std::string CutToChars(std::string_view text, std::size_t maxChars);

// The duration list: lines in text order (which is time order), no two equal
// positions, and, when not empty, the zero entry "000:00.00" as line 0. At most
// one line is selected.
class DurationList {
public:
    // Adds the record whose timeText holds the text to parse. Refused, with the
    // list unchanged: text that does not parse, or a position already listed.
    // An empty list gets the zero entry first. The stored text is the parsed time
    // in the fixed form, artist and title are cut to 100 characters, and the line
    // that was selected stays selected. Answers the index of the new line.
    std::optional<int> AddCutPoint(CutPoint record);
    // The same for a record whose position is given (hundredths, 0 or more)
    // instead of its text: any position, also beyond 999:59.99 (whose text then
    // has more minute digits). A position already listed is refused.
    std::optional<int> AddCutPointAt(CutPoint record);
    // The time edit's text, cut to its first 9 characters, as a new cut point.
    std::optional<int> AddTypedCutPoint(std::string_view editText);
    // Removes the selected line, unless it is the zero entry while other lines
    // exist; then selects the line that took its place, if any.
    void RemoveCutPoint();
    void ClearDurationList();

    int Count() const { return static_cast<int>(m_lines.size()); }
    const CutPoint& Line(int line) const { return m_lines.at(static_cast<std::size_t>(line)); }
    const std::vector<CutPoint>& Lines() const { return m_lines; }
    // Sets the artist and title of a line, each cut to 100 characters.
    void SetTrackInfo(int line, std::string_view artist, std::string_view title);

    std::optional<int> Selected() const { return m_selected; }
    void Select(std::optional<int> line);  // a line that does not exist selects none

private:
    std::optional<int> Insert(CutPoint record);  // record.position set
    std::vector<CutPoint> m_lines;
    std::optional<int> m_selected;
};

}  // namespace coupilo::cuts
