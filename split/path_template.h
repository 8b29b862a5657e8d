#pragma once
// Track file naming: the destination folder (or the source's folder) followed by
// the name template, whose fields %file%, %artist%, %title% and %track% are
// filled for each track.
#include <optional>
#include <string>
#include <string_view>

#include "app/path_rules.h"
#include "cuts/cut_point.h"

namespace coupilo::split {

// The platform's path rules, as the naming rules use them (app/path_rules.h).
using app::IsFolderSeparator;
using app::kFolderSeparator;
using app::kFolderSeparators;
using app::MaxFileNameBytes;
using app::MaxPathBytes;
using app::PathLength;

// A file name as Windows takes it: a reserved device name (CON, PRN, AUX, NUL,
// COM0-9, LPT0-9, COM and LPT with ¹ ² ³), in any case and with any extension,
// gets a leading '_' ("con.live.mp3" -> "_con.live.mp3"), and each trailing dot
// or blank becomes '_', since Windows would drop them. Any other name is kept.
// The split applies it to every track name where the platform reserves
// device names (Windows only).
std::string WindowsFileName(std::string_view name);

// The name template a split starts with.
inline constexpr char kDefaultNameTemplate[] = "%file% - %track%";

// The nine characters a name template may not hold: \ / : * ? " < > |
bool IsValidTemplate(std::string_view nameTemplate);

struct PathTemplate {
    std::string text;  // folder, then the name template
};

enum class NameStatus { Ok, TooLong };

struct BuiltTemplate {
    NameStatus status = NameStatus::Ok;
    PathTemplate pathTemplate;
};
// The folder when not empty (its closing separator added when it has none), else
// the source path up to and including its last separator; then the name template.
// TooLong when that exceeds MaxPathBytes.
BuiltTemplate BuildPathTemplate(std::string_view folder, std::string_view sourcePath,
                                std::string_view nameTemplate);

// Where %file% ends: at the source file name's first dot (the page's rule:
// "Concert.live.mp3" gives "Concert"), or before its last extension only
// ("Mr. Brightside.mp3" gives "Mr. Brightside"). A name without a dot, or whose
// only dot opens it (".cache"), is taken whole by the second rule.
enum class FileField { UpToFirstDot, UpToLastDot };

// The %track% width that is the number of digits of `trackCount`, at least two:
// 01 to 99, 001 to 999, 0001 from 1000 tracks on, so the names sort in play order.
int TrackDigitsForCount(std::size_t trackCount);

struct TrackName {
    NameStatus status = NameStatus::Ok;
    std::string path;  // the track's full path, ending in ".mp3"
};
// The path of track n + 1 (n from 0). `record` is line n of the duration list, or
// null beyond the last line, where %artist% and %title% are empty. Each field is
// replaced at its first occurrence, in the order %file%, %artist%, %title%,
// %track%; inside artist and title the nine forbidden characters and control
// characters become '_'. Only the name after the path template's last separator
// is expanded, never the folder; on Windows the name then goes through
// WindowsFileName. TooLong when the path or its file name exceeds the platform's
// limits; nothing is cut (path then holds the whole long text).
// `trackDigits` above 0 pads %track% to at least that many digits instead of
// two up to 99 and three from 100; `fileField` says where %file% ends.
TrackName ExpandTrackName(const PathTemplate& pathTemplate, std::string_view sourcePath,
                          const cuts::CutPoint* record, int n, int trackDigits = 0,
                          FileField fileField = FileField::UpToFirstDot);

}  // namespace coupilo::split
