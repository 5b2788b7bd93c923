#!/usr/bin/env bash
# The real Rack 2 stage of the test command. Builds Rack 2.4.1 once into a cache outside the clone,
# builds the plug-in against its SDK with our Makefile, runs it headless on patches written here,
# then once with a window under Xvfb for a screenshot of the Demo panel.
# Skipped, with one line, when the Rack 2 bundle is absent (RACK2_BUNDLE, default ../shared/rack2).
# The cache is ${VELLORA_RACK_CACHE:-~/.cache/vellora}/rack2; the runs are kept in build/real-rack2.
set -uo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
bundle="${RACK2_BUNDLE:-$repo/../shared/rack2}"
if [ ! -f "$bundle/build-rack2.sh" ]; then
    echo "real Rack 2: skipped (no Rack 2 bundle in $bundle)"
    exit 0
fi
bundle="$(cd "$bundle" && pwd)"
if ! compgen -G "${CSOUND_SOURCE_DIR:-$repo/../shared/csound-src}/csound_*.orig.tar.xz" >/dev/null; then
    echo "real Rack 2: skipped (no Csound source in ${CSOUND_SOURCE_DIR:-$repo/../shared/csound-src})"
    exit 0
fi
cache="${VELLORA_RACK_CACHE:-$HOME/.cache/vellora}/rack2"
sdk="$cache/Rack-SDK"
work="$repo/build/real-rack2"
user="$work/user"
plugins="$user/plugins-lin-x64"
log="$work/stage.log"

passed=0
failed=0
check() {
    local name="$1"
    shift
    if "$@"; then
        passed=$((passed + 1))
        echo "  ok      $name"
    else
        failed=$((failed + 1))
        echo "  FAILED  $name"
    fi
}
finish() {
    echo "real Rack 2: $passed passed, $failed failed"
    [ "$failed" -eq 0 ]
    exit
}
# has FILE PATTERN: the file holds a line matching the extended regular expression.
has() { grep -Eq -- "$2" "$1" 2>/dev/null; }
# count FILE PATTERN: how many lines of the file match.
count() { grep -Ec -- "$2" "$1" 2>/dev/null; }

rm -rf "$work"
mkdir -p "$plugins"
echo "real Rack 2: Rack 2.4.1 in $cache, runs in $work"

"$bundle/build-rack2.sh" "$cache" >>"$log" 2>&1
check "Rack 2.4.1 is built, with its SDK" test -x "$cache/Rack/Rack" -a -f "$sdk/plugin.mk"
[ "$failed" -eq 0 ] || finish

# Csound and libsndfile from their source (dep/Makefile), cached per source and flags.
dep_start=$(date +%s)
make -C "$repo" -j 4 RACK_DIR="$sdk" dep >>"$log" 2>&1
check "make dep builds Csound for Rack 2's flags" test $? = 0
echo "  make dep: $(($(date +%s) - dep_start)) s"
# The Demo as a Rack 2 user makes it: make dist, then make install into a user folder.
make -C "$repo" -j 4 RACK_DIR="$sdk" RACK_USER_DIR="$user" install >>"$log" 2>&1
package="$repo/dist/Demo-2.0.0-lin-x64.vcvplugin"
check "make dist makes the Rack 2 package" test -f "$package"
check "its manifest's version starts with 2." \
    test "$(tar --zstd -xOf "$package" Demo/plugin.json 2>/dev/null | jq -r .version)" = 2.0.0
check "make install puts it into plugins-lin-x64" test -f "$plugins/$(basename "$package")"

# The host-differences tests, built as the plug-in is against Rack 2's headers and library.
g++ -std=c++17 -Wall -Wextra -Wno-unused-parameter -DARCH_LIN -DARCH_X64 -I"$repo/src" \
    -I"$sdk/include" -I"$sdk/dep/include" -DVELLORA_SOURCE_DIR="\"$repo\"" \
    "$repo/tests/HostDifferencesTest.cpp" "$repo/tests/real-rack2/Rack2Engine.cpp" \
    "$repo/build-rack2/build/src/InstrumentDescription.cpp.o" \
    "$repo/build-rack2/build/src/BoundedFile.cpp.o" \
    "$repo/build-rack2/build/src/SystemDifferences.cpp.o" -o "$work/HostDifferencesTest" \
    -L"$sdk" -lRack -Wl,-rpath,"$sdk" -lgtest -lgtest_main -pthread >>"$log" 2>&1
