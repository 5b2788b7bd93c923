#!/usr/bin/env bash
# The real-Rack stage of the test command: builds VCV Rack v1.1.6 from its source bundle (once per
# machine), builds the plug-in with our Makefile against that Rack's SDK, runs Rack under a virtual
# display on patches written here and checks what Csound saw inside it. Ends with one line
# "real Rack: N passed, N failed" and fails when any check failed.
#
# RACK_BUNDLE: the bundle's folder (default ../shared/rack beside the clone); without it the stage
# says it was skipped, as it does without Csound's source tarballs (CSOUND_SOURCE_DIR, default
# ../shared/csound-src). VELLORA_RACK_CACHE: where Rack is built (default ~/.cache/vellora).
# Needs scripts/setup.sh's build (rack-headless, the picture comparison). Evidence: build/real-rack/.
set -uo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
bundle="${RACK_BUNDLE:-$repo/../shared/rack}"
cache="${VELLORA_RACK_CACHE:-$HOME/.cache/vellora}/rack1"
evidence="$repo/build/real-rack"
headless="$repo/build/host/headless/rack-headless"
panel_tool="$repo/build/tests/real-rack/real-rack-panel"
measure="$repo/tests/real-rack/measure.py"
instruments="$repo/tests/real-rack"
fixture_panel="$repo/tests/fixtures/panel-every-control.csd"
jobs=$(nproc 2>/dev/null || echo 2)

if [[ ! -f $bundle/build-rack.sh || ! -f $bundle/run-rack.sh ]]; then
    echo "real Rack: skipped, no Rack v1 bundle at $(realpath -m "$bundle") (RACK_BUNDLE names its folder)"
    exit 0
fi
bundle="$(cd "$bundle" && pwd)"
if ! compgen -G "${CSOUND_SOURCE_DIR:-$repo/../shared/csound-src}/csound_*.orig.tar.xz" >/dev/null; then
    echo "real Rack: skipped, no Csound source at ${CSOUND_SOURCE_DIR:-$repo/../shared/csound-src}" \
        "(CSOUND_SOURCE_DIR names its folder)"
    exit 0
fi
for program in "$headless" "$panel_tool"; do
    [[ -x $program ]] || { echo "real Rack: $program is not built: run scripts/setup.sh" >&2; exit 1; }
done

rm -rf "$evidence"
mkdir -p "$evidence"
results="$evidence/results.txt"
passed=0
failed=0

# check NAME COMMAND...: COMMAND's first line of output says what it found; exit 0 means right.
check() {
    local name=$1 detail status
    shift
    detail=$("$@" 2>&1)
    status=$?
    detail=${detail%%$'\n'*}
    if ((status == 0)); then
        passed=$((passed + 1))
        echo "  pass  $name: $detail" | tee -a "$results"
    else
        failed=$((failed + 1))
        echo "  FAIL  $name: $detail" | tee -a "$results"
    fi
}

finish() {
    echo "Evidence in $evidence"
    echo "real Rack: $passed passed, $failed failed"
    ((failed == 0))
    exit
}

# A step that the checks need failed: count it and stop.
give_up() {
    failed=$((failed + 1))
    echo "  FAIL  $1" | tee -a "$results"
    finish
}

# Several clones on one machine share the cache: one builds while the others wait (bounded).
echo "Building Rack v1.1.6 into $cache (once per machine; log $evidence/rack-build.txt)"
mkdir -p "$(dirname "$cache")"
flock -w 900 "$cache.lock" "$bundle/build-rack.sh" "$cache" >"$evidence/rack-build.txt" 2>&1 ||
    give_up "Rack did not build: $(tail -1 "$evidence/rack-build.txt")"
sdk="$cache/Rack-SDK"

