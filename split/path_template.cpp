#include "split/path_template.h"

#include <algorithm>
#include <cassert>
#include <cstdio>

namespace coupilo::split {
namespace {

// In the order the template test looks for them: \ / : * ? " < > |
constexpr std::string_view kForbiddenChars = "\\/:*?\"<>|";
constexpr std::string_view kNameSuffix = ".mp3";

constexpr std::string_view kFileField = "%file%";
constexpr std::string_view kArtistField = "%artist%";
constexpr std::string_view kTitleField = "%title%";
constexpr std::string_view kTrackField = "%track%";

// The folder part of a path: up to and including its last separator, or nothing.
std::string_view FolderOf(std::string_view path) {
    const std::size_t separator = path.find_last_of(kFolderSeparators);
    return separator == std::string_view::npos ? std::string_view{} : path.substr(0, separator + 1);
}

std::string_view FileNameOf(std::string_view path) {
    return path.substr(FolderOf(path).size());
}

// A value brought in by %artist% or %title% may come from a cue sheet made
// elsewhere: a separator, a drive colon or a control character in it would move
// the track out of its folder or make a name the file system refuses.
std::string SanitizedFieldValue(std::string_view value) {
    std::string safe(value);
    for (char& c : safe) {
        if (static_cast<unsigned char>(c) < 0x20 || kForbiddenChars.find(c) != std::string_view::npos) {
            c = '_';
        }
    }
    return safe;
}

void ReplaceFirst(std::string& text, std::string_view field, std::string_view value) {
    const std::size_t at = text.find(field);
    if (at != std::string::npos) {
        text.replace(at, field.size(), value);
    }
}

// Two digits up to 99, three from 100 on ("%03d", so 1000 and beyond in full),
// or at least `digits` digits when that is given.
std::string TrackNumberText(long long number, int digits) {
    char text[24];
    const int width = digits > 0 ? digits : (number <= 99 ? 2 : 3);
    const int length = std::snprintf(text, sizeof text, "%0*lld", width, number);
    assert(length > 0 && static_cast<std::size_t>(length) < sizeof text);
    return std::string(text, static_cast<std::size_t>(length));
}

}  // namespace

std::string WindowsFileName(std::string_view name) {
    std::string safe(name);
    for (auto at = safe.rbegin(); at != safe.rend() && (*at == '.' || *at == ' '); ++at) {
        *at = '_';
    }
    if (app::NamesWindowsDevice(name)) {
        safe.insert(safe.begin(), '_');
    }
    return safe;
}

int TrackDigitsForCount(std::size_t trackCount) {
    int digits = 1;
    for (std::size_t rest = trackCount; rest >= 10; rest /= 10) {
        ++digits;
    }
    return std::max(digits, 2);
}

bool IsValidTemplate(std::string_view nameTemplate) {
    return nameTemplate.find_first_of(kForbiddenChars) == std::string_view::npos;
}

BuiltTemplate BuildPathTemplate(std::string_view folder, std::string_view sourcePath,
                                std::string_view nameTemplate) {
    BuiltTemplate built;
    std::string& text = built.pathTemplate.text;
    if (!folder.empty()) {
        text = folder;
        // A folder typed or passed without its closing separator is still the folder
        // the tracks go into, not the start of their names.
        if (!IsFolderSeparator(text.back())) {
            text += kFolderSeparator;
        }
    } else {
        text = FolderOf(sourcePath);
    }
    text += nameTemplate;
    if (PathLength(text) > MaxPathBytes()) {
        built.status = NameStatus::TooLong;
    }
    return built;
}

TrackName ExpandTrackName(const PathTemplate& pathTemplate, std::string_view sourcePath,
                          const cuts::CutPoint* record, int n, int trackDigits, FileField fileField) {
    assert(n >= 0);
    // The name template holds no separator, so the name is everything after the
    // path template's last one. Only the name is expanded: a folder that happens to
    // be called "%track%" or "%artist%" keeps its name, and the tracks stay in it.
    const std::string_view folder = FolderOf(pathTemplate.text);
    std::string name(pathTemplate.text.substr(folder.size()));

    // %file%: the source's file name up to its first dot, or up to its last one
    // when that does not open the name (all of it without a dot).
    const std::string_view sourceName = FileNameOf(sourcePath);
    std::size_t stemEnd = sourceName.find('.');
    if (fileField == FileField::UpToLastDot) {
        stemEnd = sourceName.rfind('.');
        if (stemEnd == 0) {
            stemEnd = std::string_view::npos;
        }
    }
    ReplaceFirst(name, kFileField, sourceName.substr(0, stemEnd));

    // Each field searches the text as the one before left it, so a value that holds
    // a later field's name ("%title%" as an artist) is filled by that field in turn.
    // Beyond the last line of the list there is no record: both names are empty.
    ReplaceFirst(name, kArtistField, record ? SanitizedFieldValue(record->artist) : std::string{});
    ReplaceFirst(name, kTitleField, record ? SanitizedFieldValue(record->title) : std::string{});
    ReplaceFirst(name, kTrackField, TrackNumberText(static_cast<long long>(n) + 1, trackDigits));
    name += kNameSuffix;
    if (app::HasReservedDeviceNames()) {
        name = WindowsFileName(name);
    }

    // The name always ends in ".mp3" and holds no separator (the template test
    // refuses them and the values above lose theirs), so it is one component that
    // is never "." or "..".
    TrackName track;
    track.path.reserve(folder.size() + name.size());
    track.path = folder;
    track.path += name;
    if (PathLength(name) > MaxFileNameBytes() || PathLength(track.path) > MaxPathBytes()) {
        track.status = NameStatus::TooLong;
    }
    return track;
}

}  // namespace coupilo::split
