#include "split/cue_sheet.h"

#include <libcue.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>

#include "app/file.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define COUPILO_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define COUPILO_LEAK_CHECKED 1
#endif
#endif

#ifdef COUPILO_LEAK_CHECKED
// Debian 12's libcue 2.2.1 does not free its disc record when it refuses a
// sheet (about 1 KB each time). The leak checker of sanitizer builds is told so
// here, beside the only caller, so that every program and test built with it
// passes whatever options it is run with.
extern "C" const char* __lsan_default_suppressions() { return "leak:libcue.so\n"; }
#endif

namespace coupilo::split {

namespace {

// ---- Text encodings -------------------------------------------------------

// Windows-1252 0x80-0x9F as Unicode; the five codes the code page leaves
// undefined (81, 8D, 8F, 90, 9D) map to the C1 controls of the same value, as
// the system's own conversion does. 0xA0-0xFF equal Latin-1.
constexpr char32_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        if (lead < 0x80) {
            ++at;
            continue;
        }
        std::size_t length = 0;
        char32_t c = 0;
        char32_t least = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, c = lead & 0x1F, least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, c = lead & 0x0F, least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, c = lead & 0x07, least = 0x10000;
        } else {
            return false;
        }
        if (text.size() - at < length) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[at + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            c = (c << 6) | (next & 0x3F);
        }
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            return false;
        }
        at += length;
    }
    return true;
}

std::string Windows1252ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    for (const char byte : text) {
        const auto b = static_cast<unsigned char>(byte);
        if (b < 0x80) {
            out += byte;
        } else if (b < 0xA0) {
            AppendUtf8(out, kWindows1252High[b - 0x80]);
        } else {
            AppendUtf8(out, b);
        }
    }
    return out;
}

// UTF-16 after its BOM; empty on an odd length or an unpaired surrogate.
std::optional<std::string> Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    if (bytes.size() % 2 != 0) {
        return std::nullopt;
    }
    auto unit = [&](std::size_t at) -> char32_t {
        const auto first = static_cast<unsigned char>(bytes[at]);
        const auto second = static_cast<unsigned char>(bytes[at + 1]);
        return bigEndian ? (first << 8 | second) : (second << 8 | first);
    };
    std::string out;
    for (std::size_t at = 0; at < bytes.size(); at += 2) {
        char32_t c = unit(at);
        if (c >= 0xDC00 && c <= 0xDFFF) {
            return std::nullopt;
        }
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (at + 4 > bytes.size()) {
                return std::nullopt;
            }
            const char32_t low = unit(at + 2);
            if (low < 0xDC00 || low > 0xDFFF) {
                return std::nullopt;
            }
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            at += 2;
        }
        AppendUtf8(out, c);
    }
    return out;
}

// The sheet as UTF-8 text without BOM; empty when it cannot be text.
std::optional<std::string> DecodeSheet(std::string_view bytes) {
    std::string text;
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        bytes.remove_prefix(3);
        // A BOM promises UTF-8; a sheet that breaks it was still most likely
        // written by a program of the Windows code page.
        text = IsValidUtf8(bytes) ? std::string(bytes) : Windows1252ToUtf8(bytes);
    } else if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
        std::optional<std::string> decoded = Utf16ToUtf8(bytes.substr(2), bytes[0] == '\xFE');
        if (!decoded) {
            return std::nullopt;
        }
        text = std::move(*decoded);
    } else {
        text = IsValidUtf8(bytes) ? std::string(bytes) : Windows1252ToUtf8(bytes);
    }
    // libcue reads a C string: a zero byte would end the sheet early, and no
    // text sheet holds one.
    if (text.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    // Lines ended by CR alone (old Macintosh programs) would be one line to
    // libcue, which takes CR for a blank.
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\r' && (at + 1 == text.size() || text[at + 1] != '\n')) {
            text[at] = '\n';
        }
    }
    return text;
}

// ---- Checks before parsing -------------------------------------------------