# plugin.mk compiles into ./build and its clean removes that folder, which is CMake's here: the
# Makefile runs on a copy of the sources.
source_copy="$evidence/plugin-source"
mkdir -p "$source_copy"
cp -r "$repo/src" "$repo/res" "$repo/dep" "$repo/examples" "$repo/Makefile" "$repo/plugin.json" \
    "$repo/player.json" "$source_copy/"
rm -f "$source_copy/res/Vera-Bold.ttf"
# Csound and libsndfile from their source (dep/Makefile), cached per source and flags.
export CSOUND_SOURCE_DIR
CSOUND_SOURCE_DIR=$(realpath -m "${CSOUND_SOURCE_DIR:-$repo/../shared/csound-src}")
dep_start=$(date +%s)
make -C "$source_copy" RACK_DIR="$sdk" -j "$jobs" dep >"$evidence/make-dep.txt" 2>&1 ||
    give_up "make dep did not build Csound: $(grep -m1 -iE 'error|missing' "$evidence/make-dep.txt")"
echo "make dep: $(($(date +%s) - dep_start)) s (Csound for Rack v1's flags; log $evidence/make-dep.txt)" |
    tee -a "$results"
make -C "$source_copy" RACK_DIR="$sdk" -j "$jobs" dist >"$evidence/make.txt" 2>&1 ||
    give_up "the Makefile did not build against $sdk: $(grep -m1 -i error "$evidence/make.txt")"

# dist_layout: make dist packs each file once, the instrument beside plugin.so, and cp has nothing
# to warn about.
dist_layout() {
    local listing expected
    listing=$(cd "$source_copy/dist/Demo" && find . -type f | LC_ALL=C sort | tr '\n' ' ')
    expected="./Demo.csd ./plugin.json ./plugin.so ./res/DemoLogo.svg ./res/LICENSE-Csound.txt \
./res/Port.svg ./res/Screw.svg ./res/VelloraRack.svg ./res/Vera-Bold.ttf "
    if grep -m1 "^cp: warning" "$evidence/make.txt"; then
        return 1
    fi
    echo "dist/Demo holds $listing"
    [[ $listing == "$expected" ]]
}

# install_plugins RUN NAME...: a Rack user folder for one run with the Demo (make install) and the
# named instruments, packaged from the Makefile's plugin.so. A stage instrument writes its logs
# and recordings into the run's folder.
install_plugins() {
    local run=$1 user="$evidence/$1/user" name csd
    shift
    mkdir -p "$user/plugins-v1" "$evidence/$run/instruments"
    make -C "$source_copy" RACK_DIR="$sdk" RACK_USER_DIR="$user" install >>"$evidence/make.txt" 2>&1 ||
        give_up "make install into $user failed"
    for name in "$@"; do
        if [[ $name == panel-every-control ]]; then
            csd=$fixture_panel
        elif [[ $name == PolyDemo ]]; then
            csd="$repo/res/PolyDemo.csd"
        else
            csd="$evidence/$run/instruments/$name.csd"
            sed "s|@EVIDENCE@|$evidence/$run|g" "$instruments/$name.csd" >"$csd"
        fi
        BUILD_DIR="$source_copy" "$repo/scripts/package.sh" "$csd" "$user/plugins-v1" >/dev/null ||
            give_up "scripts/package.sh could not package $csd"
    done
}

# write_settings RUN RATE: Rack's settings for the run: the engine's rate, a window as large as
# the virtual screen, and no cursor lock, so that a drag moves the pointer as xdotool says.
write_settings() {
    cat >"$evidence/$1/user/settings-v1.json" <<EOF
{"sampleRate": $2, "windowSize": [1600.0, 1000.0], "windowPos": [0.0, 0.0], "allowCursorLock": false}
EOF
}

# module ID SLUG HP [ROW [PARAMS]]: one module of a patch, placed in rack grid units.
module() {
    printf '{"id":%d,"plugin":"%s","version":"1.0.0","model":"%s","params":[%s],"pos":[%d,%d]}' \
        "$1" "$2" "$2" "${5:-}" "$3" "${4:-0}"
}

