// OutputFile on POSIX: open(O_CREAT|O_EXCL|O_NOFOLLOW) beside the final name,
// then rename(2), which replaces the name in one step.
#ifndef _FILE_OFFSET_BITS
#define _FILE_OFFSET_BITS 64
#endif
#ifndef _GNU_SOURCE
#define _GNU_SOURCE  // renameat2
#endif

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "app/file_platform.h"
#include "app/output_file.h"
#include "app/system_calls.h"

namespace coupilo::app {

namespace {

// A chain of symbolic links longer than this is a loop, as the kernel counts.
constexpr int kMaxLinkHops = 40;
// Random names tried before giving up; a clash is already a one in 2^48 event.
constexpr int kStagingAttempts = 64;

std::error_code SystemError(int error) { return {error, SystemCategory()}; }

using detail::Calls;

// The hidden files not yet committed or discarded, each with its folder held
// open from its creation, so that a second stop signal can remove them all
// with nothing but unlinkat, and a folder renamed meanwhile keeps none of
// them. A slot goes Free -> Filling -> Held (readable by the signal handler)
// -> Releasing -> Free; only Held slots are touched by the handler. An output
// that finds every slot taken is removed by its path, as before.
enum SlotState : int { kFree, kFilling, kHeld, kReleasing };
struct StagedSlot {
    std::atomic<int> state{kFree};
    int folder = -1;
    char name[NAME_MAX + 1] = {};
};
constexpr int kStagedSlots = 64;
StagedSlot g_staged[kStagedSlots];
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slots");

int HoldStaged(const std::filesystem::path& staged) {
    const std::string name = staged.filename().string();
    if (name.size() > NAME_MAX) {
        return -1;
    }
    std::filesystem::path folder = staged.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    for (int slot = 0; slot < kStagedSlots; ++slot) {
        int expected = kFree;
        if (!g_staged[slot].state.compare_exchange_strong(expected, kFilling)) {
            continue;
        }
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            g_staged[slot].state.store(kFree);
            return -1;
        }
        g_staged[slot].folder = fd;
        std::memcpy(g_staged[slot].name, name.c_str(), name.size() + 1);
        g_staged[slot].state.store(kHeld);
        return slot;
    }
    return -1;
}

// Removes the slot's file (when `unlinkFile`) through its folder, then frees it.
void ReleaseStaged(int slot, bool unlinkFile) {
    StagedSlot& held = g_staged[slot];
    if (unlinkFile) {
        (void)::unlinkat(held.folder, held.name, 0);
    }
    held.state.store(kReleasing);
    ::close(held.folder);
    held.folder = -1;
    held.state.store(kFree);
}

int OpenRetrying(const std::filesystem::path& path, int flags) {
    int fd;
    do {
        fd = Calls().open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

OutputCreation Failure(OutputStatus status, int error) {
    OutputCreation creation;
    creation.status = status;
    creation.error = SystemError(error);
    return creation;
}

// Where the links at `path` end: the first name in the chain that is no link,
// or that does not exist yet (a dangling link names the file to create).
std::optional<std::filesystem::path> FollowLinks(std::filesystem::path path, int& error) {
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) {
            if (errno == ENOENT) {
                return path;
            }
            error = errno;
            return std::nullopt;
        }
        if (!S_ISLNK(info.st_mode)) {
            return path;
        }
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0) {
            error = errno;
            return std::nullopt;
        }
        target.resize(static_cast<std::size_t>(length));
        const std::filesystem::path next(target);
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    error = ELOOP;
    return std::nullopt;
}

// What a given name stands for: the name the output lands on, or that it is a
// device, FIFO or socket to write directly, or a folder, or an error.
struct GivenTarget {
    OutputStatus status = OutputStatus::Ready;
    bool direct = false;
    std::filesystem::path path;
    int error = 0;
};

// True when `path` is, or its links lead into, the kernel's own links to open
// descriptors (/dev/stdout -> /proc/self/fd/1): what they name is whatever the
// descriptor is, to be written as it stands, never a name to replace.
bool LeadsToOpenDescriptor(std::filesystem::path path) {
    const auto isDescriptorLink = [](const std::filesystem::path& p) {
        const std::string text = p.lexically_normal().string();
        return text.rfind("/proc/", 0) == 0 || text.rfind("/dev/fd/", 0) == 0;
    };
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        if (isDescriptorLink(path)) {
            return true;
        }
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0) {
            return false;  // no link (or none that can be read): a plain name
        }
        target.resize(static_cast<std::size_t>(length));
        const std::filesystem::path next(target);
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return false;
}

GivenTarget ResolveGivenName(const std::filesystem::path& finalPath) {
    if (LeadsToOpenDescriptor(finalPath)) {
        return {OutputStatus::Ready, true, finalPath, 0};
    }
    struct stat info {};
    if (::stat(finalPath.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            return {OutputStatus::IsFolder, false, {}, EISDIR};
        }
        if (!S_ISREG(info.st_mode)) {
            return {OutputStatus::Ready, true, finalPath, 0};
        }
        const std::unique_ptr<char, decltype(&std::free)> real(::realpath(finalPath.c_str(), nullptr),
                                                               &std::free);
        if (!real) {
            return {OutputStatus::CannotCreate, false, {}, errno};
        }
        return {OutputStatus::Ready, false, real.get(), 0};
    }
    if (errno != ENOENT) {
        return {OutputStatus::CannotCreate, false, {}, errno};
    }
    int error = 0;
    std::optional<std::filesystem::path> end = FollowLinks(finalPath, error);
    if (!end) {
        return {OutputStatus::CannotCreate, false, {}, error};
    }
    return {OutputStatus::Ready, false, std::move(*end), 0};
}

}  // namespace

