#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once as a plain build, once
# more with AddressSanitizer and UndefinedBehaviorSanitizer, which fail on any report,
# and then the engine's and mp3coupilo-cli's tests in a Windows build under wine.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
jobs=$(nproc)

# Tests are built in every folder, whatever an earlier configure of it said
# (scripts/package-windows.sh configures build-win64 without them), and every
# ctest call fails when it finds no test instead of passing on an empty suite.
build_and_test() {  # build folder, extra CMake arguments...
  local dir=$1; shift
  cmake -S "$top" -B "$dir" -G Ninja -DBUILD_TESTING=ON "$@" >/dev/null
  cmake --build "$dir" --parallel "$jobs"
  (cd "$dir" && ctest --output-on-failure --parallel "$jobs" --timeout 600 --no-tests=error)
}

echo "== plain build"
build_and_test "$top/build"

# The fuzz targets run as CTest tests of their own clang build, each for a
# bounded time on a fresh copy of its seed corpus, before the last stage so that
# ctest's summary of the whole suite stays the last thing printed.
echo "== fuzz targets (libFuzzer, clang, AddressSanitizer and UndefinedBehaviorSanitizer)"
(
  export CXX=clang++
  cmake -S "$top" -B "$top/build-fuzz" -G Ninja -DCOUPILO_FUZZ=ON -DCOUPILO_BUILD_GUI=OFF \
        -DBUILD_TESTING=OFF -DCOUPILO_FUZZ_SECONDS=60 -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$top/build-fuzz" --parallel "$jobs" --target coupilo_fuzz_all
  cd "$top/build-fuzz/fuzz" && ctest --output-on-failure --parallel "$jobs" --no-tests=error -L fuzz
)

echo "== AddressSanitizer and UndefinedBehaviorSanitizer build"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$top/tests/lsan.supp:print_suppressions=0"
build_and_test "$top/build-asan" -DCOUPILO_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug

# The engine and mp3coupilo-cli cross-compiled for Windows, every test of theirs
# run under wine in a wine folder of this build's own, then the .exe compared
# with the Linux build's on real files, and the zip packed.
echo "== Windows build (mingw-w64), tests under wine"
(
  unset ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS
  win="$top/build-win64"
  export WINEPREFIX="$win/wine" WINEDEBUG=-all
  mkdir -p "$WINEPREFIX"
  # One wine server for the whole stage, and wine's own services started here,
  # once: started by a test they would hold its output open, and CTest would
  # wait for them. Nothing of wine is left running after the stage.
  trap '/usr/lib/wine/wineserver -k >/dev/null 2>&1 || true' EXIT
  /usr/lib/wine/wineserver -p
  /usr/lib/wine/wine64 wineboot --init </dev/null >/dev/null 2>&1
  # Windows are made by wine's null display driver: the Winamp query's test
  # makes one, and the machine may have no display.
  /usr/lib/wine/wine64 reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1
  build_and_test "$win" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-mingw-w64.cmake" \
                 -DCOUPILO_BUILD_GUI=OFF -DCOUPILO_WITH_MPG123=OFF -DCOUPILO_WITH_TAGLIB=OFF \
                 -DCOUPILO_LINUX_CLI="$top/build/mp3coupilo-cli"
  "$top/scripts/package-windows.sh" "$win"
)
