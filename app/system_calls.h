#pragma once
// The operating system's file calls behind File, as one table of plain function
// pointers that every File operation calls through. The program always runs on
// the real calls; a test puts its own in their place to fail one as a failing
// disk, a full one or an older kernel would, on the very path users get.
//
// The platform's own calls, struct PlatformCalls: app/system_calls_posix.h or
// app/system_calls_win32.h, which CMake names in COUPILO_SYSTEM_CALLS_HEADER.
#include COUPILO_SYSTEM_CALLS_HEADER

namespace coupilo::app {

struct SystemCalls : PlatformCalls {
    // With true, CopyRangeInPieces takes the kernel's copy first for every use
    // and file system, so that a test can fail the kernel's path under a whole
    // run too; the real table has false, the measured choice of each use.
    bool kernelCopyFirst = false;
};

// The calls of this system.
SystemCalls RealSystemCalls();

// For tests only: puts `calls` in place of the table File calls through and
// answers the table it replaced, to be put back the same way. Not to be changed
// while another thread uses a File; the program itself never calls it.
SystemCalls SetSystemCallsForTest(const SystemCalls& calls);

}  // namespace coupilo::app
