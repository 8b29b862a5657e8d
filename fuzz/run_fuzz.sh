#!/bin/sh
# Runs one fuzz target for a bounded time on a fresh copy of its seed corpus:
#   run_fuzz.sh TARGET SEED_DIR WORK_DIR SECONDS
# The work folder keeps the grown corpus and any crash file for a look after a
# failure; it is replaced on every run, so each run starts from the seeds alone.
set -eu
target=$1 seeds=$2 work=$3 seconds=$4
rm -rf "$work"
mkdir -p "$work/corpus" "$work/artifacts"
cp "$seeds"/* "$work/corpus/"
cd "$work"
exec "$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$work/corpus"
