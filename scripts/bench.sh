#!/usr/bin/env bash
# Builds the benchmarks optimised (Release, in build-bench/), runs them and prints one table of
# the figures with their goals. Extra arguments go to both programs, e.g.
# --benchmark_filter=moduleAgainstCsound. The packages come from scripts/setup.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVELLORA_TESTS=OFF -DVELLORA_BENCH=ON \
    >/dev/null
cmake --build build-bench -j "$jobs" --target ModuleBench PanelBench PlayerBench >/dev/null

results=build-bench/results
mkdir -p "$results"
build-bench/bench/ModuleBench --benchmark_out="$results/module.json" \
    --benchmark_out_format=json "$@"
build-bench/bench/PanelBench --benchmark_out="$results/panel.json" \
    --benchmark_out_format=json "$@"
build-bench/bench/PlayerBench --benchmark_out="$results/player.json" \
    --benchmark_out_format=json "$@"

python3 - "$results/module.json" "$results/panel.json" "$results/player.json" <<'PYTHON'
import json
import sys

runs = {}
for path in sys.argv[1:]:
    with open(path) as f:
        for run in json.load(f)["benchmarks"]:
            if run.get("run_type", "iteration") != "iteration" or run.get("error_occurred"):
                continue
            parts = run["name"].split("/")
            # Settings of the run itself (min_time, iterations) are not arguments of the case.
            args = dict(p.split(":", 1) for p in parts[1:]
                        if ":" in p and p.split(":")[0] not in ("min_time", "iterations"))
            runs[(parts[0], tuple(sorted(args.items())))] = run

def get(name, **args):
    return runs.get((name, tuple(sorted((k, str(v)) for k, v in args.items()))))

rows = []
def row(figure, value, unit, goal=""):
    rows.append((figure, value, unit, goal))

def fmt(value, digits):
    return "-" if value is None else f"{value:.{digits}f}"

for ksmps, goal, hosted_goal in ((1, "<= 1.02", "<= 1.02"), (32, "<= 1.01", ""), (128, "", "")):
    run = get("moduleAgainstCsound", ksmps=ksmps)
    c = (lambda key: run[key] if run else None)
    row(f"ksmps {ksmps}: module, ns/sample", fmt(c("module_ns"), 1), "ns")
    row(f"ksmps {ksmps}: bare loop, ns/sample", fmt(c("bare_ns"), 1), "ns")
    row(f"ksmps {ksmps}: Csound alone, ns/sample", fmt(c("csound_ns"), 1), "ns")
    row(f"ksmps {ksmps}: bare loop as an engine module, ns/sample", fmt(c("bare_module_ns"), 1),
        "ns")
    row(f"ksmps {ksmps}: module / bare loop", fmt(c("module/bare"), 3), "", goal)
    row(f"ksmps {ksmps}: module / bare loop as an engine module", fmt(c("module/bare_module"), 3),
        "", hosted_goal)
    row(f"ksmps {ksmps}: module / Csound alone", fmt(c("module/csound"), 3), "")
    row(f"ksmps {ksmps}: allocations inside process", fmt(c("allocations"), 0), "", "0")
for ksmps in (32, 1):
    run = get("sixteenVoices", ksmps=ksmps)
    c = (lambda key: run[key] if run else None)
    row(f"16 voices, ksmps {ksmps}: one poly module, ns/sample", fmt(c("one_module_ns"), 1), "ns")
    row(f"16 voices, ksmps {ksmps}: 16 mono modules, ns/sample", fmt(c("sixteen_modules_ns"), 1),
        "ns")
    row(f"16 voices, ksmps {ksmps}: one module / 16 modules", fmt(c("ratio"), 3), "", "<= 0.9")
for ksmps in (1, 32):
    run = get("polyPlumbing", ksmps=ksmps)
    c = (lambda key: run[key] if run else None)
    row(f"ksmps {ksmps}: poly module playing 1 voice, ns/sample", fmt(c("poly_ns"), 1), "ns")
    row(f"ksmps {ksmps}: poly plumbing, poly / mono module", fmt(c("ratio"), 3), "")
    row(f"ksmps {ksmps}: poly, allocations inside process", fmt(c("allocations"), 0), "", "0")
