#include "cuts/cue_sheet.h"

#include <algorithm>
#include <optional>

#include "app/file.h"
#include "app/text_table.h"
#include "cuts/cue_encoding.h"
#include "cuts/cue_reader.h"

namespace coupilo::cuts {

namespace {

// ---- Tracks ----------------------------------------------------------------

struct SheetTrack {
    std::string fileName;  // as the sheet gives it, folder included; may be empty
    std::optional<std::int32_t> position;  // hundredths; empty when left out
    std::string artist;
    std::string title;
};

// A value as the list keeps it: names are one line, so a line end or any other
// control character inside a quoted value becomes a blank.
std::string CleanValue(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        const auto b = static_cast<unsigned char>(c);
        out += (b < 0x20 || b == 0x7F) ? ' ' : c;
    }
    return out;
}

// A track starts at its INDEX 01, else at its INDEX 00, and belongs to the FILE
// that index stands under: a sheet that puts the FILE line between a track's
// INDEX 00 and INDEX 01 leaves its pregap at the end of the file before, and
// the track itself begins in the new file. A track with neither index keeps
// the FILE of its TRACK line and is left out, as is one with a bad number or a
// start beyond 999:59.99.
SheetTrack TrackOf(const CueTrackEntry& entry, const std::string& sheetArtist) {
    SheetTrack track;
    track.fileName = entry.fileName;
    const std::optional<CueIndexEntry>& start = entry.index01 ? entry.index01 : entry.index00;
    if (start) {
        track.fileName = start->fileName;
        const std::int64_t hundredths = start->frames * 100 / kCueFramesPerSecond;
        if (entry.numberInRange && hundredths <= kLatestPosition) {
            track.position = static_cast<std::int32_t>(hundredths);
        }
    }
    track.artist = entry.performer ? CleanValue(*entry.performer) : sheetArtist;
    track.title = entry.title ? CleanValue(*entry.title) : std::string();
    return track;
}

// ---- File names ------------------------------------------------------------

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
    const std::string_view source = CueBaseName(sourceFileName);
    if (!source.empty()) {
        for (const SheetTrack& track : tracks) {
            if (EqualNoCase(CueBaseName(track.fileName), source)) {
                return track.fileName;
            }
        }
        for (const SheetTrack& track : tracks) {
            if (EqualNoCase(Stem(CueBaseName(track.fileName)), Stem(source))) {
                return track.fileName;
            }
        }
    }
    return tracks.front().fileName;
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
static_assert(app::RowsFollowIds(kMessages, CueMessageId::CannotWrite));

}  // namespace

CueImport ImportCueSheet(std::string_view bytes, std::string_view sourceFileName) {
    CueImport result;
    if (bytes.size() > kMaxCueSheetBytes) {
        return result;
    }
    const std::optional<std::string> text = DecodeCueText(bytes);
    if (!text) {
        return result;
    }
    const CueSheetText sheet = ReadCueSheet(*text);
    // Empty, binary and unrelated files have no TRACK line.
    if (sheet.tracks.empty()) {
        return result;
    }
    // The format numbers tracks 01 to 99; a longer list could not be written
    // back out as a sheet.
    if (sheet.tracks.size() > static_cast<std::size_t>(kMaxCueTracks)) {
        result.status = CueImportStatus::TooManyTracks;
        return result;
    }
    // Nor is a text of TRACK lines without a single INDEX line a sheet.
    if (sheet.indexLines == 0) {
        return result;
    }
    const std::string sheetArtist = sheet.performer ? CleanValue(*sheet.performer) : std::string();
    std::vector<SheetTrack> tracks;
    tracks.reserve(sheet.tracks.size());
    for (const CueTrackEntry& entry : sheet.tracks) {
        tracks.push_back(TrackOf(entry, sheetArtist));
    }

    const std::string file = ChooseFile(tracks, sourceFileName);
    std::vector<const SheetTrack*> chosen;
    for (const SheetTrack& track : tracks) {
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
    result.albumTitle = sheet.title ? CleanValue(*sheet.title) : std::string();
    result.albumPerformer = sheetArtist;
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

const char* CueMessageText(CueMessageId id) {
    return app::RowOf(kMessages, id).text;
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

}  // namespace coupilo::cuts
