/*
 * Writes UTF-8 bytes unchanged, flushes them at once, and reports the terminal width as unknown.
 */
#include <cstdio>

#include "cli/terminal_text.h"

namespace coupilo::cli {

bool WriteText(std::FILE* stream, std::string_view text) {
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size() && std::fflush(stream) == 0;
}

int ErrorColumns() { return 0; }

}  // namespace coupilo::cli