bool HasOverlongLine(std::string_view text) {
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        if (end - start > kMaxCueLineBytes) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// libcue keeps at most 99 tracks and writes every later one over the 99th, so
// the TRACK entries are counted here: the first word of a line, as libcue reads
// keywords (upper case only).
int CountTrackEntries(std::string_view text) {
    int count = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first != std::string_view::npos) {
            line.remove_prefix(first);
            if (line.starts_with("TRACK") &&
                (line.size() == 5 || line[5] == ' ' || line[5] == '\t')) {
                ++count;
            }
        }
        start = end + 1;
    }
    return count;
}

// libcue reads every number with atoi into an int and computes frames in int,
// so an absurd INDEX (a 10-digit index number or minute count) wraps round into
// a small, valid-looking time. An INDEX line is kept only when it has the form
// "INDEX nn mm:ss:ff" (nn at most 2 digits, mm at most 5, ss 0-59, ff 0-74,
// blanks allowed around the colons as libcue allows them) or "INDEX nn frames"
// (at most 7 digits). Any other INDEX line becomes an empty FLAGS statement,
// which sets nothing but keeps a track that had no other statement a track;
// the track then falls back to its other index or is left out.
constexpr std::string_view kIndexStandIn = "FLAGS";

class IndexLine {
public:
    explicit IndexLine(std::string_view line) : m_line(line) {}

    bool IsWellFormed() {
        SkipBlanks();
        if (!Word("INDEX") || !Blanks() || !Number(2)) {
            return false;
        }
        if (!Blanks()) {
            return false;
        }
        const std::optional<long> first = Number(7);
        if (!first) {
            return false;
        }
        SkipBlanks();
        if (At(':')) {
            if (*first > 99999) {
                return false;
            }
            const std::optional<long> seconds = Colon() ? Number(2) : std::nullopt;
            const std::optional<long> frames = seconds && Colon() ? Number(2) : std::nullopt;
            if (!frames || *seconds > 59 || *frames >= kCueFramesPerSecond) {
                return false;
            }
        }
        SkipBlanks();
        return m_at == m_line.size();
    }

private:
    bool IsBlank(char c) const { return c == ' ' || c == '\t' || c == '\r'; }
    void SkipBlanks() {
        while (m_at < m_line.size() && IsBlank(m_line[m_at])) {
            ++m_at;
        }
    }
    bool Blanks() {
        const std::size_t start = m_at;
        SkipBlanks();
        return m_at > start;
    }
    bool At(char c) const { return m_at < m_line.size() && m_line[m_at] == c; }
    bool Colon() {
        SkipBlanks();
        if (!At(':')) {
            return false;
        }
        ++m_at;
        SkipBlanks();
        return true;
    }
    bool Word(std::string_view word) {
        if (m_line.substr(m_at, word.size()) != word) {
            return false;
        }
        m_at += word.size();
        return true;
    }
    std::optional<long> Number(std::size_t maxDigits) {
        long value = 0;
        std::size_t digits = 0;
        while (m_at < m_line.size() && m_line[m_at] >= '0' && m_line[m_at] <= '9') {
            if (++digits > maxDigits) {
                return std::nullopt;
            }
            value = value * 10 + (m_line[m_at] - '0');
            ++m_at;
        }
        return digits == 0 ? std::nullopt : std::optional<long>(value);
    }

    std::string_view m_line;
    std::size_t m_at = 0;
};

void BlankMalformedIndexLines(std::string& text) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string_view line(text.data() + start, end - start);
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first != std::string_view::npos && line.substr(first).starts_with("INDEX") &&
            !IndexLine(line).IsWellFormed()) {
            text.replace(start, end - start, kIndexStandIn);
            end = start + kIndexStandIn.size();
        }
        start = end + 1;
    }
}

// ---- Parsing with libcue ---------------------------------------------------

// libcue's parser and lexer keep their state in globals: one parse at a time.
std::mutex& ParserMutex() {
    static std::mutex mutex;
    return mutex;
}

