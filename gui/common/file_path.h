#pragma once
// The one conversion from a path the window shows to the path the engine opens.
#include <QString>
#include <filesystem>

namespace coupilo::gui {

// A path as the file system spells it: UTF-16 on Windows (a plain copy into its
// wide path), the bytes Qt encodes file names to elsewhere. The UTF-16 route is
// not taken on POSIX, where a lone surrogate in the text would make the
// standard library's conversion throw. One file per platform
// (file_path_posix.cpp, file_path_win32.cpp) holds it.
std::filesystem::path ToPath(const QString& path);
// The other way: a path the engine gives, as the window shows it.
QString ToQString(const std::filesystem::path& path);

}  // namespace coupilo::gui
