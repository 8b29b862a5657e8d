#pragma once
// CUE sheets: the duration list exchanged with the text files that players and
// disc-burning programs read. A sheet names its audio FILE and, per TRACK, an
// INDEX 01 start as mm:ss:ff, in frames of 1/75 s counted from the start of that
// file, with the track's TITLE and PERFORMER.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/output_file.h"
#include "cuts/cut_point.h"

namespace coupilo::cuts {

inline constexpr int kMaxCueTracks = 99;                    // TRACK 01 to 99
inline constexpr std::size_t kMaxCueSheetBytes = 1 << 20;   // a larger file is no sheet
inline constexpr std::int32_t kCueFramesPerSecond = 75;
inline constexpr char kCueFileFilter[] = "Fichiers CUE (*.cue)";

enum class CueImportStatus {
    Imported,
    CannotRead,     // the file cannot be opened or read
    NotACueSheet,   // not text, not CUE syntax, or too large
    NoTrack,        // a sheet, but no track of the chosen FILE has a usable start
    TooManyTracks,  // more than 99 TRACK entries
};

struct CueImport {
    CueImportStatus status = CueImportStatus::NotACueSheet;
    // When Imported: the lines as AddCutPoint builds them (the zero entry, time
    // order, a time listed twice kept once), with each track's artist and title
    // cut to 100 characters. Empty otherwise.
    DurationList list;
    std::string albumTitle;      // the sheet's TITLE outside any track, when Imported
    std::string albumPerformer;  // its PERFORMER outside any track
};

// Reads a sheet's bytes. The text may be UTF-8 (with or without BOM), UTF-16
// with BOM, or else is read as Windows-1252; lines end in LF, CR LF or CR alone
// and may be of any length; values are quoted or bare (the rest of the line).
// A text without a TRACK line, or without any INDEX line, is NotACueSheet; more
// than 99 TRACK lines is TooManyTracks.
// When the sheet has several FILE entries, the tracks taken are those of the
// FILE whose name (folder left out, ASCII letters compared without case) is
// `sourceFileName`, else of the one whose name matches but for its extension,
// else of the first FILE. A track starts at its INDEX 01, else its INDEX 00,
// else it is left out; so is a start beyond 999:59.99 and a track whose number
// is not 01-99. It belongs to the FILE its starting INDEX line stands under. An
// INDEX other than "nn mm:ss:ff" (ss 0-59, ff 0-74) or "nn frames" counts as
// missing. Frames become hundredths by truncation (ff 74 gives .98). A track
// without PERFORMER takes the sheet's PERFORMER. `sourceFileName` may be a path.
CueImport ImportCueSheet(std::string_view bytes, std::string_view sourceFileName);

// The same for a file: CannotRead when it cannot be opened or read, NotACueSheet
// when it holds more than kMaxCueSheetBytes.
CueImport ImportCueSheetFile(const std::filesystem::path& cueFile,
                             std::string_view sourceFileName);

enum class CueExportStatus {
    Written,        // text ready, or the file written
    EmptyList,      // nothing to export
    TooManyTracks,  // more than 99 tracks
    SameAsSource,   // the chosen file is the source itself
    CannotWrite,    // the file cannot be created or fully written
};

struct CueExport {
    CueExportStatus status = CueExportStatus::EmptyList;
    std::string text;  // UTF-8 without BOM, lines ended by CR LF; when Written
};

// The sheet of the lines, in time order, for the audio file `audioFileName`
// (folder left out):
//   REM COMMENT "MP3 Coupilo v1.5"
//   FILE "name.mp3" MP3
//     TRACK 01 AUDIO
//       TITLE "..."        when the line has a title
//       PERFORMER "..."    when it has an artist
//       INDEX 01 mm:ss:ff  minutes in full from 100 on
// A sheet has no escape inside quotes: a double quote in a value is written as
// ', and control characters as blanks. A time becomes the first frame whose
// import gives it back (hundredths x 75 / 100, rounded up), moved one frame on
// when two lines would share a frame, so no line is lost; a time that no frame
// gives back exactly (hundredths 3, 7, 11, ... of each second) comes back one
// hundredth later. More than 99 lines is TooManyTracks, but for 100 lines whose
// zero entry has no names (as the import of 99 tracks starting after 0 gives):
// the first track then gets "INDEX 00 00:00:00" for the audio before it.
CueExport ExportCueSheet(const std::vector<CutPoint>& lines, std::string_view audioFileName);

// Writes the sheet to `cueFile` as an output of its own (a hidden file beside
// it, renamed over it when whole; a link is written through), so a failed write
// leaves any earlier file of that name as it was. SameAsSource, with nothing
// written, when `cueFile` is `sourceFile` (which may be empty). With
// KeepExisting an existing file is never replaced. `reason`, when given, gets
// the system's reason of a CannotWrite.
CueExportStatus ExportCueSheetFile(const std::filesystem::path& cueFile,
                                   const std::vector<CutPoint>& lines,
                                   std::string_view audioFileName,
                                   const std::filesystem::path& sourceFile,
                                   app::OutputReplace existing = app::OutputReplace::Replace,
                                   std::error_code* reason = nullptr);

// What the user is told, caption "MP3 Coupilo", warning icon, owned by the page;
// character for character (UTF-8), blanks included.
enum class CueMessageId {
    NotACueSheet,         // import: not a sheet, or no track
    TooManyTracksToRead,  // import: more than 99 tracks
    CannotRead,           // import: the file cannot be read
    EmptyList,            // export: the duration list is empty
    TooManyTracksToWrite, // export: more than 99 lines
    SameAsSource,         // export: the chosen file is the source
    CannotWrite,          // export: the file cannot be written
};
const char* CueMessageText(CueMessageId id);

// The message for an outcome; none (nullptr) for Imported and Written.
const char* CueImportMessage(CueImportStatus status);
const char* CueExportMessage(CueExportStatus status);

}  // namespace coupilo::cuts