check "the host-differences tests pass against Rack 2's library" \
    sh -c '"$1" >>"$2" 2>&1' - "$work/HostDifferencesTest" "$log"

# The stage's own instruments: each a plug-in of its own, its log path written in.
mkdir -p "$work/instruments"
for csd in "$repo"/tests/real-rack2/*.csd; do
    name="$(basename "$csd" .csd)"
    sed "s#@LOG@#$work/$name.log#g" "$csd" >"$work/instruments/$name.csd"
    RACK_DIR="$sdk" "$repo/scripts/package.sh" --rack 2 "$work/instruments/$name.csd" "$plugins" \
        >>"$log" 2>&1
done
check "package.sh --rack 2 makes a plug-in folder of each" \
    test -f "$plugins/Loopback/plugin.so" -a -f "$plugins/Ticker/plugin.so" -a \
    -f "$plugins/Broken/Broken.csd"

# run NAME PATCH SECONDS: Rack 2 headless on the patch; its files land in $work/NAME.
run() {
    printf '%s\n' "$2" >"$work/$1.vcv"
    "$bundle/run-rack2-headless.sh" "$cache" "$user" "$work/$1.vcv" "$work/$1" "$3" >>"$log" 2>&1
}

# The loopback: its knob as the patch saved it, its output cabled to its own input, at 48 kHz,
# beside an instrument that does not compile and the Demo.
RACK_SAMPLE_RATE=48000 run loopback '{"version": "2.4.1", "modules": [
  {"id": 1, "plugin": "Loopback", "model": "Loopback", "version": "2.0.0",
   "params": [{"id": 0, "value": 7.25}], "pos": [0, 0]},
  {"id": 2, "plugin": "Broken", "model": "Broken", "version": "2.0.0", "pos": [10, 0]},
  {"id": 3, "plugin": "Demo", "model": "Demo", "version": "2.0.0", "pos": [20, 0]}],
 "cables": [{"id": 1, "outputModuleId": 1, "outputId": 0, "inputModuleId": 1, "inputId": 0,
             "color": "#c91847"}]}' 3
status=$?
out="$work/loopback"
for slug in Demo Loopback Broken; do
    check "the $slug plug-in loads" has "$out/log.txt" "Loaded $slug 2\.0\.0$"
done
check "no plug-in is refused" test "$(count "$out/log.txt" 'Could not load plugin')" = 0
check "the loopback reads the knob value saved in the patch" has "$work/Loopback.log" '^knob 7\.250000$'
# ksmps samples through the module, and one more through Rack's cable.
check "its CV comes back through the cable ksmps + 1 samples later" \
    has "$work/Loopback.log" '^returned after 33 samples$'
check "with sampleRate 48000 in settings.json Csound's sr is 48000" \
    has "$work/Loopback.log" '^sr 48000 ksmps 32$'
check "the instrument that does not compile says so" \
    has "$out/rack-stdout.txt" 'Csound could not compile$'
check "and Rack keeps running and stops cleanly beside it" test "$status" = 0

# Sixteen modules at once.
modules=""
for i in $(seq 1 16); do
    modules="$modules${modules:+,}{\"id\": $i, \"plugin\": \"Ticker\", \"model\": \"Ticker\", \
\"version\": \"2.0.0\", \"pos\": [$((i * 4)), 0]}"
done
run sixteen "{\"version\": \"2.4.1\", \"modules\": [$modules], \"cables\": []}" 3
status=$?
out="$work/sixteen"
check "sixteen modules and their panels are built" \
    test "$(count "$out/log.txt" 'Creating module widget Vellora Ticker$')" = 16
check "all sixteen run" test "$(count "$out/rack-stdout.txt" '^ticker second 1$')" = 16
check "Rack stops cleanly: exit 0, the log ends with END" test "$status" = 0

# A chord of four channels from a poly source into the Poly Demo, its voices recorded channel by
# channel (the source and the recorder are the v1 stage's).
for csd in PolySource PolyRecorder; do
    sed "s#@EVIDENCE@#$work#g" "$repo/tests/real-rack/$csd.csd" >"$work/instruments/$csd.csd"
    RACK_DIR="$sdk" "$repo/scripts/package.sh" --rack 2 "$work/instruments/$csd.csd" "$plugins" \
        >>"$log" 2>&1
done
RACK_DIR="$sdk" "$repo/scripts/package.sh" --rack 2 "$repo/res/PolyDemo.csd" "$plugins" >>"$log" 2>&1
poly_module() {
    printf '{"id": %d, "plugin": "%s", "model": "%s", "version": "2.0.0", "params": [%s], "pos": [%d, 0]}' \
        "$1" "$2" "$2" "${4:-}" "$3"
}
poly_cable() {
    printf '{"id": %d, "outputModuleId": %d, "outputId": 0, "inputModuleId": %d, "inputId": 0}' "$@"
}
RACK_SAMPLE_RATE=44100 run poly "{\"version\": \"2.4.1\", \"modules\": [$(poly_module 1 PolySource 0),
  $(poly_module 2 PolyDemo 4 '{"id": 1, "value": 3}, {"id": 3, "value": 1}, {"id": 5, "value": 0},
  {"id": 6, "value": 0}'), $(poly_module 3 PolyRecorder 16)],
  \"cables\": [$(poly_cable 1 1 2), $(poly_cable 2 2 3)]}" 3
check "poly: Rack runs the chord, the Poly Demo and the recorder, and stops cleanly" test "$?" = 0
for voice in 1 2 3 4; do
    check "poly: voice $voice sounds at the pitch of its channel" python3 \
        "$repo/tests/real-rack/measure.py" pitch "$work/poly-44100.wav" $((voice - 1)) 44100 \
        "$(awk -v v="$voice" 'BEGIN { printf "%.4f", 261.6256 * 2 ^ ((v - 1) / 4) }')"
done
check "poly: the cable carries four channels, the fifth is 0 V" python3 \
    "$repo/tests/real-rack/measure.py" silent "$work/poly-44100.wav" 4

# One run with a window, for a look at the Demo as Rack 2 draws it.
gui="$work/gui"
mkdir -p "$gui"
printf '%s\n' '{"version": "2.4.1", "modules": [{"id": 1, "plugin": "Demo", "model": "Demo",
  "version": "2.0.0", "params": [{"id": 1, "value": 0.5}], "pos": [0, 0]}], "cables": []}' \
    >"$gui/demo.vcv"
python3 - "$user/settings.json" <<'EOF'
import json, os, sys
path = sys.argv[1]
settings = json.load(open(path)) if os.path.exists(path) else {}
settings.update({"autoCheckUpdates": False, "showTipsOnLaunch": False, "sampleRate": 44100})
json.dump(settings, open(path, "w"), indent=2)
EOF
rm -f "$user/log.txt"
cat >"$gui/session.sh" <<EOF
#!/usr/bin/env bash
cd "$cache/Rack"
./Rack -s "$cache/Rack" -u "$user" "$gui/demo.vcv" >"$gui/rack-stdout.txt" 2>"$gui/rack-stderr.txt" &
pid=\$!
sleep 6
import -window root "$gui/screenshot.png"
kill -0 \$pid 2>/dev/null && echo alive >"$gui/alive.txt"
window=\$(xdotool search --pid \$pid 2>/dev/null | head -1)
[ -z "\$window" ] || xdotool key --window "\$window" ctrl+q
for _ in \$(seq 1 50); do kill -0 \$pid 2>/dev/null || break; sleep 0.2; done
kill -0 \$pid 2>/dev/null && kill -KILL \$pid
wait \$pid
echo \$? >"$gui/exit-status.txt"
EOF
chmod +x "$gui/session.sh"
LIBGL_ALWAYS_SOFTWARE=1 timeout 120 xvfb-run -a -s "-screen 0 1600x1000x24" "$gui/session.sh" \
    >>"$log" 2>&1
cp "$user/log.txt" "$gui/log.txt" 2>/dev/null
check "with a window, Rack 2 shows the Demo and quits cleanly on Ctrl+Q" \
    test -f "$gui/alive.txt" -a "$(cat "$gui/exit-status.txt" 2>/dev/null)" = 0 -a \
    -s "$gui/screenshot.png"
echo "  screenshot: $gui/screenshot.png"

# The package: Csound inside it, with Csound hidden from Rack, and beside another Csound.
. "$repo/tests/real-rack2/package-checks.sh"

source "$repo/tests/real-rack2/player-stage.sh"
source "$repo/tests/real-rack2/midi-stage.sh"

finish