for labels in (0, 16, 64, 256):
    run = get("growthWithLabels", labels=labels)
    row(f"{labels} labels (ksmps 32), ns/sample", fmt(run and run["module_ns"], 1), "ns")
for params in (4, 64, 256):
    run = get("growthWithParameters", params=params)
    row(f"{params} parameters (ksmps 32), ns/sample", fmt(run and run["module_ns"], 1), "ns")
for lines in (0, 64, 256, 1024, 4096):
    run = get("setupTime", lines=lines)
    row(f"set-up with {lines} extra lines", fmt(run and run["real_time"], 1), "ms")
for lines in (0, 1024):
    run = get("rateChange", lines=lines)
    row(f"rate change (new Csound instance), {lines} extra lines", fmt(run and run["real_time"], 1),
        "ms")
for ksmps in (32, 1):
    run = get("manyModules", modules=64, ksmps=ksmps)
    row(f"64 modules, ksmps {ksmps}: real-time factor",
        fmt(run and run["realtime_factor"], 2), "x", "> 1")
    row(f"64 modules, ksmps {ksmps}: allocations inside process",
        fmt(run and run["allocations"], 0), "", "0")
for ksmps in (1, 32):
    run = get("playerAgainstModule", ksmps=ksmps)
    c = (lambda key: run[key] if run else None)
    row(f"ksmps {ksmps}: player, ns/sample", fmt(c("player_ns"), 1), "ns")
    row(f"ksmps {ksmps}: player / per-folder module", fmt(c("player/module"), 3), "", "<= 1.01")
for ksmps in (1, 32):
    run = get("mainAudioAgainstChannels", ksmps=ksmps)
    c = (lambda key: run[key] if run else None)
    row(f"ksmps {ksmps}: player, in/out (spin, spout), ns/sample", fmt(c("spout_ns"), 1), "ns")
    row(f"ksmps {ksmps}: player, in/out / cvinput, cvoutput", fmt(c("spout/channels"), 3), "")
    row(f"ksmps {ksmps}: Csound alone, in/out / chnget, chnset", fmt(c("csound_in_out/chn"), 3),
        "")
    row(f"ksmps {ksmps}: what the player's in/out costs beyond Csound's, ns/sample",
        fmt(c("player_adds_ns"), 2), "ns", "<= 0")
for watching, what, goal in ((0, "Reload", ""), (1, "save, found by the watcher", "<= 250")):
    run = get("saveToFirstSample", watching=watching)
    row(f"player: {what} to the new instance's first sample, trial included",
        fmt(run and run["ms"], 1), "ms", goal)
for storm, what in ((0, "steady"), (1, "10 reloads, 20 ms apart")):
    run = get("stallDuringReloads", storm=storm)
    row(f"player, {what}: longest process() call", fmt(run and run["longest_us"], 1), "us")
    row(f"player, {what}: one control period (ksmps 32)", fmt(run and run["period_us"], 1), "us")
run = get("stallDuringReloads", storm=1)
row("player: longest call that took a new instance", fmt(run and run["longest_hand_over_us"], 1),
    "us", "<= 2 periods")
row("player: median call that took a new instance", fmt(run and run["median_hand_over_us"], 1),
    "us", "<= 2 periods")
run = get("panelBuild")
row("50-widget panel: build", fmt(run and run["real_time"], 1), "us")
run = get("panelRecordFrame")
row("50-widget panel: record one frame", fmt(run and run["frame_us"], 1), "us", "<< 166 us")
row("50-widget panel: share of a 60 fps frame", fmt(run and run["share_of_60fps_%"], 3), "%",
    "<< 1 %")
row("50-widget panel: commands per frame", fmt(run and run["commands"], 0), "")
for scale in (1, 2):
    run = get("panelRenderFrame", scale=scale)
    row(f"50-widget panel: render at scale {scale}", fmt(run and run["real_time"], 2), "ms")

width = max(len(r[0]) for r in rows)
print()
print(f"{'Figure':<{width}}  {'Measured':>10}  {'Unit':<4}  Goal")
for figure, value, unit, goal in rows:
    print(f"{figure:<{width}}  {value:>10}  {unit:<4}  {goal}")
PYTHON