std::error_code LastSystemError() { return SystemError(errno); }

const std::error_category& SystemCategory() { return std::system_category(); }

OutputStatus CheckOutputName(const std::filesystem::path& finalPath, OutputName name) {
    std::filesystem::path target = finalPath;
    if (name == OutputName::Given) {
        const GivenTarget given = ResolveGivenName(finalPath);
        if (given.status == OutputStatus::IsFolder) {
            return OutputStatus::IsFolder;
        }
        if (given.status != OutputStatus::Ready || given.direct) {
            return OutputStatus::Ready;  // replaces no file; any error shows at creation
        }
        target = given.path;
    }
    struct stat info {};
    if (::lstat(target.c_str(), &info) != 0) {
        return OutputStatus::Ready;
    }
    return S_ISDIR(info.st_mode) ? OutputStatus::IsFolder : OutputStatus::Exists;
}

OutputCreation OutputFile::Create(const std::filesystem::path& finalPath, OutputName name,
                                  OutputReplace replace) {
    std::filesystem::path target = finalPath;
    if (name == OutputName::Given) {
        GivenTarget given = ResolveGivenName(finalPath);
        if (given.status != OutputStatus::Ready) {
            return Failure(given.status, given.error);
        }
        if (given.direct) {
            // O_TRUNC empties a regular file reached through a descriptor link,
            // as any program writing to /dev/stdout does; a device or FIFO
            // ignores it.
            const int fd = OpenRetrying(finalPath, O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
            if (fd < 0) {
                return Failure(OutputStatus::CannotCreate, errno);
            }
            return Opened(fd, finalPath, {}, replace);
        }
        target = std::move(given.path);
    }
    struct stat existing {};
    const bool taken = ::lstat(target.c_str(), &existing) == 0;
    if (taken && S_ISDIR(existing.st_mode)) {
        return Failure(OutputStatus::IsFolder, EISDIR);
    }
    if (taken && replace == OutputReplace::KeepExisting) {
        return Failure(OutputStatus::Exists, EEXIST);
    }
    for (int attempt = 0; attempt < kStagingAttempts; ++attempt) {
        std::filesystem::path staged = StagedNameFor(target, RandomStagingSuffix());
        // Held before it exists, so that no signal can come between its
        // creation and its entry; a name that turns out to be taken was never ours.
        const int slot = HoldStaged(staged);
        const int fd =
            OpenRetrying(staged, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) {
            const int error = errno;
            if (slot >= 0) {
                ReleaseStaged(slot, false);
            }
            if (error == EEXIST) {
                continue;
            }
            return Failure(OutputStatus::CannotCreate, error);
        }
        // A file that replaces the user's own keeps its permissions.
        if (taken && S_ISREG(existing.st_mode)) {
            (void)::fchmod(fd, existing.st_mode & 0777);
        }
        OutputCreation creation = Opened(fd, std::move(target), std::move(staged), replace);
        creation.file->m_stagedSlot = slot;
        return creation;
    }
    return Failure(OutputStatus::CannotCreate, EEXIST);
}

OutputCreation OutputFile::StandardOutput() {
    const int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) {
        return Failure(OutputStatus::CannotCreate, errno);
    }
    return Opened(fd, "-", {}, OutputReplace::Replace);
}

bool OutputFile::Publish() {
    const char* from = m_stagedPath.c_str();
    const char* to = m_finalPath.c_str();
    if (m_replace == OutputReplace::Replace) {
        if (Calls().rename(from, to) != 0) {
            m_error = SystemError(errno);
            return false;
        }
        return true;
    }
#if defined(__linux__)
    if (Calls().renameat2 != nullptr) {
        if (Calls().renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) {
            return true;
        }
        if (errno != EINVAL && errno != ENOSYS) {
            m_error = SystemError(errno);
            return false;
        }
    }
#endif
    // A second name that cannot replace anything, then the hidden one goes.
    if (Calls().link(from, to) != 0) {
        m_error = SystemError(errno);
        return false;
    }
    (void)Calls().unlink(from);
    return true;
}

void OutputFile::RemoveStaged() {
    if (m_stagedSlot >= 0) {
        // Through the folder it was made in, wherever that folder is now.
        ReleaseStaged(std::exchange(m_stagedSlot, -1), true);
        return;
    }
    if (!m_stagedPath.empty()) {
        (void)Calls().unlink(m_stagedPath.c_str());
    }
}

void OutputFile::ForgetStaged() {
    if (m_stagedSlot >= 0) {
        ReleaseStaged(std::exchange(m_stagedSlot, -1), false);
    }
}

void RemoveStagedOutputsNow() {
    for (StagedSlot& held : g_staged) {
        if (held.state.load() == kHeld) {
            (void)::unlinkat(held.folder, held.name, 0);
        }
    }
}

}  // namespace coupilo::app
