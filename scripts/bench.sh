#!/usr/bin/env bash
# Copy speed of mp3coupilo-cli against the system's own copy tools, page cache
# warm, in one run:
#   split: `cp` of a ~1 GiB CBR 320 kbps stream, and mpgtx's split of it at the
#          same 19 times (when mpgtx is installed)  vs  `mp3coupilo-cli split`
#          of it into 20 tracks
#   join:  `cat` of 20 files of ~50 MB            vs  `mp3coupilo-cli join` of them,
#          and `mp3coupilo-cli join --gapless` of them
# then the options of the split, the silence search and the levels (see their
# sections).
# Each group runs BENCH_RUNS times (default 5), one after the other, and the
# median of the ratios is printed, with the tool's peak memory (/usr/bin/time -v).
# With BENCH_COPY=1, the ways of copying (copy_file_range, sendfile, read and
# write loops) are then compared by build/coupilo_copy_bench on the work
# folder's file system, on /dev/shm and on every folder in BENCH_COPY_DIRS.
#
# Usage: scripts/bench.sh [BUILD_DIR]     (default: build; the CLI must be built)
# Environment: BENCH_DIR (work folder, default a new one under /tmp, removed at
# the end), BENCH_RUNS, BENCH_MIB (size of the big stream, default 1024),
# BENCH_COPY, BENCH_COPY_DIRS (space-separated).
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)  # absolute: the runs happen in the work folder
cli=$build/mp3coupilo-cli
runs=${BENCH_RUNS:-5}
mib=${BENCH_MIB:-1024}
[[ -x $cli ]] || { echo "bench: $cli not found; build first (cmake --build build)" >&2; exit 1; }
for tool in lame ffmpeg /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

if [[ -n ${BENCH_DIR:-} ]]; then
  mkdir -p "$BENCH_DIR"
  # absolute: the script works inside it, and the trap removes it from there
  work=$(mktemp -d "$(cd "$BENCH_DIR" && pwd)/coupilo-bench.XXXXXX")
else
  work=$(mktemp -d /tmp/coupilo-bench.XXXXXX)
fi
trap 'rm -rf "$work"' EXIT
cd "$work"

# One minute of tone at 320 kbps, without the LAME Info frame (-t) and without
# tags: nothing but audio frames, so copies of it in a row are one stream.
echo "== making the streams in $work"
ffmpeg -v error -f lavfi -i "sine=frequency=440:duration=60" -ar 44100 -ac 2 chunk.wav
lame --quiet -b 320 -t chunk.wav chunk.mp3
rm chunk.wav
if [[ $(head -c 2 chunk.mp3 | od -An -tx1 | tr -d ' ') != fffb ]]; then
  echo "bench: the lame chunk does not start with a frame header" >&2
  exit 1
fi
{ printf 'TAG'; head -c 125 /dev/zero | tr '\0' ' '; } > tag.bin

# The big stream: copies of the chunk up to about BENCH_MIB MiB, then one ID3v1 tag.
chunk_bytes=$(stat -c %s chunk.mp3)
copies=$(( mib * 1024 * 1024 / chunk_bytes ))
: > big.audio
for (( i = 0; i < copies; i++ )); do cat chunk.mp3; done > big.audio
cat big.audio tag.bin > big.mp3
rm big.audio
big_bytes=$(stat -c %s big.mp3)
seconds=$(( copies * 60 ))

# 20 files of about 50 MB, each a stream of its own with its own tag.
per_file=$(( 50 * 1000 * 1000 / chunk_bytes ))
for (( i = 0; i < per_file; i++ )); do cat chunk.mp3; done > part.audio
parts=()
for n in $(seq -w 1 20); do
  cat part.audio tag.bin > "part$n.mp3"
  parts+=("part$n.mp3")
done
rm part.audio
parts_bytes=$(( $(stat -c %s part01.mp3) * 20 ))