// libcue prints its syntax complaints on stderr; the engine shows nothing, so
// the standard error is sent to the null device for the time of a parse. If
// that cannot be done the parse goes on and the complaints are printed.
class StderrMute {
public:
    StderrMute() {
        std::fflush(stderr);
#ifdef _WIN32
        const int null = _open("NUL", _O_WRONLY);
        if (null < 0) {
            return;
        }
        m_saved = _dup(2);
        if (m_saved >= 0 && _dup2(null, 2) != 0) {
            _close(m_saved);
            m_saved = -1;
        }
        _close(null);
#else
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null < 0) {
            return;
        }
        m_saved = fcntl(2, F_DUPFD_CLOEXEC, 3);
        if (m_saved >= 0 && dup2(null, 2) < 0) {
            close(m_saved);
            m_saved = -1;
        }
        close(null);
#endif
    }
    ~StderrMute() {
        if (m_saved < 0) {
            return;
        }
        std::fflush(stderr);
#ifdef _WIN32
        _dup2(m_saved, 2);
        _close(m_saved);
#else
        dup2(m_saved, 2);
        close(m_saved);
#endif
    }
    StderrMute(const StderrMute&) = delete;
    StderrMute& operator=(const StderrMute&) = delete;

private:
    int m_saved = -1;
};

struct CdDeleter {
    void operator()(Cd* cd) const { cd_delete(cd); }
};
using CdPtr = std::unique_ptr<Cd, CdDeleter>;

struct SheetTrack {
    std::string fileName;  // as the sheet gives it, folder included; may be empty
    std::optional<std::int32_t> position;  // hundredths; empty when left out
    std::string artist;
    std::string title;
};

// A CD-TEXT value as the list keeps it: libcue leaves \" as it stands, and a
// quoted value may run over lines; names are one line.
std::string CleanValue(const char* value) {
    if (value == nullptr) {
        return {};
    }
    std::string out;
    for (const char* at = value; *at != '\0'; ++at) {
        if (at[0] == '\\' && at[1] == '"') {
            continue;  // the quote itself is taken next round
        }
        const auto b = static_cast<unsigned char>(*at);
        out += (b < 0x20 || b == 0x7F) ? ' ' : *at;
    }
    return out;
}

std::optional<std::int32_t> TrackStart(const Track* track) {
    // A missing index reads as -1; a huge mm:ss:ff overflows inside libcue, so
    // anything negative is treated as missing.
    long frames = track_get_index(track, 1);
    if (frames < 0) {
        frames = track_get_index(track, 0);
    }
    if (frames < 0) {
        return std::nullopt;
    }
    const std::int64_t hundredths =
        static_cast<std::int64_t>(frames) * 100 / kCueFramesPerSecond;
    if (hundredths > kLatestPosition) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(hundredths);
}

// The sheet's own TITLE and PERFORMER, outside any track.
struct SheetAlbum {
    std::string title;
    std::string performer;
};

// Parses `text` (UTF-8, no zero byte, no overlong line); empty when libcue
// refuses it.
std::optional<std::vector<SheetTrack>> ParseSheet(const std::string& text, SheetAlbum& album) {
    // libcue wants every statement ended by a line feed, and its end-of-input
    // state carries over from a refused parse to the next one: a line feed of
    // our own makes every sheet end the same way.
    const std::string input = text + '\n';
    std::lock_guard<std::mutex> lock(ParserMutex());
    CdPtr cd;
    {
        StderrMute mute;
        cd.reset(cue_parse_string(input.c_str()));
    }
    if (!cd) {
        return std::nullopt;
    }
    std::string discArtist;
    if (const Cdtext* discText = cd_get_cdtext(cd.get())) {
        discArtist = CleanValue(cdtext_get(PTI_PERFORMER, discText));
        album.title = CleanValue(cdtext_get(PTI_TITLE, discText));
        album.performer = discArtist;
    }
    const int count = std::clamp(cd_get_ntrack(cd.get()), 0, kMaxCueTracks);
    std::vector<SheetTrack> tracks;
    for (int number = 1; number <= count; ++number) {
        const Track* track = cd_get_track(cd.get(), number);
        if (track == nullptr) {
            continue;
        }
        SheetTrack sheetTrack;
        if (const char* name = track_get_filename(track)) {
            sheetTrack.fileName = name;
        }
        sheetTrack.position = TrackStart(track);
        if (const Cdtext* trackText = track_get_cdtext(track)) {
            const char* performer = cdtext_get(PTI_PERFORMER, trackText);
            sheetTrack.artist = performer != nullptr ? CleanValue(performer) : discArtist;
            sheetTrack.title = CleanValue(cdtext_get(PTI_TITLE, trackText));
        } else {
            sheetTrack.artist = discArtist;
        }
        tracks.push_back(std::move(sheetTrack));
    }
    return tracks;
}

