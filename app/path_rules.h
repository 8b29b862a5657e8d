#pragma once
// What the platform's file system allows in a path: the folder separator, the
// longest path and name, how it counts a path's length, and whether it reserves
// device names. Each platform defines them in path_rules_posix.cpp or
// path_rules_win32.cpp.
#include <cstddef>
#include <string_view>

namespace coupilo::app {

// The separator the naming rules' "last separator" uses, and every character
// that separates folders: Windows takes '/' too.
extern const char kFolderSeparator;
extern const std::string_view kFolderSeparators;
bool IsFolderSeparator(char c);

// The longest full path the platform takes, without the terminator, and the
// longest single file name, both as PathLength measures them.
std::size_t MaxPathBytes();
std::size_t MaxFileNameBytes();
// The length of a UTF-8 path or name as the platform's file system counts it:
// bytes on POSIX, UTF-16 code units on Windows (a character beyond U+FFFF is two;
// a byte that begins no character counts as one).
std::size_t PathLength(std::string_view utf8);

// True where some file names name devices instead of files (Windows: CON, NUL,
// COM1 and the like, with any extension), so that a track name must avoid them.
bool HasReservedDeviceNames();

// The rules of Windows names, on every platform so that each can be tested
// anywhere. NamesWindowsDevice: the name (one component) is a reserved device
// name (CON, PRN, AUX, NUL, COM0-9, LPT0-9, COM and LPT with ¹ ² ³), in any case,
// alone or with any extension, blanks before the first dot ignored: "aux.mp3"
// and "Nul .cue" are devices, "auxiliaire.mp3" is not.
bool NamesWindowsDevice(std::string_view name);
// WindowsKeepsName: Windows writes the component under the very name given,
// which it does not for one that ends in a dot or a blank ("fin." is written
// as "fin"); "." and ".." keep their meaning.
bool WindowsKeepsName(std::string_view name);

}  // namespace coupilo::app
