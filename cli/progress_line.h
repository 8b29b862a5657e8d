#pragma once
// The progress line redrawn on a terminal: the status, a bar and the
// megabytes, made to fit the terminal's width when it is known.
#include <cstdint>
#include <string>
#include <string_view>

namespace coupilo::cli {

inline constexpr int kBarCells = 30;

// `columns` 0: the width is unknown, the line has its full bar. Otherwise the
// line takes at most columns - 1 characters (a character in the last column
// would take the cursor to the next line, and the next redraw would go there):
// the bar shrinks, then goes, then the status is cut.
std::string ProgressLine(std::string_view status, std::uint64_t doneBytes, std::uint64_t totalBytes,
                         int columns);

// The status alone, before the first progress report, to the same width.
std::string StatusLine(std::string_view status, int columns);

}  // namespace coupilo::cli
