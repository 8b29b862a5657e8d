#pragma once
// A test, or a case of a table, that needs what only POSIX systems offer ends
// on Windows as skipped, naming its reason; elsewhere it runs.
#include <gtest/gtest.h>

#ifdef _WIN32
#define COUPILO_POSIX_ONLY(reason) GTEST_SKIP() << "POSIX-only: " << (reason)
#else
#define COUPILO_POSIX_ONLY(reason) static_cast<void>(0)
#endif

// A test that decodes audio ends as skipped in a build without a decoder
// (COUPILO_WITH_MPG123=OFF, as the Windows build is made).
#if COUPILO_HAS_DECODER
#define COUPILO_NEEDS_DECODER() static_cast<void>(0)
#else
#define COUPILO_NEEDS_DECODER() GTEST_SKIP() << "this build has no decoder (COUPILO_WITH_MPG123=OFF)"
#endif

// A test that writes track tags ends as skipped in a build without TagLib
// (COUPILO_WITH_TAGLIB=OFF, as the Windows build is made).
#if COUPILO_HAS_TAGLIB
#define COUPILO_NEEDS_TAGLIB() static_cast<void>(0)
#else
#define COUPILO_NEEDS_TAGLIB() GTEST_SKIP() << "this build has no TagLib (COUPILO_WITH_TAGLIB=OFF)"
#endif

namespace coupilo::test {

inline constexpr char kOpenFileKeepsItsFolder[] = "Windows removes no folder that holds an open file";
inline constexpr char kOpenFileKeepsItsName[] =
    "Windows renames, replaces and removes no file that is open without delete sharing";
inline constexpr char kNoSymbolicLinks[] =
    "symbolic links need a privilege on Windows, and wine makes none";

}  // namespace coupilo::test