# cable ID FROM-MODULE OUTPUT TO-MODULE INPUT
cable() {
    printf '{"id":%d,"outputModuleId":%d,"outputId":%d,"inputModuleId":%d,"inputId":%d,"color":"#c91847"}' \
        "$@"
}

# write_patch RUN MODULES CABLES
write_patch() {
    printf '{"version":"1.1.6","modules":[%s],"cables":[%s]}\n' "$2" "$3" >"$evidence/$1/patch.vcv"
}

# write_actions RUN SECONDS [FILE]: the start of the actions that run-rack.sh sources while Rack
# runs: wait (at most 20 s) until Rack's window runs and FILE, if given, has something in it, then
# SECONDS more.
write_actions() {
    cat >"$evidence/$1/actions.sh" <<EOF
for i in \$(seq 1 100); do
    grep -q "Running window" "$evidence/$1/user/log.txt" 2>/dev/null && [[ -z "${3:-}" || -s "${3:-}" ]] &&
        break
    sleep 0.2
done
sleep $2
EOF
}

# run_rack RUN [ACTIONS]: Rack on the run's patch; its output goes to the run's folder.
run_rack() {
    "$bundle/run-rack.sh" "$cache" "$evidence/$1/user" "$evidence/$1/patch.vcv" "$evidence/$1" \
        ${2:+"$2"} >"$evidence/$1/run-rack.txt" 2>&1
}

# rack_quit_cleanly RUN: Rack was up at the end, quit on Ctrl+Q and said 0.
rack_quit_cleanly() {
    local out="$evidence/$1"
    if [[ ! -f $out/alive.txt ]]; then
        echo "Rack was not running at the end; its log ends: $(tail -1 "$out/log.txt" 2>/dev/null)"
        return 1
    fi
    if [[ -f $out/stop.txt ]]; then
        echo "Rack $(cat "$out/stop.txt")"
        return 1
    fi
    local status
    status=$(cat "$out/exit-status.txt" 2>/dev/null || echo none)
    echo "Rack quit on Ctrl+Q with exit status $status"
    [[ $status == 0 ]]
}