# 19 cut times, evenly spaced: 20 tracks. mpgtx takes the same times as one
# list of [H:]MM:SS.
cuts=()
mpgtx_cuts=
step=$(( seconds / 20 ))
for (( k = 1; k < 20; k++ )); do
  t=$(( k * step ))
  cuts+=(--at "$(( t / 60 )):$(printf %02d $(( t % 60 )))")
  mpgtx_cuts+="${mpgtx_cuts:+-}$(( t / 3600 )):$(printf %02d:%02d $(( t / 60 % 60 )) $(( t % 60 )))"
done
mkdir tracks mtracks
have_mpgtx=0
command -v mpgtx >/dev/null && have_mpgtx=1

now() { echo "$EPOCHREALTIME"; }
calc() { awk "BEGIN { print $1 }"; }
elapsed() { calc "$2 - $1"; }

run_cp()    { cp big.mp3 copy.mp3; }
run_split() { "$cli" split big.mp3 "${cuts[@]}" --dir tracks >/dev/null 2>&1; }
run_mpgtx() { mpgtx -s -N -f -b mtracks/t big.mp3 "{$mpgtx_cuts}" >/dev/null 2>&1; }
run_cat()   { cat "${parts[@]}" > catted.mp3; }
run_join()  { "$cli" join -o joined.mp3 "${parts[@]}" >/dev/null 2>&1; }
run_gjoin() { "$cli" join --gapless -o joined.mp3 "${parts[@]}" >/dev/null 2>&1; }
# Folders made anew: a run may leave hidden files of its own beside the tracks.
clean()     { rm -rf copy.mp3 catted.mp3 joined.mp3 tracks mtracks; mkdir tracks mtracks; }

timed() {  # command: prints its wall time in seconds
  local start end
  start=$(now)
  "$1"
  end=$(now)
  elapsed "$start" "$end"
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "== warming the page cache"
cat big.mp3 "${parts[@]}" > /dev/null
run_cp; run_split; run_cat; run_join; rm -f joined.mp3; run_gjoin
[[ $(ls tracks | wc -l) -eq 20 ]] || { echo "bench: the split did not make 20 tracks" >&2; exit 1; }
if (( have_mpgtx )); then
  run_mpgtx || true
  if [[ $(ls mtracks | wc -l) -ne 20 ]]; then
    echo "bench: mpgtx did not split at the 19 times into 20 files; left out" >&2
    have_mpgtx=0
  fi
else
  echo "bench: mpgtx is not installed (Debian package mpgtx); its split is left out" >&2
fi
clean

echo "== $runs paired runs: big stream $(( big_bytes / 1048576 )) MiB, 20 inputs of $(( parts_bytes / 20 / 1000000 )) MB"
split_ratios=() mpgtx_ratios=() join_ratios=() gjoin_ratios=()
cp_times=() split_times=() mpgtx_times=() cat_times=() join_times=() gjoin_times=()
for (( r = 1; r <= runs; r++ )); do
  c=$(timed run_cp); clean
  s=$(timed run_split); clean
  g=0
  if (( have_mpgtx )); then g=$(timed run_mpgtx); clean; fi
  a=$(timed run_cat); clean
  j=$(timed run_join); clean
  jg=$(timed run_gjoin); clean
  cp_times+=("$c") split_times+=("$s") mpgtx_times+=("$g") cat_times+=("$a") join_times+=("$j")
  gjoin_times+=("$jg")
  gjoin_ratios+=("$(calc "$jg / $a")")
  split_ratios+=("$(calc "$s / $c")")
  (( have_mpgtx )) && mpgtx_ratios+=("$(calc "$s / $g")")
  join_ratios+=("$(calc "$j / $a")")
  printf '  run %d: cp %.3f s  split %.3f s  mpgtx %.3f s  |  cat %.3f s  join %.3f s  join --gapless %.3f s\n' \
    "$r" "$c" "$s" "$g" "$a" "$j" "$jg"
done

peak_kib() {  # command...: the peak resident memory in KiB
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }'
}
split_peak=$(peak_kib "$cli" split big.mp3 "${cuts[@]}" --dir tracks)
clean
join_peak=$(peak_kib "$cli" join -o joined.mp3 "${parts[@]}")
clean
gjoin_peak=$(peak_kib "$cli" join --gapless -o joined.mp3 "${parts[@]}")
clean

