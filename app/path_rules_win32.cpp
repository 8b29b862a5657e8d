#include "app/path_rules.h"

namespace coupilo::app {

const char kFolderSeparator = '\\';
const std::string_view kFolderSeparators = "\\/";

bool IsFolderSeparator(char c) { return c == '\\' || c == '/'; }

std::size_t MaxPathBytes() { return 259; }  // MAX_PATH less its terminator

std::size_t MaxFileNameBytes() { return 255; }

std::size_t PathLength(std::string_view utf8) {
    std::size_t units = 0;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0xF0) {
            units += 2;  // four bytes, beyond U+FFFF: a surrogate pair
        } else if ((byte & 0xC0) != 0x80) {
            units += 1;  // one byte, or the first of two or three
        }
    }
    return units;
}

bool HasReservedDeviceNames() { return true; }

// NTFS and FAT compare names without case (a folder made case-sensitive on
// purpose is rare enough to be taken as the others).
bool PlatformFolderIgnoresCase(const std::filesystem::path&) { return true; }

}  // namespace coupilo::app