// ---- File names ------------------------------------------------------------

// The name after the last slash or backslash: sheets come from either system.
std::string_view BaseName(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view Stem(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// The FILE whose tracks are imported, as the sheet spells it.
std::string ChooseFile(const std::vector<SheetTrack>& tracks, std::string_view sourceFileName) {
    const std::string_view source = BaseName(sourceFileName);
    if (!source.empty()) {
        for (const SheetTrack& track : tracks) {
            if (EqualNoCase(BaseName(track.fileName), source)) {
                return track.fileName;
            }
        }
        for (const SheetTrack& track : tracks) {
            if (EqualNoCase(Stem(BaseName(track.fileName)), Stem(source))) {
                return track.fileName;
            }
        }
    }
    return tracks.front().fileName;
}

// ---- Export ----------------------------------------------------------------

// A value inside double quotes, which the format cannot escape.
std::string QuotedValue(std::string_view value) {
    std::string out = "\"";
    for (const char c : value) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '"') {
            out += '\'';
        } else if (b < 0x20 || b == 0x7F) {
            out += ' ';
        } else {
            out += c;
        }
    }
    // Readers (libcue among them) take \" for a quote inside the value: a value
    // ending in a backslash would run on over the next lines and take the
    // track's INDEX with it. A blank after it keeps every character.
    if (out.back() == '\\') {
        out += ' ';
    }
    out += '"';
    return out;
}

constexpr std::int64_t kLatestFrame = 999LL * 60 * 75 + 59 * 75 + 74;  // 999:59:74

std::string FrameText(std::int64_t frames) {
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld",
                  static_cast<long long>(frames / (60 * kCueFramesPerSecond)),
                  static_cast<long long>(frames / kCueFramesPerSecond % 60),
                  static_cast<long long>(frames % kCueFramesPerSecond));
    return text;
}

std::string TrackNumberText(int number) {  // 1 to 99
    char text[16];
    std::snprintf(text, sizeof text, "%02d", number);
    return text;
}

// ---- Texts -----------------------------------------------------------------

struct MessageRow {
    CueMessageId id;
    const char* text;
};

constexpr MessageRow kMessages[] = {
    {CueMessageId::NotACueSheet,
     "Ce fichier n'est pas un fichier .CUE, ou il ne contient aucune piste utilisable ."},
    {CueMessageId::TooManyTracksToRead,
     "Ce fichier .CUE contient plus de 99 pistes : il ne peut pas être importé ."},
    {CueMessageId::CannotRead, "Le fichier .CUE ne peut pas être lu ."},
    {CueMessageId::EmptyList,
     "La liste des durées est vide : ajoutez des durées avant d'exporter un fichier .CUE ."},
    {CueMessageId::TooManyTracksToWrite,
     "Un fichier .CUE ne peut contenir que 99 pistes : retirez des durées avant d'exporter ."},
    {CueMessageId::SameAsSource,
     "Le fichier .CUE ne peut pas remplacer le fichier source .  Choisissez un autre nom."},
    {CueMessageId::CannotWrite,
     "Il y a eu une erreur pendant l'écriture du fichier .CUE .   réessayez à nouveau   "},
};

}  // namespace

