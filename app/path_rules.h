#pragma once
// What the platform's file system allows in a path: the folder separator, the
// longest path and name, how it counts a path's length, and whether it reserves
// device names. Each platform defines them in path_rules_posix.cpp or
// path_rules_win32.cpp.
#include <cstddef>
#include <filesystem>
#include <string>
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

// True when names in `folder` that differ only in case name one file: always
// on Windows; elsewhere when an entry of the folder is found again under its
// name in the other case (an empty folder is tried with a hidden file made and
// removed at once). False when the folder cannot be read.
bool FolderIgnoresCase(const std::filesystem::path& folder);

// The platform's own answer (path_rules_posix.cpp, path_rules_win32.cpp).
bool PlatformFolderIgnoresCase(const std::filesystem::path& folder);

// For tests only: answers in place of FolderIgnoresCase while set (null puts
// the platform's own back), and answers the one it replaced.
using FolderCaseProbe = bool (*)(const std::filesystem::path& folder);
FolderCaseProbe SetFolderCaseProbeForTest(FolderCaseProbe probe);

// UTF-8 text with its letters in one case, as a file system that ignores case
// compares names: ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic letters
// (simple case mapping, one letter for one); every other byte kept.
std::string CaseFolded(std::string_view utf8);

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
