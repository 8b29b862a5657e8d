// The export half of split/cue_sheet.h.
#include "cuts/cue_sheet.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <system_error>

#include "app/file.h"
#include "app/output_file.h"
#include "cuts/cue_reader.h"

namespace coupilo::cuts {

namespace {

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
    // Readers take \" for a quote inside the value: a value ending in a
    // backslash would run on over the next lines and take the track's INDEX
    // with it. A blank after it keeps every character.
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

}  // namespace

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
    text += "FILE " + QuotedValue(CueBaseName(audioFileName)) + " MP3" + kEnd;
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
                                   const std::filesystem::path& sourceFile,
                                   app::OutputReplace existing, std::error_code* reason) {
    const CueExport sheet = ExportCueSheet(lines, audioFileName);
    if (sheet.status != CueExportStatus::Written) {
        return sheet.status;
    }
    if (!sourceFile.empty() && app::IsSameFile(cueFile, sourceFile)) {
        return CueExportStatus::SameAsSource;
    }
    std::error_code error;
    if (!app::WriteWholeOutput(cueFile, sheet.text, app::OutputName::Given, existing, error)) {
        if (reason != nullptr) {
            *reason = error;
        }
        return CueExportStatus::CannotWrite;
    }
    return CueExportStatus::Written;
}

}  // namespace coupilo::cuts
