# Cross-compiles the engine, mp3coupilo-cli and their tests for 64-bit Windows
# with Debian's mingw-w64 (the POSIX thread model, for std::thread), and runs
# what the build runs (test discovery, CTest) under wine:
#
#   cmake -S . -B build-win64 -G Ninja \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64.cmake
#
# The programs link the C and C++ runtimes and winpthread statically, so an .exe
# needs no DLL beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(COUPILO_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${COUPILO_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${COUPILO_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${COUPILO_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${COUPILO_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Windows 7 and later: the calls the file code uses (GetFileInformationByHandle,
# MoveFileExW, SetFilePointerEx) are all there.
add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601 UNICODE _UNICODE)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# The wine of the build machine runs the programs the build makes; the caller
# chooses the prefix (WINEPREFIX) and the noise (WINEDEBUG).
# Debian puts wine64 itself beside its loader; the "wine" wrapper warns on
# every start when the 32-bit half is not installed.
find_program(COUPILO_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(COUPILO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${COUPILO_WINE})
endif()

# pkg-config answers for the target only: none of the build machine's libraries.
set(ENV{PKG_CONFIG_LIBDIR} ${CMAKE_FIND_ROOT_PATH}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