m() { printf '%s\n' "$@" | median; }
mcp=$(m "${cp_times[@]}") msplit=$(m "${split_times[@]}") mcat=$(m "${cat_times[@]}") mjoin=$(m "${join_times[@]}")
echo "== medians"
printf '  cp    %.3f s  (%.2f GB/s)\n' "$mcp" "$(calc "$big_bytes / $mcp / 1000000000")"
printf '  split %.3f s  (%.2f GB/s)   split / cp:  %.3f   (goal <= 1.05)\n' "$msplit" \
  "$(calc "$big_bytes / $msplit / 1000000000")" "$(m "${split_ratios[@]}")"
if (( have_mpgtx )); then
  mmpgtx=$(m "${mpgtx_times[@]}")
  printf '  mpgtx %.3f s  (%.2f GB/s)   split / mpgtx: %.3f (goal <= 1.0)\n' "$mmpgtx" \
    "$(calc "$big_bytes / $mmpgtx / 1000000000")" "$(m "${mpgtx_ratios[@]}")"
fi
printf '  cat   %.3f s  (%.2f GB/s)\n' "$mcat" "$(calc "$parts_bytes / $mcat / 1000000000")"
printf '  join  %.3f s  (%.2f GB/s)   join / cat:  %.3f   (goal <= 1.05)\n' "$mjoin" \
  "$(calc "$parts_bytes / $mjoin / 1000000000")" "$(m "${join_ratios[@]}")"
mgjoin=$(m "${gjoin_times[@]}")
printf '  join --gapless %.3f s  (%.2f GB/s)   join --gapless / cat:  %.3f   (goal <= 1.05)\n' "$mgjoin" \
  "$(calc "$parts_bytes / $mgjoin / 1000000000")" "$(m "${gjoin_ratios[@]}")"
printf '  peak memory: split %.1f MiB, join %.1f MiB, join --gapless %.1f MiB   (goal <= 16 MiB)\n' \
  "$(calc "$split_peak / 1024")" "$(calc "$join_peak / 1024")" "$(calc "$gjoin_peak / 1024")"

# ---- Options of the split: --gapless and --tag against the plain split --------
# The same stream and cuts; each option's split, then the plain one, in pairs.
run_gapless() { "$cli" split big.mp3 "${cuts[@]}" --dir tracks --gapless >/dev/null 2>&1; }
run_tagged()  { "$cli" split big.mp3 "${cuts[@]}" --dir tracks --tag >/dev/null 2>&1; }
run_gapless; clean; run_tagged; clean
option_plain=() option_gapless=() option_tagged=() gapless_ratios=() tagged_ratios=()
for (( r = 1; r <= runs; r++ )); do
  p=$(timed run_split); clean
  g=$(timed run_gapless); clean
  t=$(timed run_tagged); clean
  option_plain+=("$p") option_gapless+=("$g") option_tagged+=("$t")
  gapless_ratios+=("$(calc "$g / $p")")
  tagged_ratios+=("$(calc "$t / $p")")
  printf '  run %d: split %.3f s  --gapless %.3f s  --tag %.3f s\n' "$r" "$p" "$g" "$t"
done
gapless_peak=$(peak_kib "$cli" split big.mp3 "${cuts[@]}" --dir tracks --gapless)
clean
echo "== medians of the options"
printf '  split           %.3f s\n' "$(m "${option_plain[@]}")"
printf '  split --gapless %.3f s   / split:  %.3f   (goal <= 1.05)\n' "$(m "${option_gapless[@]}")" \
  "$(m "${gapless_ratios[@]}")"
