#!/usr/bin/env bash
# The Windows build of mp3coupilo-cli, run under wine, splits and joins real lame
# files into the very bytes the Linux build writes: every track and joined file
# byte for byte, the same names, the same exit codes.
#
#   same_as_linux.sh LINUX_CLI WINDOWS_CLI_EXE WINE
set -euo pipefail
linux_cli=$1
windows_cli=$2
wine=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/coupilo-same-XXXXXX")
trap 'rm -rf "$work"' EXIT

# Sources as people's files come: stereo 128 kbps with both tags, MPEG-2 mono
# at 64 kbps, a CRC-protected 320 kbps file, MPEG-2.5 at 8 kbps; names with
# accents, CJK and an emoji.
sources=("chanson été.mp3" "mono 22050.mp3" "crc 320.mp3" "音楽 🎵.mp3" "low 8000.mp3")
encode() {  # seconds, sample rate, channels, lame options..., name
  local seconds=$1 rate=$2 channels=$3 name=${*: -1}
  local options=("${@:4:$#-4}")
  ffmpeg -v error -y -f lavfi -i "sine=frequency=440:sample_rate=$rate:duration=$seconds" \
         -ac "$channels" "$work/tone.wav" </dev/null
  lame --quiet "${options[@]}" "$work/tone.wav" "$work/src/$name"
}
mkdir -p "$work/src"
encode 20 44100 2 -b 128 --add-id3v2 --tt "Titre été" --ta Artiste "chanson été.mp3"
encode 12 22050 1 -b 64 --id3v1-only --tt Mono "mono 22050.mp3"
encode 9 48000 2 -b 320 -p --noreplaygain "crc 320.mp3"
encode 15 44100 2 -b 192 --id3v2-only --tt "音楽" "音楽 🎵.mp3"
encode 10 8000 1 -b 8 "low 8000.mp3"

# The same commands in two copies of the sources, one for each build; every
# path relative to the copy, so that each program sees its own platform's paths.
for side in linux windows; do
  cp -r "$work/src" "$work/$side"
  mkdir -p "$work/$side/pistes"
done
run() {  # side, arguments...
  local side=$1; shift
  local status=0
  if [ "$side" = linux ]; then
    (cd "$work/linux" && "$linux_cli" "$@" >/dev/null 2>&1) || status=$?
  else
    (cd "$work/windows" && "$wine" "$windows_cli" "$@" >/dev/null 2>&1) || status=$?
  fi
  echo "$status"
}
failures=0
same() {  # description, arguments...
  local what=$1; shift
  local linux_status windows_status
  linux_status=$(run linux "$@")
  windows_status=$(run windows "$@")
  if [ "$linux_status" != "$windows_status" ]; then
    echo "FAIL $what: exit $linux_status on Linux, $windows_status on Windows"
    failures=$((failures + 1))
  fi
}

same "split at times" split "chanson été.mp3" --at 0:04.00 --at 0:09.50 --at 0:15.25
same "split into a folder" split "mono 22050.mp3" --at 0:03.10 --dir pistes
same "equal parts" split "crc 320.mp3" --equal --at 0:02.00 --template "%track% - %file%"
same "CJK and emoji" split "音楽 🎵.mp3" --at 0:05.00 --at 0:10.00 --dir pistes/
same "MPEG-2.5" split "low 8000.mp3" --at 0:03.33
same "join" join -o "joined.mp3" "chanson été.mp3" "mono 22050.mp3" "音楽 🎵.mp3"
same "join tracks" join -o "pistes/rejoint.mp3" "pistes/mono 22050 - 01.mp3" "pistes/mono 22050 - 02.mp3"
same "refused template" split "chanson été.mp3" --at 0:01.00 --template "a:b"
same "missing input" join -o "none.mp3" "chanson été.mp3" "absent.mp3"
# Standard output too, kept in a file of each tree: the texts' own line ends
# (a cue sheet's CR LF, the report's LF) and nothing added to them.
same_output() {  # description, file for standard output, arguments...
  local what=$1 out=$2; shift 2
  local linux_status windows_status
  linux_status=$( (cd "$work/linux" && "$linux_cli" "$@" >"$out" 2>/dev/null) && echo 0 || echo $?)
  windows_status=$( (cd "$work/windows" && "$wine" "$windows_cli" "$@" >"$out" 2>/dev/null) && echo 0 || echo $?)
  if [ "$linux_status" != "$windows_status" ]; then
    echo "FAIL $what: exit $linux_status on Linux, $windows_status on Windows"
    failures=$((failures + 1))
  fi
}
same_output "cue sheet on standard output" sheet.cue cue "chanson été.mp3" --at 0:04.00 --at 0:09.50 -o -
same_output "JSON report" report.json join --json -o "deux.mp3" "mono 22050.mp3" "mono 22050.mp3"
same_output "joined stream on standard output" flux.mp3 join -o - "crc 320.mp3" "crc 320.mp3"

# The two trees hold the same names and, file for file, the same bytes.
(cd "$work/linux" && find . -type f | LC_ALL=C sort) >"$work/linux.list"
(cd "$work/windows" && find . -type f | LC_ALL=C sort) >"$work/windows.list"
if ! diff -u "$work/linux.list" "$work/windows.list"; then
  echo "FAIL the builds wrote different files"
  failures=$((failures + 1))
fi
tracks=0
while IFS= read -r file; do
  if [ -f "$work/windows/$file" ] && ! cmp -s "$work/linux/$file" "$work/windows/$file"; then
    echo "FAIL $file differs"
    failures=$((failures + 1))
  fi
  tracks=$((tracks + 1))
done <"$work/linux.list"
written=$(( tracks - ${#sources[@]} ))
if [ "$written" -lt 14 ]; then
  echo "FAIL only $written files written: the runs did not split and join"
  failures=$((failures + 1))
fi
echo "$tracks files compared, $written of them written by the runs"
[ "$failures" -eq 0 ]
