#pragma once
// The statements of a CUE sheet as the text gives them, before any choice of
// file or start is made. A sheet is lines of a keyword and its values:
//   FILE "name.mp3" MP3          the audio file the INDEX lines after it refer to
//   TRACK nn AUDIO               a new track, nn 01-99
//   INDEX nn mm:ss:ff            a start, in frames of 1/75 s from the start of the FILE
//   TITLE "..."  PERFORMER "..." the sheet's before the first TRACK, else the track's
//   REM ...                      a comment
// Any other keyword is skipped with its line. Keywords are upper case.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace coupilo::cuts {

struct CueIndexEntry {
    std::int64_t frames = 0;  // 75 a second; at most about 4.5e12, never wrapped
    std::string fileName;     // the FILE the line stands under; empty before any FILE
};

struct CueTrackEntry {
    std::string fileName;     // the FILE in force at its TRACK line
    bool numberInRange = false;  // TRACK nn with nn from 1 to 99
    // The last well-formed INDEX 00 and INDEX 01 of the track; an INDEX line of
    // another form is not kept.
    std::optional<CueIndexEntry> index00;
    std::optional<CueIndexEntry> index01;
    std::optional<std::string> title;      // the last given, escapes undone
    std::optional<std::string> performer;
};

struct CueSheetText {
    std::optional<std::string> title;      // before the first TRACK
    std::optional<std::string> performer;
    std::vector<CueTrackEntry> tracks;     // one per TRACK line, in sheet order, any number
    std::size_t indexLines = 0;            // INDEX lines anywhere, well-formed or not
};

// Reads UTF-8 text (or any bytes: nothing is refused, anything unreadable is
// skipped). Lines end in LF, CR LF or CR alone, and may be of any length.
//
// A value is either quoted or bare. A quoted value runs to the next double
// quote that no backslash stands before, \" giving a quote and every other byte
// kept as it is; it goes on over a line end unless the next line begins with a
// keyword of the format (CATALOG, CDTEXTFILE, FILE, FLAGS, INDEX, ISRC,
// PERFORMER, POSTGAP, PREGAP, REM, SONGWRITER, TITLE, TRACK). A value left open
// ends with its own line. Whatever follows a quoted value on its line is
// ignored. A bare value is the rest of the line, blanks at its end left out;
// for FILE its last word, the file type, is left out too when there are several.
//
// INDEX takes "nn mm:ss:ff" (nn 0-99, ss 0-59, ff 0-74, blanks allowed around
// the colons) or "nn frames", and nothing after it on the line.
CueSheetText ReadCueSheet(std::string_view text);

// A FILE name without its folder: the part after the last slash or backslash,
// since sheets come from either kind of system.
std::string_view CueBaseName(std::string_view path);

}  // namespace coupilo::cuts
