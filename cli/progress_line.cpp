#include "cli/progress_line.h"

#include <algorithm>
#include <cstdio>

namespace coupilo::cli {

namespace {

// The fewest cells worth drawing as a bar.
constexpr int kFewestCells = 5;

// Characters, not bytes: the status is UTF-8, and each of the tool's
// characters takes one column.
int Width(std::string_view text) {
    return static_cast<int>(std::count_if(text.begin(), text.end(),
                                          [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The first `width` characters of `text`.
std::string_view Cut(std::string_view text, int width) {
    std::size_t at = 0;
    for (int kept = 0; at < text.size(); ++at) {
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && kept++ == width) {
            break;
        }
    }
    return text.substr(0, at);
}

}  // namespace

std::string ProgressLine(std::string_view status, std::uint64_t doneBytes, std::uint64_t totalBytes,
                         int columns) {
    const int permille = totalBytes == 0 ? 1000
                                         : static_cast<int>(std::min(doneBytes, totalBytes) * 1000 / totalBytes);
    char figures[64];
    std::snprintf(figures, sizeof figures, "%3d %%  %.1f / %.1f Mo", permille / 10,
                  static_cast<double>(doneBytes) / 1e6, static_cast<double>(totalBytes) / 1e6);
    int cells = kBarCells;
    const int room = columns - 1;
    if (columns > 0) {
        // status + " [" + cells + "] " + figures
        cells = std::min(kBarCells, room - Width(status) - 4 - Width(figures));
    }
    if (cells >= kFewestCells) {
        std::string bar(static_cast<std::size_t>(cells), '.');
        std::fill_n(bar.begin(), permille * cells / 1000, '#');
        return std::string(status) + " [" + bar + "] " + figures;
    }
    // No room for a bar: the status and the figures, the status cut if need be.
    const int statusRoom = std::max(0, room - 1 - Width(figures));
    const std::string line = std::string(Cut(status, statusRoom)) + " " + figures;
    return std::string(Cut(line, std::max(0, room)));
}

std::string StatusLine(std::string_view status, int columns) {
    return std::string(columns > 0 ? Cut(status, std::max(0, columns - 1)) : status);
}

}  // namespace coupilo::cli
