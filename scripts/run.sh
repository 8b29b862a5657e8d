#!/usr/bin/env bash
# Installs what is missing, builds, and starts MP3 Coupilo.
# On a machine with no display it says so and shows the command-line tool's usage.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$top/build" -G Ninja -DBUILD_TESTING=OFF >/dev/null
cmake --build "$top/build" --parallel >/dev/null
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found (DISPLAY and WAYLAND_DISPLAY are unset): the window cannot open here; the command-line tool works:"
  exec "$top/build/mp3coupilo-cli" --help
fi
if [ -x "$top/build/mp3coupilo" ]; then
  exec "$top/build/mp3coupilo" "$@"
fi
exec "$top/build/mp3coupilo-cli" --help
