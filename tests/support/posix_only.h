#pragma once
// A test, or a case of a table, that needs what only POSIX systems offer ends
// on Windows as skipped, naming its reason; elsewhere it runs.
#include <gtest/gtest.h>

#ifdef _WIN32
#define COUPILO_POSIX_ONLY(reason) GTEST_SKIP() << "POSIX-only: " << (reason)
#else
#define COUPILO_POSIX_ONLY(reason) static_cast<void>(0)
#endif

namespace coupilo::test {

inline constexpr char kOpenFileKeepsItsFolder[] = "Windows removes no folder that holds an open file";
inline constexpr char kOpenFileKeepsItsName[] =
    "Windows renames, replaces and removes no file that is open without delete sharing";
inline constexpr char kNoSymbolicLinks[] =
    "symbolic links need a privilege on Windows, and wine makes none";

}  // namespace coupilo::test