CueImport ImportCueSheet(std::string_view bytes, std::string_view sourceFileName) {
    CueImport result;
    if (bytes.size() > kMaxCueSheetBytes) {
        return result;
    }
    std::optional<std::string> text = DecodeSheet(bytes);
    if (!text || HasOverlongLine(*text)) {
        return result;
    }
    BlankMalformedIndexLines(*text);
    // libcue refuses a sheet without TRACK anyway, and loses memory on every
    // refusal: the common ones (empty, binary or unrelated files) stop here.
    const int trackEntries = CountTrackEntries(*text);
    if (trackEntries == 0) {
        return result;
    }
    if (trackEntries > kMaxCueTracks) {
        result.status = CueImportStatus::TooManyTracks;
        return result;
    }
    SheetAlbum album;
    const std::optional<std::vector<SheetTrack>> tracks = ParseSheet(*text, album);
    if (!tracks) {
        return result;
    }
    if (tracks->empty()) {
        result.status = CueImportStatus::NoTrack;
        return result;
    }

    const std::string file = ChooseFile(*tracks, sourceFileName);
    std::vector<const SheetTrack*> chosen;
    for (const SheetTrack& track : *tracks) {
        if (track.fileName == file && track.position) {
            chosen.push_back(&track);
        }
    }
    if (chosen.empty()) {
        result.status = CueImportStatus::NoTrack;
        return result;
    }
    // In time order, so a track at 0 becomes the zero entry with its names, and
    // of two tracks at one time the first in the sheet is kept.
    std::stable_sort(chosen.begin(), chosen.end(),
                     [](const SheetTrack* a, const SheetTrack* b) { return *a->position < *b->position; });
    for (const SheetTrack* track : chosen) {
        const std::int32_t position = *track->position;
        CutPoint record;
        record.timeText = FormatCutTime(CutTime{static_cast<unsigned>(position / 6000),
                                                static_cast<unsigned>(position / 100 % 60),
                                                static_cast<unsigned>(position % 100)});
        record.artist = CutToChars(track->artist, kMaxNameChars);
        record.title = CutToChars(track->title, kMaxNameChars);
        result.list.AddCutPoint(std::move(record));
    }
    result.albumTitle = album.title;
    result.albumPerformer = album.performer;
    result.status = CueImportStatus::Imported;
    return result;
}

CueImport ImportCueSheetFile(const std::filesystem::path& cueFile,
                             std::string_view sourceFileName) {
    CueImport result;
    result.status = CueImportStatus::CannotRead;
    std::optional<app::File> file = app::File::OpenForReading(cueFile);
    if (!file) {
        return result;
    }
    // One byte more than a sheet may hold tells a file that is too large.
    std::string bytes(kMaxCueSheetBytes + 1, '\0');
    const std::optional<std::size_t> read = file->Read(bytes.data(), bytes.size());
    if (!read || !file->Close()) {
        return result;
    }
    if (*read > kMaxCueSheetBytes) {
        result.status = CueImportStatus::NotACueSheet;
        return result;
    }
    bytes.resize(*read);
    return ImportCueSheet(bytes, sourceFileName);
}

