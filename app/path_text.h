#pragma once
// Paths as UTF-8 text, for the names built from them and the messages that name
// them. On POSIX both ways keep the path's bytes as they are; on Windows they
// convert between UTF-8 and the UTF-16 the file system takes, never through the
// ANSI code page.
#include <filesystem>
#include <string>
#include <string_view>

namespace coupilo::app {

inline std::string PathText(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

inline std::filesystem::path TextPath(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace coupilo::app
