#!/usr/bin/env bash
# A long fuzz campaign, run on demand (never by the test command): each libFuzzer target of
# fuzz/ until it has made at least RUNS executions, in WORKERS processes at once, from the seed
# corpus and what earlier campaigns found (build-fuzz/campaign/, kept between runs). Prints each
# target's executions, time, rate, corpus and coverage; any finding stops the campaign with its
# reproducer left in build-fuzz/campaign/.
# Usage: scripts/fuzz.sh [RUNS per target, default 10000000] [WORKERS, default 4]
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-10000000}
workers=${2:-4}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELLORA_FUZZ=ON >/dev/null
cmake --build build-fuzz -j "$workers" >/dev/null

campaign=build-fuzz/campaign
printf '%-28s %12s %8s %10s %8s %8s\n' target executions seconds "per second" corpus features
for entry in InstrumentDescriptionFuzz:instrument SvgReaderFuzz:svg PlayerPatchDataFuzz:patch-data; do
    target=${entry%%:*}
    seeds=${entry#*:}
    corpus="$campaign/$target-corpus"
    logs="$campaign/$target-logs"
    mkdir -p "$corpus" "$logs"
    rm -f "$logs"/*.log
    start=$(date +%s)
    # Each of the workers' jobs makes its share of the executions.
    (cd "$logs" && "$OLDPWD/build-fuzz/fuzz/$target" -runs=$(((runs + workers - 1) / workers)) \
        -jobs="$workers" -workers="$workers" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$OLDPWD/$campaign/$target-" -dict="$OLDPWD/fuzz/$seeds.dict" \
        "$OLDPWD/$corpus" "$OLDPWD/fuzz/corpus/$seeds" >/dev/null 2>&1) || {
        echo "$target: a finding; see $logs/ and $campaign/$target-*" >&2
        exit 1
    }
    seconds=$(($(date +%s) - start))
    done_runs=$(cat "$logs"/fuzz-*.log | sed -n 's/^stat::number_of_executed_units: *//p' |
        awk '{ n += $1 } END { print n + 0 }')
    features=$(cat "$logs"/fuzz-*.log | sed -n 's/.*ft: \([0-9]*\).*/\1/p' | sort -n | tail -1)
    printf '%-28s %12d %8d %10d %8d %8s\n' "$target" "$done_runs" "$seconds" \
        $((done_runs / (seconds > 0 ? seconds : 1))) "$(ls "$corpus" | wc -l)" "${features:-?}"
    if [ "$done_runs" -lt "$runs" ]; then
        echo "$target: $done_runs executions, fewer than $runs" >&2
        exit 1
    fi
done
