#!/usr/bin/env bash
# Load run of the command-line tool, not part of CI:
#   scripts/load.sh [FOLDER]      (default: build-load in the project; KEEP=1 keeps the files)
# 1. one long split: a generated 320 kbps stream of about 4.5 GiB (beyond every
#    32-bit offset) with an ID3v1 trailer, cut into equal tracks of 60 minutes,
#    so that cuts fall beyond 4 GiB and one track spans the 4 GiB mark;
# 2. one join of 200 inputs of 2 to 6 MB, each with an ID3v1 trailer.
# Every track and the joined file are checked range by range with SHA-256
# against the bytes they must hold; the peak memory of each run comes from
# /usr/bin/time -v, beside that of a split of a 64 MiB stream, to show it flat.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
folder=${1:-$top/build-load}
cli=$top/build/mp3coupilo-cli
need_bytes=$((13 * 1024 * 1024 * 1024))  # source, its tracks, 200 inputs, the joined file, margin

for tool in lame ffmpeg sha256sum /usr/bin/time df; do
  command -v "$tool" >/dev/null || { echo "load.sh: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
if [[ ! -x $cli ]]; then
  cmake -S "$top" -B "$top/build" -G Ninja >/dev/null
  cmake --build "$top/build" --target mp3coupilo-cli
fi
mkdir -p "$folder"
free_bytes=$(( $(df --output=avail -B1 "$folder" | tail -1) ))
if (( free_bytes < need_bytes )); then
  echo "load.sh: refusing to start: $folder has $((free_bytes / 1024 / 1024)) MiB free, the run needs $((need_bytes / 1024 / 1024)) MiB" >&2
  exit 1
fi
work=$(mktemp -d "$folder/load-XXXXXX")
[[ ${KEEP:-0} == 1 ]] || trap 'rm -rf "$work"' EXIT
cd "$work"

# sha256 of `length` bytes of `file` from byte `offset`.
range_hash() {  # file offset length
  tail -c +$(($2 + 1)) "$1" | head -c "$3" | sha256sum | cut -d' ' -f1
}
# Runs the tool under /usr/bin/time -v; prints "seconds peak_kib" on fd 3.
timed() {
  /usr/bin/time -v -o time.txt "$@" >run.out 2>run.err || { cat run.err >&2; echo "load.sh: $* failed" >&2; exit 1; }
  local wall peak
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' time.txt)
  peak=$(awk -F': ' '/Maximum resident set size/ {print $2}' time.txt)
  echo "$wall $peak" >&3
}
tag() {  # a 128-byte ID3v1 trailer
  printf 'TAG%-30s%-30s%-30s%-4s%-30s\x0c' "$1" "Charge" "Essai" "2026" ""
}

echo "== making the streams in $work"
# 10 s of a tone at 320 kbps without the LAME Info frame (-t): whole frames only,
# so copies of it in a row are one stream.
ffmpeg -loglevel error -f lavfi -i "sine=frequency=440:duration=10" -ac 2 -ar 44100 tone.wav
lame --quiet -t -b 320 --cbr tone.wav chunk.mp3
chunk_bytes=$(stat -c %s chunk.mp3)
: >block.mp3
for _ in $(seq 160); do cat chunk.mp3 >>block.mp3; done   # about 64 MiB
block_bytes=$(stat -c %s block.mp3)
: >long.mp3
for _ in $(seq 72); do cat block.mp3 >>long.mp3; done     # about 4.5 GiB
tag "Longue" >>long.mp3
{ cat block.mp3; tag "Courte"; } >short.mp3
long_bytes=$(stat -c %s long.mp3)
echo "chunk $chunk_bytes bytes, source $long_bytes bytes ($((long_bytes / 1024 / 1024)) MiB)"

check_split() {  # source folder: every track is its range of the source, then the tag
  local src=$1 dir=$2 size audio offset=0 n=0 len track
  size=$(stat -c %s "$src"); audio=$((size - 128))
  local src_tag; src_tag=$(range_hash "$src" "$audio" 128)
  while read -r track; do
    n=$((n + 1))
    len=$(( $(stat -c %s "$track") - 128 ))
    if [[ $(range_hash "$track" 0 "$len") != $(range_hash "$src" "$offset" "$len") ]]; then
      echo "load.sh: track $n differs from the source at $offset" >&2; exit 1
    fi
    [[ $(range_hash "$track" "$len" 128) == "$src_tag" ]] || { echo "load.sh: track $n lacks the tag" >&2; exit 1; }
    if (( n > 1 )) && [[ $(head -c 2 "$track" | od -An -tx1 | tr -d ' ') != fffb ]]; then
      echo "load.sh: track $n does not begin with a frame header" >&2; exit 1
    fi
    offset=$((offset + len))
  done < <(printf '%s\n' "$dir"/*.mp3 | sort -V)
  (( offset == audio )) || { echo "load.sh: the tracks hold $offset bytes of $audio" >&2; exit 1; }
  echo "$n tracks, every range matches"
}

exec 3>figures.txt
echo "== split of the 64 MiB stream into equal tracks of 1 minute"
mkdir short-tracks
timed "$cli" split short.mp3 --equal --at 1:00 --template "%track%" --dir short-tracks
check_split short.mp3 short-tracks
echo "== split of the $((long_bytes / 1024 / 1024)) MiB stream into equal tracks of 60 minutes"
mkdir long-tracks
timed "$cli" split long.mp3 --equal --at 60:00 --template "%track%" --dir long-tracks
check_split long.mp3 long-tracks
rm -rf long-tracks long.mp3

echo "== join of 200 inputs"
mkdir inputs
inputs=()
for i in $(seq -w 1 200); do
  f=inputs/in$i.mp3
  : >"$f"
  for _ in $(seq $((5 + 10#$i % 11))); do cat chunk.mp3 >>"$f"; done
  tag "Entree $i" >>"$f"
  inputs+=("$f")
done
timed "$cli" join -o joined.mp3 "${inputs[@]}"
offset=0
for f in "${inputs[@]}"; do
  len=$(( $(stat -c %s "$f") - 128 ))
  if [[ $(range_hash joined.mp3 "$offset" "$len") != $(range_hash "$f" 0 "$len") ]]; then
    echo "load.sh: the joined file differs from $f at $offset" >&2; exit 1
  fi
  offset=$((offset + len))
done
(( offset == $(stat -c %s joined.mp3) )) || { echo "load.sh: the joined file has extra bytes" >&2; exit 1; }
echo "200 inputs, $offset bytes, every range matches"
exec 3>&-

echo "== figures (wall clock, peak resident KiB)"
paste -d' ' <(printf '%s\n' "split 64 MiB" "split $((long_bytes / 1024 / 1024)) MiB" "join 200 inputs ($((offset / 1024 / 1024)) MiB)") figures.txt
