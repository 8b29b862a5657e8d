#pragma once
// The POSIX calls behind File and OutputFile, the platform's part of the table
// in app/system_calls.h; included only through it.
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

namespace coupilo::app {

static_assert(sizeof(off_t) >= 8, "file offsets must be 64-bit (_FILE_OFFSET_BITS=64)");

// Each entry has the system call's own signature and convention: a replacement
// fails a call by setting errno and answering -1. `open` takes the mode in
// every case, used only with O_CREAT.
struct PlatformCalls {
    int (*open)(const char* path, int flags, mode_t mode);
    ssize_t (*read)(int fd, void* buffer, std::size_t bytes);
    ssize_t (*write)(int fd, const void* buffer, std::size_t bytes);
    off_t (*lseek)(int fd, off_t offset, int whence);
    int (*fstat)(int fd, struct stat* info);
    int (*stat)(const char* path, struct stat* info);
    int (*ftruncate)(int fd, off_t sizeBytes);
    int (*close)(int fd);
    // The kernel's copies between two descriptors, null where the system has
    // none (Linux has both). Both leave the output's offset after what they
    // wrote and advance *inOffset, not the input descriptor's offset.
    ssize_t (*copy_file_range)(int in, off_t* inOffset, int out, off_t* outOffset,
                               std::size_t bytes, unsigned flags);
    ssize_t (*sendfile)(int out, int in, off_t* inOffset, std::size_t bytes);
    // Putting a whole output under its name, and taking an unfinished one away.
    // renameat2 (null where the system has none) with RENAME_NOREPLACE, else
    // link then unlink, is the rename that never replaces a file.
    int (*rename)(const char* from, const char* to);
    int (*renameat2)(int fromDir, const char* from, int toDir, const char* to, unsigned flags);
    int (*link)(const char* from, const char* to);
    int (*unlink)(const char* path);
};

}  // namespace coupilo::app