# plugins_loaded RUN SLUG...: Rack's log says each plug-in loaded and none failed.
plugins_loaded() {
    local log="$evidence/$1/log.txt" slug missing=()
    shift
    for slug in "$@"; do
        grep -q "Loaded plugin $slug v1.0.0 from" "$log" 2>/dev/null || missing+=("$slug")
    done
    if ((${#missing[@]})); then
        echo "not loaded: ${missing[*]}; $(grep -m1 -E 'Could not load plugin|failed to extract' "$log" 2>/dev/null)"
        return 1
    fi
    if grep -Eq "Could not load plugin|failed to extract" "$log"; then
        grep -m1 -E "Could not load plugin|failed to extract" "$log"
        return 1
    fi
    echo "Rack loaded $*"
}

# symbols_resolved: every undefined symbol of plugin.so is defined by Rack or a library that Rack
# or plugin.so links.
symbols_resolved() {
    local plugin="$source_copy/plugin.so" rack="$cache/Rack/Rack" library
    nm -D --undefined-only "$plugin" | awk '$1 == "U" { sub(/@.*/, "", $2); print $2 }' |
        sort -u >"$evidence/plugin-undefined.txt"
    {
        nm -D --defined-only "$rack"
        # The dynamic loader itself is listed without "=>"; it offers the thread-local storage
        # that a C++ runtime linked in asks for (__tls_get_addr).
        for library in $(ldd "$rack" "$plugin" | awk '$2 == "=>" && $3 ~ /^\// { print $3 }
            $1 ~ /^\// && $1 !~ /:$/ { print $1 }' | sort -u); do
            nm -D --defined-only "$library"
        done
    } | awk '{ sub(/@.*/, "", $3); print $3 }' | sort -u >"$evidence/provided.txt"
    local missing
    missing=$(comm -23 "$evidence/plugin-undefined.txt" "$evidence/provided.txt")
    if [[ -n $missing ]]; then
        echo "not provided: $(echo "$missing" | head -5 | tr '\n' ' ')"
        return 1
    fi
    echo "all $(wc -l <"$evidence/plugin-undefined.txt") undefined symbols of plugin.so are provided"
}

# The stand-in's drawing of a plug-in at zoom 1 after a short run, so that lights show what the
# instrument set, as they do in Rack. A run whose instrument does not compile fails but still
# draws the panel.
standin_drawing() {
    local csd=$1 slug
    slug=$(basename "$csd" .csd)
    "$repo/scripts/package.sh" "$csd" "$evidence/standin-plugins" >/dev/null || return 1
    "$headless" run "$evidence/standin-plugins/$slug" --seconds 0.05 --zoom 1 \
        --png "$evidence/standin-$slug.png" >"$evidence/standin-$slug.txt" 2>&1
    [[ -s $evidence/standin-$slug.png ]]
}

# Rack scrolls the rack's top-left corner to somewhere in the window's top-left part, depending on
# the patch. It is found from the Demo, which the patches compared here place first, at the
# rack's left edge; every other module lies 15 pixels to the right per grid unit of its position.
origin_search_box="0 0 400 250"

# rack_origin RUN: prints where the rack's top-left corner lies on the run's last screenshot.
rack_origin() {
    local out="$evidence/$1"
    [[ -s $out/rack-origin.txt ]] ||
        "$panel_tool" compare "$out/screenshot.png" "$evidence/standin-Demo.png" $origin_search_box \
            "$out/rack-Demo.png" >"$out/rack-origin.txt" || return 1
    cat "$out/rack-origin.txt"
}

# panel_matches RUN SLUG HP LIMIT: crops the module at HP grid units from the rack's left edge out
# of the run's screenshot, keeps the crop, and compares it with the stand-in's drawing: at most
# LIMIT % of its pixels may differ by more than 48 of 255.
panel_matches() {
    local run=$1 slug=$2 origin x y found percent mean
    origin=$(rack_origin "$run") || { echo "the Demo was not found: $origin"; return 1; }
    read -r x y _ <<<"$origin"
    x=$((x + $3 * 15))
    found=$("$panel_tool" compare "$evidence/$run/screenshot.png" "$evidence/standin-$slug.png" \
        "$x" "$y" "$x" "$y" "$evidence/$run/rack-$slug.png") || { echo "$found"; return 1; }
    read -r x y percent mean <<<"$found"
    echo "$percent% of the pixels differ by more than 48 of 255, mean difference $mean of 255" \
        "(module at $x,$y; rack-$slug.png beside standin-$slug.png)"
    awk -v p="$percent" -v limit="$4" 'BEGIN { exit !(p <= limit) }'
}

# light_changed RUN: the Probe's light, on at the saved knob value, looks different after the drag.
light_changed() {
    local out="$evidence/$1" x y difference
    read -r x y _ <"$out/probe-position.txt" 2>/dev/null || { echo "the Probe was not found"; return 1; }
    difference=$("$panel_tool" region "$out/before-drag.png" "$out/screenshot.png" \
        $((x + 35)) $((y + 130)) 20 20) || { echo "$difference"; return 1; }
    echo "the light's pixels changed by $difference of 255 on average"
    awk -v d="$difference" 'BEGIN { exit !(d > 40) }'
}

broken_reported() {
    local out="$evidence/$1"
    if grep -q "Csound could not compile" "$out/rack-stdout.txt"; then
        echo "the module said 'Csound could not compile'; screenshot: $1/rack-Broken.png"
    else
        echo "no 'Csound could not compile' in $1/rack-stdout.txt"
        return 1
    fi
}

# All modules of a run compiled their instruments: Csound names each file it reads.
instruments_compiled() {
    local out="$evidence/$1" count
    count=$(cat "$out/rack-stdout.txt" "$out/rack-stderr.txt" | grep -c "UnifiedCSD:")
    echo "$count of $2 modules compiled their instruments; $(grep -c '"plugin"' \
        "$out/user/autosave-v1.vcv" 2>/dev/null || echo 0) modules in Rack's saved patch"
    [[ $count == "$2" ]] && ! grep -q "Csound could not compile" "$out/rack-stdout.txt"
}

# The Demo asked for 1 V (C5) by the Recorder, a triangle without resonance, droning.
demo_voice_params='{"id":1,"value":3},{"id":3,"value":1},{"id":5,"value":0},{"id":6,"value":0}'
c5=523.2511

echo "Stand-in drawings"
standin_drawing "$repo/res/Demo.csd" || give_up "rack-headless could not draw the Demo"
standin_drawing "$fixture_panel" || give_up "rack-headless could not draw $fixture_panel"
mkdir -p "$evidence/standin-instruments"
for name in Probe Broken; do
    sed "s|@EVIDENCE@|$evidence/standin-instruments|g" "$instruments/$name.csd" \
        >"$evidence/standin-instruments/$name.csd"
    standin_drawing "$evidence/standin-instruments/$name.csd" ||
        give_up "rack-headless could not draw $name"
done

echo "Rack at 44100 Hz: the Demo, every widget, a probe, a recorder and a broken instrument"
install_plugins main panel-every-control Probe Recorder Broken
write_settings main 44100
write_patch main "$(module 1 Demo 0),$(module 2 panel-every-control 13),$(module 3 Probe 26 0 \
    '{"id":0,"value":0.8}'),$(module 4 Broken 33),$(module 5 Recorder 40),$(module 6 Demo 47 0 \
    "$demo_voice_params")" \
    "$(cable 1 3 0 3 0),$(cable 2 5 0 6 0),$(cable 3 6 0 5 0),$(cable 4 4 0 5 1)"
# Once Csound logs inside Rack: a screenshot, then a drag of 350 pixels down on the Probe's knob
# (0.8 becomes about 0.28, and its light goes out). run-rack.sh takes the last screenshot after.
write_actions main 2 "$evidence/main/probe.log"
cat >>"$evidence/main/actions.sh" <<EOF
import -window root "\$out/before-drag.png"
"$panel_tool" compare "\$out/before-drag.png" "$evidence/standin-Demo.png" $origin_search_box \
    "\$out/demo-before-drag.png" >"\$out/origin-before-drag.txt"
read -r x y _ <"\$out/origin-before-drag.txt"
x=\$((x + 26 * 15))
echo "\$x \$y" >"\$out/probe-position.txt"
xdotool mousemove \$((x + 45)) \$((y + 70))
sleep 0.3
xdotool mousedown 1
sleep 0.2
for i in 1 2 3 4 5 6 7; do xdotool mousemove_relative -- 0 50; sleep 0.1; done
xdotool mouseup 1
xdotool mousemove 1500 900
sleep 2
EOF
run_rack main "$evidence/main/actions.sh"

check "Rack stayed up with all six modules and quit cleanly" rack_quit_cleanly main
check "our plug-ins loaded" plugins_loaded main Demo panel-every-control Probe Recorder Broken
check "plugin.so needs only what Rack offers" symbols_resolved
check "make dist packs the plug-in once" dist_layout
check "the saved knob value reached Csound" python3 "$measure" knob-saved "$evidence/main/probe.log" 0.8
check "a mouse drag on the knob reached Csound" python3 "$measure" knob-dragged \
    "$evidence/main/probe.log" "$evidence/main/user/autosave-v1.vcv" 3 0.8
check "CV out came back through a cable" python3 "$measure" loop "$evidence/main/probe.log"
check "a light followed its channel" light_changed main
check "the Demo sounds at the pitch its V/OCT asks" \
    python3 "$measure" pitch "$evidence/main/recording-44100.wav" 0 44100 "$c5"
check "an instrument that does not compile says so" broken_reported main
# Drawn at all, not drawn alike: a cable's plug covers its port.
check "it draws its panel" panel_matches main Broken 33 10
check "it puts out 0 V" python3 "$measure" silent "$evidence/main/recording-44100.wav" 1
check "Rack draws the Demo as the stand-in does" panel_matches main Demo 0 1
check "Rack draws every widget as the stand-in does" panel_matches main panel-every-control 13 1

echo "Rack with sixteen modules of three plug-ins"
install_plugins sixteen panel-every-control Probe
write_settings sixteen 44100
modules=()
for i in 0 1 2 3 4 5; do modules+=("$(module $((i + 1)) Demo $((i * 12)) 0)"); done
for i in 0 1 2 3 4; do modules+=("$(module $((i + 7)) panel-every-control $((i * 12)) 1)"); done
for i in 0 1 2 3 4; do modules+=("$(module $((i + 12)) Probe $((i * 6)) 2)"); done
write_patch sixteen "$(IFS=,; echo "${modules[*]}")" ""
write_actions sixteen 3
run_rack sixteen "$evidence/sixteen/actions.sh"
check "sixteen modules: Rack quit cleanly" rack_quit_cleanly sixteen
check "sixteen modules: all three plug-ins loaded" plugins_loaded sixteen Demo panel-every-control Probe
check "sixteen modules: all ran" instruments_compiled sixteen 16

echo "Rack at 48000 Hz from its settings: the Demo and a recorder"
install_plugins rate48k Recorder
write_settings rate48k 48000
write_patch rate48k "$(module 1 Recorder 0),$(module 2 Demo 7 0 "$demo_voice_params")" \
    "$(cable 1 1 0 2 0),$(cable 2 2 0 1 0)"
write_actions rate48k 3
run_rack rate48k "$evidence/rate48k/actions.sh"
check "48 kHz: Rack quit cleanly" rack_quit_cleanly rate48k
check "48 kHz: Csound runs at Rack's rate" python3 "$measure" rate "$evidence/rate48k/recorder.log" 48000
last_rate=$(awk '/^sr / { rate = $2 } END { print rate }' "$evidence/rate48k/recorder.log" 2>/dev/null)
check "48 kHz: the Demo sounds at the pitch its V/OCT asks" \
    python3 "$measure" pitch "$evidence/rate48k/recording-${last_rate:-48000}.wav" 0 48000 "$c5"

echo "Rack with a chord of four channels into the Poly Demo, recorded channel by channel"
install_plugins poly PolySource PolyDemo PolyRecorder
write_settings poly 44100
write_patch poly "$(module 1 PolySource 0),$(module 2 PolyDemo 4 0 "$demo_voice_params"),$(module 3 \
    PolyRecorder 16)" "$(cable 1 1 0 2 0),$(cable 2 2 0 3 0)"
write_actions poly 3
run_rack poly "$evidence/poly/actions.sh"
check "poly: Rack quit cleanly" rack_quit_cleanly poly
for voice in 1 2 3 4; do
    check "poly: voice $voice sounds at the pitch of its channel" python3 "$measure" pitch \
        "$evidence/poly/poly-44100.wav" $((voice - 1)) 44100 \
        "$(awk -v v="$voice" 'BEGIN { printf "%.4f", 261.6256 * 2 ^ ((v - 1) / 4) }')"
done
check "poly: the cable carries four channels, the fifth is 0 V" python3 "$measure" silent \
    "$evidence/poly/poly-44100.wav" 4

# The package: Csound inside it, with Csound hidden from Rack, and beside another Csound.
. "$repo/tests/real-rack/package-checks.sh"

source "$repo/tests/real-rack/player/stage.sh"

finish
