#pragma once
// The operating system's file calls behind File, as one table of plain function
// pointers that every File operation calls through. The program always runs on
// the real calls; a test puts its own in their place to fail one as a failing
// disk, a full one or an older kernel would, on the very path users get.
#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/types.h>
#endif

#include <cstddef>

namespace coupilo::app {

#if defined(_WIN32)

// Each entry has the Win32 function's own signature; a replacement fails the
// way the function does, with SetLastError and a false (or invalid) answer.
struct SystemCalls {
    HANDLE(WINAPI* CreateFileW)(LPCWSTR path, DWORD access, DWORD share,
                                LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                                HANDLE templateFile);
    BOOL(WINAPI* ReadFile)(HANDLE file, LPVOID buffer, DWORD bytes, LPDWORD got,
                           LPOVERLAPPED overlapped);
    BOOL(WINAPI* WriteFile)(HANDLE file, LPCVOID buffer, DWORD bytes, LPDWORD put,
                            LPOVERLAPPED overlapped);
    BOOL(WINAPI* SetFilePointerEx)(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER at,
                                   DWORD method);
    BOOL(WINAPI* SetEndOfFile)(HANDLE file);
    BOOL(WINAPI* GetFileSizeEx)(HANDLE file, PLARGE_INTEGER size);
    BOOL(WINAPI* GetFileInformationByHandle)(HANDLE file, LPBY_HANDLE_FILE_INFORMATION info);
    BOOL(WINAPI* CloseHandle)(HANDLE file);
    // Putting a whole output under its name, and taking an unfinished one away.
    BOOL(WINAPI* MoveFileExW)(LPCWSTR from, LPCWSTR to, DWORD flags);
    BOOL(WINAPI* DeleteFileW)(LPCWSTR path);
};

#else

static_assert(sizeof(off_t) >= 8, "file offsets must be 64-bit (_FILE_OFFSET_BITS=64)");

// Each entry has the system call's own signature and convention: a replacement
// fails a call by setting errno and answering -1. `open` takes the mode in
// every case, used only with O_CREAT.
struct SystemCalls {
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

#endif

// The calls of this system.
SystemCalls RealSystemCalls();

// For tests only: puts `calls` in place of the table File calls through and
// answers the table it replaced, to be put back the same way. Not to be changed
// while another thread uses a File; the program itself never calls it.
SystemCalls SetSystemCallsForTest(const SystemCalls& calls);

}  // namespace coupilo::app
