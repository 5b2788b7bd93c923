#!/usr/bin/env bash
# A long fuzz campaign, run on demand (never by the test command): each libFuzzer target of
# fuzz/ until it has made at least RUNS executions, in WORKERS processes at once (libFuzzer's fork
# mode, whose short-lived jobs keep their speed), from the seed corpus and what earlier campaigns
# found (build-fuzz/campaign/, kept between runs). Prints each target's executions, time, rate,
# corpus and coverage; any finding stops the campaign with its reproducer left in
# build-fuzz/campaign/.
# Usage: scripts/fuzz.sh [RUNS per target, default 10000000] [WORKERS, default 4]
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-10000000}
workers=${2:-4}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELLORA_FUZZ=ON >/dev/null
cmake --build build-fuzz -j "$workers" >/dev/null

campaign="$PWD/build-fuzz/campaign"
printf '%-28s %12s %8s %10s %8s %8s\n' target executions seconds "per second" corpus features
for entry in InstrumentDescriptionFuzz:instrument SvgReaderFuzz:svg PlayerPatchDataFuzz:patch-data \
    MidiFileFuzz:midi; do
    target=${entry%%:*}
    seeds=${entry#*:}
    corpus="$campaign/$target-corpus"
    log="$campaign/$target.log"
    mkdir -p "$corpus"
    start=$(date +%s)
    # The jobs' own scratch files land in the campaign folder.
    (cd "$campaign" && "$OLDPWD/build-fuzz/fuzz/$target" -fork="$workers" -runs="$runs" \
        -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$campaign/$target-" \
        -dict="$OLDPWD/fuzz/$seeds.dict" "$corpus" "$OLDPWD/fuzz/corpus/$seeds" >"$log" 2>&1) || {
        echo "$target: a finding; see $log and $campaign/$target-*" >&2
        exit 1
    }
    seconds=$(($(date +%s) - start))
    done_runs=$(sed -n 's/^INFO: fuzzed for \([0-9]*\) iterations.*/\1/p' "$log" | tail -1)
    features=$(sed -n 's/^#[0-9]*: cov: [0-9]* ft: \([0-9]*\).*/\1/p' "$log" | tail -1)
    printf '%-28s %12d %8d %10d %8d %8s\n' "$target" "${done_runs:-0}" "$seconds" \
        $((${done_runs:-0} / (seconds > 0 ? seconds : 1))) "$(ls "$corpus" | wc -l)" "${features:-?}"
    if [ "${done_runs:-0}" -lt "$runs" ]; then
        echo "$target: ${done_runs:-0} executions, fewer than $runs" >&2
        exit 1
    fi
done
