#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <random>

#include "app/path_rules.h"

namespace coupilo::app {
namespace {

#ifdef PATH_MAX
constexpr std::size_t kMaxPathBytes = PATH_MAX - 1;  // PATH_MAX counts the terminator
#else
constexpr std::size_t kMaxPathBytes = 4095;
#endif
#ifdef NAME_MAX
constexpr std::size_t kMaxFileNameBytes = NAME_MAX;  // without the terminator
#else
constexpr std::size_t kMaxFileNameBytes = 255;
#endif

// `name` with each ASCII letter in the other case; empty when it has none.
std::string OtherCase(std::string_view name) {
    std::string other(name);
    bool changed = false;
    for (char& c : other) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
            changed = true;
        } else if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
            changed = true;
        }
    }
    return changed ? other : std::string{};
}

// Whether `other` names the very entry `name` names, in the folder `dirFd`.
bool SameEntry(int dirFd, const std::string& name, const std::string& other) {
    struct stat entry {};
    struct stat found {};
    return fstatat(dirFd, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
           fstatat(dirFd, other.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0 && entry.st_dev == found.st_dev &&
           entry.st_ino == found.st_ino;
}

}  // namespace

bool PlatformFolderIgnoresCase(const std::filesystem::path& folder) {
    const std::string path = folder.empty() ? std::string(".") : folder.string();
    const int dirFd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        return false;
    }
    DIR* listing = fdopendir(dup(dirFd));
    bool answered = false;
    bool ignores = false;
    if (listing != nullptr) {
        // The first entry whose name has a letter tells: looked up in the other
        // case, it is either the same entry or not there (or another one).
        while (const dirent* entry = readdir(listing)) {
            const std::string name = entry->d_name;
            const std::string other = OtherCase(name);
            if (name == "." || name == ".." || other.empty()) {
                continue;
            }
            ignores = SameEntry(dirFd, name, other);
            answered = true;
            break;
        }
        closedir(listing);
    }
    if (!answered) {
        // No name to look up: one hidden empty file, made only for this and
        // removed at once.
        char name[40];
        std::snprintf(name, sizeof name, ".coupilo-case-%08x.tmp", static_cast<unsigned>(std::random_device{}()));
        const int made = openat(dirFd, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (made >= 0) {
            close(made);
            ignores = SameEntry(dirFd, name, OtherCase(name));
            unlinkat(dirFd, name, 0);
        }
    }
    close(dirFd);
    return ignores;
}

const char kFolderSeparator = '/';
const std::string_view kFolderSeparators = "/";

bool IsFolderSeparator(char c) { return c == '/'; }

std::size_t MaxPathBytes() { return kMaxPathBytes; }

std::size_t MaxFileNameBytes() { return kMaxFileNameBytes; }

std::size_t PathLength(std::string_view utf8) { return utf8.size(); }

bool HasReservedDeviceNames() { return false; }

}  // namespace coupilo::app
