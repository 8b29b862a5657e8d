#!/usr/bin/env bash
# Runs two builds of mp3coupilo-cli on the same sources and cut lists, and
# compares every file they write byte for byte, with their stdout and exit
# codes: for a change that must not alter a byte of any output.
#
# Usage: scripts/compare-outputs.sh OLD_CLI NEW_CLI
# The sources are made with lame, ffmpeg and sox: MPEG-1, 2 and 2.5 at several
# rates, CRC, ID3v2 and ID3v1 tags, with and without the encoder's Info frame,
# without bit reservoir, a bit rate or a sampling rate that changes mid-way,
# junk and a fake header between frames. Each is split plain, --gapless, --tag
# and --gapless --tag, at cuts near its start and end, at many times and into
# equal parts.
# Environment: COMPARE_DIR (work folder, default a new one under /tmp, removed
# at the end when every output matched), COMPARE_QUICK=1 (fewer cut lists).
set -euo pipefail

[[ $# -eq 2 ]] || { echo "usage: $0 OLD_CLI NEW_CLI" >&2; exit 2; }
old=$(realpath "$1")
new=$(realpath "$2")
for cli in "$old" "$new"; do
  [[ -x $cli ]] || { echo "compare: $cli is not an executable" >&2; exit 2; }
done
for tool in lame ffmpeg sox cmp; do
  command -v "$tool" >/dev/null || { echo "compare: $tool is missing" >&2; exit 2; }
done

if [[ -n ${COMPARE_DIR:-} ]]; then
  mkdir -p "$COMPARE_DIR"
  work=$(mktemp -d "$(cd "$COMPARE_DIR" && pwd)/coupilo-compare.XXXXXX")
else
  work=$(mktemp -d /tmp/coupilo-compare.XXXXXX)
fi
cd "$work"
mkdir src

# Music keeps the bit reservoir busy: pink noise, a tone and a sweep.
wav() {  # name seconds rate channels
  ffmpeg -v error -y -f lavfi -i "anoisesrc=d=$2:c=pink:a=0.25:s=11" \
    -f lavfi -i "sine=frequency=330:duration=$2" -filter_complex amix=inputs=2 \
    -ar "$3" -ac "$4" "src/$1.wav"
}
wav a44 40 44100 2
wav a48 35 48000 2
wav a22 45 22050 2
wav a8 50 8000 1
wav a16 30 16000 1

lame --quiet -b 128 -m j src/a44.wav src/j128.mp3
lame --quiet -b 320 src/a48.wav src/s320_48k.mp3
lame --quiet -b 32 src/a22.wav src/m2_32k.mp3
lame --quiet -b 8 src/a8.wav src/m25_8k.mp3
lame --quiet -b 160 -p src/a44.wav src/crc160.mp3
lame --quiet -b 192 -t src/a44.wav src/noinfo192.mp3
lame --quiet -b 64 -p -t src/a16.wav src/crc_noinfo64.mp3
lame --quiet -b 24 --nores src/a16.wav src/nores24.mp3
lame --quiet -b 112 --nores src/a44.wav src/nores112.mp3
lame --quiet -b 128 --add-id3v2 --tt 'Titre source' --ta 'Artiste' --tl 'Album' --ty 2020 \
  --tg Rock --tc 'Un commentaire' --tn 3/9 src/a44.wav src/tags_both.mp3
lame --quiet -b 96 --id3v1-only --tt 'Seul' --ta 'V1' src/a22.wav src/tag_v1.mp3
ffmpeg -v error -y -i src/a44.wav -c:a libmp3lame -b:a 256k src/ff256.mp3
ffmpeg -v error -y -i src/a48.wav -c:a libmp3lame -b:a 64k -ac 1 src/ff64_mono.mp3
# sox's own signal (this sox writes no MP3), with quiet gaps, encoded by lame.
sox -n -r 44100 -c 2 -b 16 src/sx.wav synth 8 pinknoise vol 0.3 : synth 1 sine 200 vol 0.001 : \
  synth 12 sine 300-900 vol 0.4 : synth 9 whitenoise vol 0.2
lame --quiet -b 128 src/sx.wav src/sox128.mp3
lame --quiet -b 48 --resample 22.05 src/sx.wav src/sox48_22k.mp3
# Two streams of one format in a row, the second at another bit rate; then one
# whose second half has another sampling rate; then junk and a fake header
# between two halves of one stream.
lame --quiet -b 128 -t src/a44.wav src/part128.mp3
lame --quiet -b 192 -t src/a44.wav src/part192.mp3
cat src/part128.mp3 src/part192.mp3 > src/rate_change.mp3
lame --quiet -b 128 -t src/a48.wav src/part48.mp3
cat src/part128.mp3 src/part48.mp3 > src/samplerate_change.mp3
head -c 300000 src/part128.mp3 > src/junk.mp3
printf 'JUNK\xff\xfb\x90\x00junkjunk\xff\xfb' >> src/junk.mp3
tail -c +300001 src/part128.mp3 >> src/junk.mp3
rm -f src/part*.mp3 src/*.wav

seconds_of() { ffprobe -v error -show_entries format=duration -of csv=p=0 "$1"; }

# Cut lists, one a line: the arguments after SOURCE.
cut_lists() {  # duration in seconds
  local d=$1
  awk -v d="$d" -v quick="${COMPARE_QUICK:-0}" 'BEGIN {
    print "--at 0.01"
    print "--at 0.5 --at 0.99"
    printf "--at %.2f\n", d - 0.99
    printf "--at %.2f --at %.2f\n", d - 0.3, d - 0.01
    printf "--at 0.2 --at %.2f\n", d - 0.2
    print "--parts 40"
    print "--parts 3"
    if (quick) exit
    print "--parts 7"
    printf "--at %.2f\n", d / 2
    srand(7)
    for (k = 0; k < 4; k++) {
      n = 3 + int(rand() * 12); line = ""; t = 0
      for (i = 0; i < n; i++) { t += rand() * d / n; line = line sprintf(" --at %.2f", t) }
      print substr(line, 2)
    }
    line = ""
    for (t = 0.13; t < d; t += 0.77) line = line sprintf(" --at %.2f", t)
    print substr(line, 2)
  }'
}

runs=0 diffs=0
check_run() {  # source label args...
  local source=$1 label=$2; shift 2
  local a="out/$label/old" b="out/$label/new"
  mkdir -p "$a" "$b"
  local rc_old=0 rc_new=0
  "$old" split "src/$source" "$@" --dir "$a" > "$a.stdout" 2> "$a.stderr" || rc_old=$?
  "$new" split "src/$source" "$@" --dir "$b" > "$b.stdout" 2> "$b.stderr" || rc_new=$?
  runs=$((runs + 1))
  local bad=
  [[ $rc_old == "$rc_new" ]] || bad+=" exit $rc_old/$rc_new"
  sed "s|$a|DIR|g" "$a.stdout" > "$a.out"
  sed "s|$b|DIR|g" "$b.stdout" > "$b.out"
  cmp -s "$a.out" "$b.out" || bad+=" stdout"
  if [[ $(cd "$a" && ls -A) != $(cd "$b" && ls -A) ]]; then
    bad+=" file-names"
  else
    local f
    for f in "$a"/* "$a"/.[!.]*; do
      [[ -e $f ]] || continue
      cmp -s "$f" "$b/${f##*/}" || bad+=" ${f##*/}"
    done
  fi
  if [[ -n $bad ]]; then
    diffs=$((diffs + 1))
    echo "DIFFERS: $source $* :$bad" >&2
  else
    rm -rf "out/$label"  # keep the differing ones only
  fi
}

n=0
for path in src/*.mp3; do
  source=${path##*/}
  d=$(seconds_of "$path")
  while IFS= read -r cuts; do
    for options in "" "--gapless" "--tag" "--gapless --tag"; do
      n=$((n + 1))
      # shellcheck disable=SC2086  # the cut list and the options are word lists
      check_run "$source" "$n" $cuts $options
    done
  done < <(cut_lists "$d")
  echo "  $source (${d%.*} s): compared" >&2
done

echo "compare: $runs pairs of runs, $diffs differing" >&2
if (( diffs == 0 )); then
  cd / && rm -rf "$work"
else
  echo "compare: the differing outputs are kept in $work/out" >&2
  exit 1
fi
