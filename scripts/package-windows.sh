#!/usr/bin/env bash
# Builds mp3coupilo-cli for 64-bit Windows (mingw-w64) and packs it, with the
# README and the licence texts of what the .exe links statically (the GCC and
# mingw-w64 runtimes, CLI11), into mp3coupilo-cli-<version>-win64.zip in the
# build folder.
#
#   scripts/package-windows.sh [BUILD_DIR]      (default: build-win64)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$top/build-win64}
case $dir in /*) ;; *) dir=$PWD/$dir ;; esac
"$top/scripts/install-deps.sh"

# Configured once; a folder that scripts/test.sh configured keeps its settings.
if [ ! -f "$dir/CMakeCache.txt" ]; then
  cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-mingw-w64.cmake" \
        -DCOUPILO_BUILD_GUI=OFF -DCOUPILO_WITH_MPG123=OFF -DCOUPILO_WITH_TAGLIB=OFF -DBUILD_TESTING=OFF \
        -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$dir" --parallel "$(nproc)" --target mp3coupilo-cli

version=$(sed -n 's/^project(mp3coupilo VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
name=mp3coupilo-cli-$version-win64
stage=$dir/package/$name
rm -rf "$dir/package" "$dir/$name.zip"
mkdir -p "$stage/licences"
x86_64-w64-mingw32-strip -o "$stage/mp3coupilo-cli.exe" "$dir/mp3coupilo-cli.exe"
cp "$top/README.md" "$stage/README.md"
# Debian's copyright files of the pieces inside the .exe, with their licences.
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$stage/licences/gcc-runtime.txt"    # libstdc++, libgcc
cp /usr/share/doc/mingw-w64-common/copyright "$stage/licences/mingw-w64.txt"        # CRT, winpthreads
cp /usr/share/doc/libcli11-dev/copyright "$stage/licences/CLI11.txt"
(cd "$dir/package" && zip -q -r -X "$dir/$name.zip" "$name")
rm -rf "$dir/package"
echo "$dir/$name.zip"
