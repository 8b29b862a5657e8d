#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once as a plain build, once
# more with AddressSanitizer and UndefinedBehaviorSanitizer, which fail on any report.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
jobs=$(nproc)

build_and_test() {  # build folder, extra CMake arguments...
  local dir=$1; shift
  cmake -S "$top" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" --parallel "$jobs"
  (cd "$dir" && ctest --output-on-failure --parallel "$jobs" --timeout 600)
}

echo "== plain build"
build_and_test "$top/build"

echo "== AddressSanitizer and UndefinedBehaviorSanitizer build"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$top/tests/lsan.supp:print_suppressions=0"
build_and_test "$top/build-asan" -DCOUPILO_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
