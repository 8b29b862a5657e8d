#pragma once
// Track file naming: the destination folder (or the source's folder) followed by
// the name template, whose fields %file%, %artist%, %title% and %track% are
// filled for each track.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "split/cut_point.h"

namespace coupilo::split {

// The platform's folder separator, which the naming rules' "last separator" uses.
#ifdef _WIN32
inline constexpr char kFolderSeparator = '\\';
#else
inline constexpr char kFolderSeparator = '/';
#endif

// The longest full path the platform takes, in bytes without the terminator, and
// the longest single file name.
std::size_t MaxPathBytes();
std::size_t MaxFileNameBytes();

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

struct TrackName {
    NameStatus status = NameStatus::Ok;
    std::string path;  // the track's full path, ending in ".mp3"
};
// The path of track n + 1 (n from 0). `record` is line n of the duration list, or
// null beyond the last line, where %artist% and %title% are empty. Each field is
// replaced at its first occurrence, in the order %file%, %artist%, %title%,
// %track%; inside artist and title the nine forbidden characters and control
// characters become '_'. Only the name after the path template's last separator
// is expanded, never the folder. TooLong when the path or its file name exceeds
// the platform's limits; nothing is cut (path then holds the whole long text).
// `trackDigits` above 0 pads %track% to at least that many digits instead.
TrackName ExpandTrackName(const PathTemplate& pathTemplate, std::string_view sourcePath,
                          const CutPoint* record, int n, int trackDigits = 0);

}  // namespace coupilo::split
