#pragma once
// The Win32 calls behind File and OutputFile, the platform's part of the table
// in app/system_calls.h; included only through it.
#include "app/win32.h"

namespace coupilo::app {

// Each entry has the Win32 function's own signature; a replacement fails the
// way the function does, with SetLastError and a false (or invalid) answer.
struct PlatformCalls {
    HANDLE(WINAPI* CreateFileW)(LPCWSTR path, DWORD access, DWORD share,
                                LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                                HANDLE templateFile);
    BOOL(WINAPI* ReadFile)(HANDLE file, LPVOID buffer, DWORD bytes, LPDWORD got,
                           LPOVERLAPPED overlapped);
    BOOL(WINAPI* WriteFile)(HANDLE file, LPCVOID buffer, DWORD bytes, LPDWORD put,
                            LPOVERLAPPED overlapped);
    BOOL(WINAPI* SetFilePointerEx)(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER at,
                                   DWORD method);
    // Sets the end of the file (FileEndOfFileInfo) without moving its position.
    BOOL(WINAPI* SetFileInformationByHandle)(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind,
                                             LPVOID information, DWORD bytes);
    BOOL(WINAPI* GetFileSizeEx)(HANDLE file, PLARGE_INTEGER size);
    BOOL(WINAPI* GetFileInformationByHandle)(HANDLE file, LPBY_HANDLE_FILE_INFORMATION info);
    BOOL(WINAPI* CloseHandle)(HANDLE file);
    // Putting a whole output under its name, and taking an unfinished one away.
    BOOL(WINAPI* MoveFileExW)(LPCWSTR from, LPCWSTR to, DWORD flags);
    BOOL(WINAPI* DeleteFileW)(LPCWSTR path);
    // The wait between two tries of a rename onto a name held for a moment.
    VOID(WINAPI* Sleep)(DWORD milliseconds);
};

}  // namespace coupilo::app
