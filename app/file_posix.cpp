// 64-bit offsets on every POSIX system, 32-bit ones included.
#ifndef _FILE_OFFSET_BITS
#define _FILE_OFFSET_BITS 64
#endif
#ifndef _GNU_SOURCE
#define _GNU_SOURCE  // renameat2
#endif

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/magic.h>
#include <sys/sendfile.h>
#include <sys/vfs.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>

#include "app/file.h"
#include "app/file_platform.h"
#include "app/system_calls.h"

namespace coupilo::app {
namespace {

using detail::Calls;
using detail::KernelCopy;
using detail::kMaxOffsetBytes;

int Fd(std::intptr_t handle) { return static_cast<int>(handle); }

// One kernel copy call moves at most this much, so a count always fits ssize_t.
constexpr std::uint64_t kKernelChunkBytes = std::uint64_t{1} << 30;

int OpenWithMode(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

// A new descriptor, or -1.
int OpenDescriptor(const std::filesystem::path& path, int flags) {
    int fd;
    do {
        fd = Calls().open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// True for a regular file; otherwise false with errno saying what it is not.
bool IsRegularFile(int fd) {
    struct stat info {};
    if (Calls().fstat(fd, &info) != 0) {
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        errno = S_ISDIR(info.st_mode) ? EISDIR : ENODEV;
        return false;
    }
#if defined(__linux__)
    // The kernel's own files pass as regular, of size 0, and change as they are
    // read.
    struct statfs where {};
    if (::fstatfs(fd, &where) == 0 &&
        (where.f_type == PROC_SUPER_MAGIC || where.f_type == SYSFS_MAGIC)) {
        errno = ENODEV;
        return false;
    }
#endif
    return true;
}

}  // namespace

SystemCalls RealSystemCalls() {
    SystemCalls calls{};
    calls.open = OpenWithMode;
    calls.read = ::read;
    calls.write = ::write;
    calls.lseek = ::lseek;
    calls.fstat = ::fstat;
    calls.stat = ::stat;
    calls.ftruncate = ::ftruncate;
    calls.close = ::close;
#if defined(__linux__)
    calls.copy_file_range = ::copy_file_range;
    calls.sendfile = ::sendfile;
    calls.renameat2 = ::renameat2;
#endif
    calls.rename = ::rename;
    calls.link = ::link;
    calls.unlink = ::unlink;
    return calls;
}

File::File(File&& other) noexcept : m_handle(std::exchange(other.m_handle, kClosed)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (m_handle != kClosed) {
            Calls().close(Fd(m_handle));
        }
        m_handle = std::exchange(other.m_handle, kClosed);
    }
    return *this;
}

File::~File() {
    if (m_handle != kClosed) {
        // Nobody is left to hear of an error here: callers that write close
        // explicitly and check.
        Calls().close(Fd(m_handle));
    }
}

std::optional<File> File::OpenForReading(const std::filesystem::path& path) {
    // Non-blocking, so a FIFO cannot hold the open until a writer comes; only a
    // regular file is kept (no folder, FIFO, device or /proc file, whose size
    // says nothing of what a read gives).
    const int fd = OpenDescriptor(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return std::nullopt;
    }
    File file(fd);
    if (!IsRegularFile(fd)) {
        return std::nullopt;
    }
    return file;
}

std::optional<File> File::Create(const std::filesystem::path& path) {
    const int fd = OpenDescriptor(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    return File(fd);
}

bool File::IsOpen() const { return m_handle != kClosed; }

std::optional<std::size_t> File::Read(void* buffer, std::size_t bytes) {
    if (m_handle == kClosed) {
        return std::nullopt;
    }
    auto* at = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < bytes) {
        const ssize_t got = Calls().read(Fd(m_handle), at + done, bytes - done);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        if (got == 0) {
            break;  // end of file
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

bool File::Write(const void* buffer, std::size_t bytes) {
    if (m_handle == kClosed) {
        return false;
    }
    const auto* at = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < bytes) {
        const ssize_t put = Calls().write(Fd(m_handle), at + done, bytes - done);
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (put == 0) {
            return false;  // no progress: treat as a full device
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

bool File::Seek(std::uint64_t offsetBytes) {
    if (m_handle == kClosed) {
        return false;
    }
    if (offsetBytes > kMaxOffsetBytes) {
        errno = EOVERFLOW;
        return false;
    }
    const off_t target = static_cast<off_t>(offsetBytes);
    return Calls().lseek(Fd(m_handle), target, SEEK_SET) == target;
}

std::optional<std::uint64_t> File::Position() const {
    if (m_handle == kClosed) {
        return std::nullopt;
    }
    const off_t at = Calls().lseek(Fd(m_handle), 0, SEEK_CUR);
    if (at < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(at);
}

std::optional<std::uint64_t> File::Size() const {
    if (m_handle == kClosed) {
        return std::nullopt;
    }
    struct stat info {};
    if (Calls().fstat(Fd(m_handle), &info) != 0 || info.st_size < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(info.st_size);
}

bool File::Truncate(std::uint64_t sizeBytes) {
    if (m_handle == kClosed || sizeBytes > kMaxOffsetBytes) {
        return false;
    }
    int result;
    do {
        result = Calls().ftruncate(Fd(m_handle), static_cast<off_t>(sizeBytes));
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

bool File::IsAt(const std::filesystem::path& path) const {
    if (m_handle == kClosed) {
        return false;
    }
    struct stat open {};
    struct stat named {};
    if (Calls().fstat(Fd(m_handle), &open) != 0 || Calls().stat(path.c_str(), &named) != 0) {
        return false;
    }
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino && open.st_nlink > 0;
}

bool File::Close() {
    if (m_handle == kClosed) {
        return false;
    }
    // Never retried: on Linux the descriptor is gone even after EINTR, and a
    // retry could close a descriptor another thread has just been given. An
    // interrupted close may have lost written data, so it counts as a failure.
    return Calls().close(Fd(std::exchange(m_handle, kClosed))) == 0;
}

namespace {

// Errors after which a kernel copy call cannot serve these two files at all
// (another file system, an old kernel, a file kind it does not handle), so the
// copy goes on with the next way.
bool IsUnsupported(int error) {
    return error == EXDEV || error == ENOSYS || error == EINVAL || error == EOPNOTSUPP ||
           error == ENOTSUP || error == EBADF || error == ETXTBSY || error == EPERM;
}

// Copies with `call`, one kernel copy call (copy_file_range or sendfile) that
// moves up to the bytes it is given from the input offset it advances, and
// advances `done`. Done when the whole length is copied; Fallback when the
// kernel cannot do it or reports no progress (it also answers 0 for files whose
// size it does not know, so the end of the input is confirmed by the plain
// loop); Failed on a real error.
template <class KernelCall>
KernelCopy CopyWithKernelCall(KernelCall call, std::uint64_t length, std::uint64_t& done) {
    while (done < length) {
        const std::uint64_t chunk = std::min(length - done, kKernelChunkBytes);
        const ssize_t moved = call(static_cast<std::size_t>(chunk));
        if (moved < 0) {
            if (errno == EINTR) {
                continue;
            }
            return IsUnsupported(errno) ? KernelCopy::Fallback : KernelCopy::Failed;
        }
        if (moved == 0) {
            return KernelCopy::Fallback;
        }
        done += static_cast<std::uint64_t>(moved);
    }
    return KernelCopy::Done;
}

}  // namespace

KernelCopy detail::CopyWithKernel(File& from, std::uint64_t offsetBytes, std::uint64_t lengthBytes,
                                  File& to, std::uint64_t& doneBytes) {
    const SystemCalls& calls = Calls();
    const int in = Fd(from.NativeHandle());
    const int out = Fd(to.NativeHandle());
    off_t inOffset = static_cast<off_t>(offsetBytes);
    KernelCopy state = KernelCopy::Fallback;
    if (calls.copy_file_range != nullptr) {
        state = CopyWithKernelCall(
            [&](std::size_t chunk) {
                return calls.copy_file_range(in, &inOffset, out, nullptr, chunk, 0);
            },
            lengthBytes, doneBytes);
    }
    if (state == KernelCopy::Fallback && calls.sendfile != nullptr) {
        state = CopyWithKernelCall(
            [&](std::size_t chunk) { return calls.sendfile(out, in, &inOffset, chunk); },
            lengthBytes, doneBytes);
    }
    return state;
}

bool IsSameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    struct stat first {};
    struct stat second {};
    if (Calls().stat(a.c_str(), &first) != 0 || Calls().stat(b.c_str(), &second) != 0) {
        return false;
    }
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool IsNullDevice(const std::filesystem::path& path) {
    struct stat given {};
    struct stat null {};
    return Calls().stat(path.c_str(), &given) == 0 && S_ISCHR(given.st_mode) &&
           Calls().stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) && given.st_rdev == null.st_rdev;
}

}  // namespace coupilo::app
