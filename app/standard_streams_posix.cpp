#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "app/standard_streams.h"

namespace coupilo::app {

namespace {

bool g_standardOutputWasClosed = false;

// A chain of symbolic links longer than this is a loop, as the kernel counts.
constexpr int kMaxLinkHops = 40;

// The names the kernel gives descriptor 1 of the process itself.
bool IsDescriptorOneName(const std::filesystem::path& path) {
    const std::string text = path.lexically_normal().string();
    const std::string own = "/proc/" + std::to_string(::getpid()) + "/fd/1";
    return text == "/dev/stdout" || text == "/dev/fd/1" || text == "/proc/self/fd/1" ||
           text == "/proc/thread-self/fd/1" || text == own;
}

// True when `path`, or a link on its way, is one of descriptor 1's names.
bool LeadsToDescriptorOne(std::filesystem::path path) {
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        if (IsDescriptorOneName(path)) {
            return true;
        }
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0) {
            return false;
        }
        target.resize(static_cast<std::size_t>(length));
        const std::filesystem::path next(target);
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return false;
}

bool SameAsStandardOutput(const std::filesystem::path& path, struct stat& file) {
    struct stat out {};
    if (::fstat(STDOUT_FILENO, &out) != 0 || ::stat(path.c_str(), &file) != 0) {
        return false;
    }
    return out.st_dev == file.st_dev && out.st_ino == file.st_ino;
}

}  // namespace

bool ProtectStandardStreams() {
    bool filled = true;
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;  // open
        }
        if (fd == STDOUT_FILENO) {
            g_standardOutputWasClosed = true;
        }
        // The lowest free number is this one, as every lower one is open.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened != fd) {
            if (opened >= 0) {
                ::close(opened);
            }
            filled = false;
        }
    }
    std::signal(SIGPIPE, SIG_IGN);
    return filled;
}

bool StandardOutputWasClosed() { return g_standardOutputWasClosed; }

bool NamesStandardOutput(const std::filesystem::path& path) {
    struct stat file {};
    if (!SameAsStandardOutput(path, file)) {
        return false;
    }
    return !S_ISREG(file.st_mode) || LeadsToDescriptorOne(path);
}

bool StandardOutputIsFile(const std::filesystem::path& path) {
    struct stat file {};
    return SameAsStandardOutput(path, file);
}

}  // namespace coupilo::app