CueExport ExportCueSheet(const std::vector<CutPoint>& lines, std::string_view audioFileName) {
    CueExport result;
    if (lines.empty()) {
        result.status = CueExportStatus::EmptyList;
        return result;
    }
    std::vector<const CutPoint*> ordered;
    for (const CutPoint& line : lines) {
        ordered.push_back(&line);
    }
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const CutPoint* a, const CutPoint* b) { return a->position < b->position; });
    // The import of 99 tracks of which the first starts after 0 gives 100 lines:
    // the zero entry, without names, before them. Such a list goes back out as
    // those 99 tracks, the audio before the first one its INDEX 00 pregap.
    const bool zeroAsPregap = ordered.size() == static_cast<std::size_t>(kMaxCueTracks) + 1 &&
                              ordered.front()->position == 0 && ordered.front()->artist.empty() &&
                              ordered.front()->title.empty();
    if (ordered.size() > static_cast<std::size_t>(kMaxCueTracks) && !zeroAsPregap) {
        result.status = CueExportStatus::TooManyTracks;
        return result;
    }

    constexpr char kEnd[] = "\r\n";
    std::string& text = result.text;
    text += "REM COMMENT \"MP3 Coupilo v1.5\"";
    text += kEnd;
    text += "FILE " + QuotedValue(BaseName(audioFileName)) + " MP3" + kEnd;
    std::int64_t previousFrame = zeroAsPregap ? 0 : -1;
    int number = 0;
    for (std::size_t at = zeroAsPregap ? 1 : 0; at < ordered.size(); ++at) {
        const CutPoint* line = ordered[at];
        // The first frame whose truncated hundredths are not below the line's,
        // and never the frame of the line before.
        const std::int64_t hundredths = std::max<std::int64_t>(line->position, 0);
        std::int64_t frame = std::min((hundredths * 75 + 99) / 100, kLatestFrame);
        frame = std::max(frame, previousFrame + 1);
        previousFrame = frame;
        text += "  TRACK " + TrackNumberText(++number) + " AUDIO" + kEnd;
        if (!line->title.empty()) {
            text += "    TITLE " + QuotedValue(line->title) + kEnd;
        }
        if (!line->artist.empty()) {
            text += "    PERFORMER " + QuotedValue(line->artist) + kEnd;
        }
        if (zeroAsPregap && number == 1) {
            text += "    INDEX 00 00:00:00";
            text += kEnd;
        }
        text += "    INDEX 01 " + FrameText(frame) + kEnd;
    }
    result.status = CueExportStatus::Written;
    return result;
}

CueExportStatus ExportCueSheetFile(const std::filesystem::path& cueFile,
                                   const std::vector<CutPoint>& lines,
                                   std::string_view audioFileName,
                                   const std::filesystem::path& sourceFile) {
    const CueExport sheet = ExportCueSheet(lines, audioFileName);
    if (sheet.status != CueExportStatus::Written) {
        return sheet.status;
    }
    if (!sourceFile.empty() && app::IsSameFile(cueFile, sourceFile)) {
        return CueExportStatus::SameAsSource;
    }
    std::filesystem::path partial = cueFile;
    partial += ".part";
    {
        std::optional<app::File> file = app::File::Create(partial);
        if (!file) {
            return CueExportStatus::CannotWrite;
        }
        const bool written = file->Write(sheet.text.data(), sheet.text.size());
        if (!file->Close() || !written) {
            std::error_code ignored;
            std::filesystem::remove(partial, ignored);
            return CueExportStatus::CannotWrite;
        }
    }
    std::error_code error;
    std::filesystem::rename(partial, cueFile, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        return CueExportStatus::CannotWrite;
    }
    return CueExportStatus::Written;
}

const char* CueMessageText(CueMessageId id) {
    for (const MessageRow& row : kMessages) {
        if (row.id == id) {
            return row.text;
        }
    }
    return "";
}

const char* CueImportMessage(CueImportStatus status) {
    switch (status) {
        case CueImportStatus::Imported: return nullptr;
        case CueImportStatus::CannotRead: return CueMessageText(CueMessageId::CannotRead);
        case CueImportStatus::NotACueSheet:
        case CueImportStatus::NoTrack: return CueMessageText(CueMessageId::NotACueSheet);
        case CueImportStatus::TooManyTracks: return CueMessageText(CueMessageId::TooManyTracksToRead);
    }
    return nullptr;
}

const char* CueExportMessage(CueExportStatus status) {
    switch (status) {
        case CueExportStatus::Written: return nullptr;
        case CueExportStatus::EmptyList: return CueMessageText(CueMessageId::EmptyList);
        case CueExportStatus::TooManyTracks: return CueMessageText(CueMessageId::TooManyTracksToWrite);
        case CueExportStatus::SameAsSource: return CueMessageText(CueMessageId::SameAsSource);
        case CueExportStatus::CannotWrite: return CueMessageText(CueMessageId::CannotWrite);
    }
    return nullptr;
}

}  // namespace coupilo::split
