/*
 * Renders the plans of split and join, and the files a run has written, as text for a reader or as
 * JSON for a program. The plan tables are built as rows of cells and laid out by Table, while the
 * JSON forms build one object per row and end with a line end. Times come in as whole hundredths
 * of a second and are formatted only here, by TimeColumn for tables and JsonSeconds for JSON.
 * Nothing is kept between calls.
 */
#include "cli/run_report.h"

#include <algorithm>
#include <cstdio>

#include "cli/json_text.h"

namespace coupilo::cli {
namespace {

// Columns separated by two blanks, each aligned as `align` says ('l' or 'r'),
// the last one never padded.
std::string Table(const std::vector<std::vector<std::string>>& rows, const std::string& align) {
    // A first pass over all the rows finds the widths, headings included, as they are simply the
    // first row. Rows may differ in length: the resize only ever grows the list, and new columns
    // start at 0.
    std::vector<std::size_t> widths;
    for (const auto& row : rows) {
        widths.resize(std::max(widths.size(), row.size()));
        for (std::size_t c = 0; c < row.size(); ++c) {
            widths[c] = std::max(widths[c], DisplayWidth(row[c]));
        }
    }
    std::string text;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            // Never negative, since the width is the maximum over these same cells.
            const std::string pad(widths[c] - DisplayWidth(row[c]), ' ');
            if (c > 0) {
                line += "  ";
            }
            if (c + 1 == row.size()) {
                line += row[c];  // the last column is never padded
            } else {
                // The size is tested before the letter is read, so a column without a letter is
                // aligned right. The callers can therefore give one letter fewer than there are
                // columns, as the last one does not use any.
                line += c < align.size() && align[c] == 'l' ? row[c] + pad : pad + row[c];
            }
        }
        text += line + "\n";
    }
    return text;
}

std::string OptionalSeconds(const std::optional<std::int64_t>& hundredths) {
    return hundredths ? JsonSeconds(*hundredths) : std::string(kJsonNull);
}

}  // namespace

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so one for each code point:
// "durée" is 6 bytes but 5 wide.
std::size_t DisplayWidth(const std::string& text) {
    std::size_t width = 0;
    for (const char c : text) {
        width += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return width;
}

// Minutes are not carried into hours: 372350 gives 372350 / 6000 = 62 minutes, 3723 % 60 = 3
// seconds and 50 hundredths, so "62:03.50".
std::string TimeColumn(std::int64_t hundredths) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld.%02lld", static_cast<long long>(hundredths / 6000),
                  static_cast<long long>(hundredths / 100 % 60), static_cast<long long>(hundredths % 100));
    return text;
}

std::string SplitPlanTable(const std::vector<PlannedTrackRow>& rows) {
    std::vector<std::vector<std::string>> table = {
        {"piste", "début", "fin", "durée", "octets", "fichier"}};
    for (const PlannedTrackRow& row : rows) {
        table.push_back({std::to_string(row.number), TimeColumn(row.startHundredths),
                         TimeColumn(row.endHundredths), TimeColumn(row.endHundredths - row.startHundredths),
                         std::to_string(row.sizeBytes), row.path});
    }
    return Table(table, "rrrrr");
}

// Takes the same rows as the table and derives the duration the same way, as end minus start, but
// also gives the byte offsets, which the table leaves out.
std::string SplitPlanJson(const std::vector<PlannedTrackRow>& rows) {
    std::vector<std::string> items;
    for (const PlannedTrackRow& row : rows) {
        items.push_back(JsonObject()
                            .Add("track", row.number)
                            .Add("start_s", JsonSeconds(row.startHundredths))
                            .Add("end_s", JsonSeconds(row.endHundredths))
                            .Add("duration_s", JsonSeconds(row.endHundredths - row.startHundredths))
                            .Add("start_offset", row.startOffset)
                            .Add("end_offset", row.endOffset)
                            .Add("size_bytes", row.sizeBytes)
                            .Add("path", JsonString(row.path))
                            .Text());
    }
    return JsonArray(items) + "\n";
}

// These rows carry no number of their own, so it is their position, from 1. An empty format or an
// absent duration shows as "?".
std::string JoinPlanTable(const std::vector<PlannedInputRow>& rows) {
    std::vector<std::vector<std::string>> table = {{"morceau", "format", "durée", "octets", "fichier"}};
    int number = 0;
    for (const PlannedInputRow& row : rows) {
        table.push_back({std::to_string(++number), row.format.empty() ? "?" : row.format,
                         row.durationHundredths ? TimeColumn(*row.durationHundredths) : "?",
                         std::to_string(row.Bytes()), row.path});
    }
    return Table(table, "rlrr");
}

// Numbers the inputs as the table does, so both forms name the same one; what is "?" there is null
// here.
std::string JoinPlanJson(const std::vector<PlannedInputRow>& rows) {
    std::vector<std::string> items;
    int number = 0;
    for (const PlannedInputRow& row : rows) {
        items.push_back(JsonObject()
                            .Add("input", ++number)
                            .Add("path", JsonString(row.path))
                            .Add("format", row.format.empty() ? std::string(kJsonNull)
                                                              : JsonString(row.format))
                            .Add("duration_s", OptionalSeconds(row.durationHundredths))
                            .Add("start_offset", row.startOffset)
                            .Add("end_offset", row.endOffset)
                            .Add("bytes", row.Bytes())
                            .Text());
    }
    return JsonArray(items) + "\n";
}

// One path on each line with no heading; no files give an empty text.
std::string WrittenFilesLines(const std::vector<WrittenFile>& files) {
    std::string text;
    for (const WrittenFile& file : files) {
        text += file.path + "\n";
    }
    return text;
}

// The caller's extra fields are merged after the outcome and the files. A duration that is not
// known is null, not 0.
std::string WrittenFilesJson(const std::string& outcome, const std::vector<WrittenFile>& files,
                             const JsonObject& extra) {
    std::vector<std::string> items;
    for (const WrittenFile& file : files) {
        items.push_back(JsonObject()
                            .Add("path", JsonString(file.path))
                            .Add("size_bytes", file.sizeBytes)
                            .Add("duration_s", OptionalSeconds(file.durationHundredths))
                            .Text());
    }
    return JsonObject().Add("outcome", JsonString(outcome)).Add("files", JsonArray(items)).Merge(extra).Text() +
           "\n";
}

}  // namespace coupilo::cli