printf '  split --tag     %.3f s   / split:  %.3f   (goal <= 1.05)\n' "$(m "${option_tagged[@]}")" \
  "$(m "${tagged_ratios[@]}")"
printf '  peak memory: split --gapless %.1f MiB   (goal <= 16 MiB)\n' "$(calc "$gapless_peak / 1024")"

# ---------------------------------------------------------------- silence search
# `mp3coupilo-cli silences` (decoding with libmpg123, one thread per core)
# against the same search on one thread (--threads 1, one decoder from end to
# end) and against `mp3splt -s -P` (its silence mode, pretend: the search
# alone) on the same one-hour 128 kbps stream of tone, noise and gaps, with the
# same threshold and minimum length, in each run; the cut points of the two
# searches are compared; then the search's peak memory on one hour and on four.
# Environment: BENCH_SILENCE_RUNS (default 3); BENCH_SILENCE_RUNS=0 skips it.
silence_runs=${BENCH_SILENCE_RUNS:-3}
if (( silence_runs > 0 )); then
  for tool in mp3splt sox; do
    command -v "$tool" >/dev/null || { echo "bench: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
  done
  echo "== making the one-hour stream with silences"
  # One minute: three passages, each followed by a gap of noise well below -48 dBFS.
  sox -n -r 44100 -c 2 -b 16 minute.wav \
    synth 17 pinknoise vol 0.3 : synth 1.5 whitenoise vol 0.0003 : \
    synth 20 sine 300-900 vol 0.4 : synth 0.8 whitenoise vol 0.0005 : \
    synth 19.7 pinknoise vol 0.25 : synth 1 whitenoise vol 0.0002
  lame --quiet -b 128 -t minute.wav minute.mp3
  rm minute.wav
  for (( i = 0; i < 60; i++ )); do cat minute.mp3; done > hour.mp3
  for (( i = 0; i < 4; i++ )); do cat hour.mp3; done > hours4.mp3
  cat hour.mp3 > /dev/null
  run_ours()    { "$cli" silences hour.mp3 --threshold -48 --min 0.5 > ours.txt; }
  run_serial()  { "$cli" silences hour.mp3 --threshold -48 --min 0.5 --threads 1 > serial.txt; }
  run_mp3splt() { mp3splt -q -s -P -p th=-48,min=0.5 hour.mp3 > /dev/null 2>&1; }
  run_ours; run_serial; run_mp3splt
  cmp -s ours.txt serial.txt || { echo "bench: the search on every core and on one differ" >&2; exit 1; }
  cores=$(nproc)
  echo "== $silence_runs runs on $(( $(stat -c %s hour.mp3) / 1048576 )) MiB, $(wc -l < ours.txt) cut points found (the same on one thread), $cores cores"
  ours_times=() serial_times=() splt_times=() silence_ratios=() core_ratios=()
  for (( r = 1; r <= silence_runs; r++ )); do
    o=$(timed run_ours)
    s1=$(timed run_serial)
    p=$(timed run_mp3splt)
    ours_times+=("$o") serial_times+=("$s1") splt_times+=("$p")
    silence_ratios+=("$(calc "$o / $p")")
    core_ratios+=("$(calc "$o / $s1")")
    printf '  run %d: silences %.3f s  --threads 1 %.3f s  mp3splt -s -P %.3f s\n' "$r" "$o" "$s1" "$p"
  done
  hour_peak=$(peak_kib "$cli" silences hour.mp3)
  hours4_peak=$(peak_kib "$cli" silences hours4.mp3)
  echo "== medians"
  # On at least 4 cores the goal is 0.1 x mp3splt, on 2 or 3 it is 0.2 x.
  splt_goal=0.1; (( cores < 4 )) && splt_goal=0.2
  printf '  silences %.3f s (%.0fx real time)   --threads 1 %.3f s   silences / --threads 1: %.3f   (%d cores)\n' \
    "$(m "${ours_times[@]}")" "$(calc "3600 / $(m "${ours_times[@]}")")" "$(m "${serial_times[@]}")" \
    "$(m "${core_ratios[@]}")" "$cores"
  printf '  mp3splt -s -P %.3f s   silences / mp3splt: %.3f   (goal <= %s on %d cores)\n' \
    "$(m "${splt_times[@]}")" "$(m "${silence_ratios[@]}")" "$splt_goal" "$cores"
  printf '  peak memory: one hour %.1f MiB, four hours %.1f MiB   (goal < 32 MiB)\n' \
    "$(calc "$hour_peak / 1024")" "$(calc "$hours4_peak / 1024")"
  rm -f hour.mp3 hours4.mp3 minute.mp3 ours.txt serial.txt mp3splt.log
fi

# ---------------------------------------------------------------------- levels
# `mp3coupilo-cli levels` (the waveform's levels, decoded in stretches on every
# core) against `mpg123 -t` (a decode of the same file on one thread, its output
# thrown away) on a one-hour CBR 128 kbps stream of pink noise, in each run;
# then the command's peak memory on it.
# Environment: BENCH_LEVELS_RUNS (default 3); BENCH_LEVELS_RUNS=0 skips it.
levels_runs=${BENCH_LEVELS_RUNS:-3}
if (( levels_runs > 0 )); then
  command -v mpg123 >/dev/null || { echo "bench: mpg123 is missing (Debian package mpg123)" >&2; exit 1; }
  echo "== making the one-hour stream for the levels"
  ffmpeg -v error -f lavfi -i "anoisesrc=color=pink:amplitude=0.3:duration=60" -ar 44100 -ac 2 noise.wav
  lame --quiet -b 128 -t noise.wav noise.mp3
  rm noise.wav
  for (( i = 0; i < 60; i++ )); do cat noise.mp3; done > levels.mp3
  rm noise.mp3
  cat levels.mp3 > /dev/null
  run_levels() { "$cli" levels levels.mp3 > levels.txt 2>/dev/null; }
  run_mpg123() { mpg123 -q -t levels.mp3 > /dev/null 2>&1; }
  run_levels; run_mpg123
  [[ $(wc -l < levels.txt) -eq 1000 ]] || { echo "bench: levels did not print 1000 bins" >&2; exit 1; }
  echo "== $levels_runs runs on $(( $(stat -c %s levels.mp3) / 1048576 )) MiB (one hour), $(nproc) cores"
  levels_times=() mpg123_times=() levels_ratios=()
  for (( r = 1; r <= levels_runs; r++ )); do
    l=$(timed run_levels)
    d=$(timed run_mpg123)
    levels_times+=("$l") mpg123_times+=("$d")
    levels_ratios+=("$(calc "$l / $d")")
    printf '  run %d: levels %.3f s  mpg123 -t %.3f s\n' "$r" "$l" "$d"
  done
  levels_peak=$(peak_kib "$cli" levels levels.mp3)
  echo "== medians"
  printf '  levels %.3f s   mpg123 -t %.3f s   levels / mpg123 -t: %.3f   (goal <= 0.2)\n' \
    "$(m "${levels_times[@]}")" "$(m "${mpg123_times[@]}")" "$(m "${levels_ratios[@]}")"
  printf '  peak memory: levels of one hour %.1f MiB   (goal <= 32 MiB)\n' "$(calc "$levels_peak / 1024")"
  rm -f levels.mp3 levels.txt
fi

if [[ ${BENCH_COPY:-0} == 1 ]]; then
  copy_bench=$build/coupilo_copy_bench
  [[ -x $copy_bench ]] || { echo "bench: $copy_bench not found; build first" >&2; exit 1; }
  echo "== ways of copying (coupilo_copy_bench), $runs rounds"
  rm -f ./*.mp3; rm -rf tracks mtracks  # room for the copy bench's own files
  # shellcheck disable=SC2086  # BENCH_COPY_DIRS is a list of folders
  "$copy_bench" --runs "$runs" --source-mib "$mib" "$work" /dev/shm ${BENCH_COPY_DIRS:-}
fi
