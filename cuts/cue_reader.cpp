#include "cuts/cue_reader.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>

#include "cuts/cue_sheet.h"

namespace coupilo::cuts {

namespace {

constexpr std::int64_t kNumberCap = 1'000'000'000;  // larger numbers read as this: beyond every range
constexpr std::int64_t kMaxIndexNumber = 99;
constexpr std::int64_t kMaxSeconds = 59;

// The statements of the format, those read here and those skipped.
constexpr std::string_view kKeywords[] = {
    "CATALOG", "CDTEXTFILE", "FILE", "FLAGS", "INDEX", "ISRC", "PERFORMER",
    "POSTGAP", "PREGAP", "REM", "SONGWRITER", "TITLE", "TRACK",
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

struct IndexLine {
    std::int64_t number = 0;
    std::int64_t frames = 0;
};

// One pass over the text; every position is looked at a bounded number of
// times, so a sheet of one long line costs no more than one of many.
class SheetScanner {
public:
    explicit SheetScanner(std::string_view text) : m_text(text) {}

    bool AtEnd() const { return m_at >= m_text.size(); }

    // The rest of the line and its end (LF, CR LF or CR).
    void SkipLine() {
        while (!AtLineEnd()) {
            ++m_at;
        }
        if (AtEnd()) {
            return;
        }
        if (m_text[m_at] == '\r' && m_at + 1 < m_text.size() && m_text[m_at + 1] == '\n') {
            ++m_at;
        }
        ++m_at;
    }

    // The keyword that starts a line, after its blanks; empty on a blank line.
    std::string_view Keyword() {
        SkipBlanks();
        const std::size_t start = m_at;
        while (!AtLineEnd() && !IsBlank(m_text[m_at])) {
            ++m_at;
        }
        return m_text.substr(start, m_at - start);
    }

    // The value after TITLE, PERFORMER or FILE; none when the line ends first.
    std::optional<std::string> Value(bool isFileName) {
        SkipBlanks();
        if (AtLineEnd()) {
            return std::nullopt;
        }
        if (m_text[m_at] == '"') {
            return QuotedValue();
        }
        return BareValue(isFileName);
    }

    // "nn" of a TRACK line: in range when a number from 1 to 99 stands alone.
    bool TrackNumberInRange() {
        SkipBlanks();
        const std::optional<std::int64_t> number = Number();
        return number && *number >= 1 && *number <= kMaxCueTracks &&
               (AtLineEnd() || IsBlank(m_text[m_at]));
    }

    // "nn mm:ss:ff" or "nn frames" and nothing more; none for any other form.
    std::optional<IndexLine> Index() {
        SkipBlanks();
        const std::optional<std::int64_t> number = Number();
        if (!number || *number > kMaxIndexNumber || !Blanks()) {
            return std::nullopt;
        }
        const std::optional<std::int64_t> first = Number();
        if (!first) {
            return std::nullopt;
        }
        IndexLine index{*number, *first};
        SkipBlanks();
        if (At(':')) {
            const std::optional<std::int64_t> seconds = Colon() ? Number() : std::nullopt;
            const std::optional<std::int64_t> frames = seconds && Colon() ? Number() : std::nullopt;
            if (!frames || *seconds > kMaxSeconds || *frames >= kCueFramesPerSecond) {
                return std::nullopt;
            }
            index.frames = (*first * 60 + *seconds) * kCueFramesPerSecond + *frames;
        }
        SkipBlanks();
        if (!AtLineEnd()) {
            return std::nullopt;
        }
        return index;
    }

private:
    bool AtLineEnd() const { return AtEnd() || IsLineEnd(m_text[m_at]); }
    bool At(char c) const { return !AtEnd() && m_text[m_at] == c; }

    void SkipBlanks() {
        while (!AtEnd() && IsBlank(m_text[m_at])) {
            ++m_at;
        }
    }

    bool Blanks() {
        const std::size_t start = m_at;
        SkipBlanks();
        return m_at > start;
    }

    bool Colon() {
        SkipBlanks();
        if (!At(':')) {
            return false;
        }
        ++m_at;
        SkipBlanks();
        return true;
    }

    // Decimal digits, saturating at kNumberCap; none when there is no digit.
    std::optional<std::int64_t> Number() {
        std::int64_t value = 0;
        bool any = false;
        while (!AtEnd() && m_text[m_at] >= '0' && m_text[m_at] <= '9') {
            value = std::min(value * 10 + (m_text[m_at] - '0'), kNumberCap);
            any = true;
            ++m_at;
        }
        return any ? std::optional<std::int64_t>(value) : std::nullopt;
    }

    // From the opening quote at m_at. Each byte is looked at by one such scan
    // at most: a scan that reaches the end of the text looked at no line that
    // begins with a keyword, so no value starts after it.
    std::string QuotedValue() {
        std::string value;
        std::size_t firstLineBytes = std::string::npos;  // of `value`, at its first line end
        std::size_t firstLineEnd = std::string::npos;
        for (std::size_t at = m_at + 1; at < m_text.size(); ++at) {
            const char c = m_text[at];
            if (c == '\\' && at + 1 < m_text.size() && m_text[at + 1] == '"') {
                value += '"';
                ++at;
            } else if (c == '"') {
                m_at = at + 1;
                return value;
            } else if (IsLineEnd(c)) {
                if (firstLineEnd == std::string::npos) {
                    firstLineBytes = value.size();
                    firstLineEnd = at;
                }
                const bool crLf = c == '\r' && at + 1 < m_text.size() && m_text[at + 1] == '\n';
                const std::size_t next = at + (crLf ? 2 : 1);
                if (BeginsWithKeyword(next)) {
                    break;
                }
                value.append(m_text.substr(at, next - at));
                at = next - 1;
            } else {
                value += c;
            }
        }
        // Left open: the value is the rest of its own line.
        if (firstLineEnd == std::string::npos) {
            m_at = m_text.size();
            return value;
        }
        value.resize(firstLineBytes);
        m_at = firstLineEnd;
        return value;
    }

    // Whether the line that starts at `at` begins with a keyword of the format.
    bool BeginsWithKeyword(std::size_t at) const {
        while (at < m_text.size() && IsBlank(m_text[at])) {
            ++at;
        }
        const std::size_t start = at;
        while (at < m_text.size() && !IsBlank(m_text[at]) && !IsLineEnd(m_text[at])) {
            ++at;
        }
        const std::string_view word = m_text.substr(start, at - start);
        return std::find(std::begin(kKeywords), std::end(kKeywords), word) != std::end(kKeywords);
    }

    std::string BareValue(bool isFileName) {
        const std::size_t start = m_at;
        while (!AtLineEnd()) {
            ++m_at;
        }
        std::string_view value = m_text.substr(start, m_at - start);
        auto trimEnd = [](std::string_view text) {
            while (!text.empty() && IsBlank(text.back())) {
                text.remove_suffix(1);
            }
            return text;
        };
        value = trimEnd(value);
        if (isFileName) {
            const std::size_t lastBlank = value.find_last_of(" \t");
            if (lastBlank != std::string_view::npos) {
                value = trimEnd(value.substr(0, lastBlank));
            }
        }
        return std::string(value);
    }

    std::string_view m_text;
    std::size_t m_at = 0;
};

}  // namespace

CueSheetText ReadCueSheet(std::string_view text) {
    CueSheetText sheet;
    SheetScanner in(text);
    std::string fileName;
    while (!in.AtEnd()) {
        const std::string_view keyword = in.Keyword();
        CueTrackEntry* track = sheet.tracks.empty() ? nullptr : &sheet.tracks.back();
        if (keyword == "FILE") {
            if (std::optional<std::string> name = in.Value(true)) {
                fileName = std::move(*name);
            }
        } else if (keyword == "TRACK") {
            CueTrackEntry entry;
            entry.fileName = fileName;
            entry.numberInRange = in.TrackNumberInRange();
            sheet.tracks.push_back(std::move(entry));
        } else if (keyword == "INDEX") {
            ++sheet.indexLines;
            const std::optional<IndexLine> index = in.Index();
            if (index && track != nullptr && index->number <= 1) {
                (index->number == 0 ? track->index00 : track->index01) =
                    CueIndexEntry{index->frames, fileName};
            }
        } else if (keyword == "TITLE" || keyword == "PERFORMER") {
            if (std::optional<std::string> value = in.Value(false)) {
                std::optional<std::string>& slot =
                    keyword == "TITLE" ? (track ? track->title : sheet.title)
                                       : (track ? track->performer : sheet.performer);
                slot = std::move(*value);
            }
        }
        in.SkipLine();
    }
    return sheet;
}

std::string_view CueBaseName(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace coupilo::cuts
