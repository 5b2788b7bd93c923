#!/usr/bin/env bash
# Rack 2 for Windows under Wine: cross-builds Rack 2.4.1 for Windows once into a cache
# (scripts/build-rack2-windows.sh), builds plug-ins against its SDK with MinGW-w64 the way a user
# does (make dist: a probe without Csound, then the Demo and the player, with Csound cross-built by
# dep/Makefile), and runs Rack.exe headless under wine64: first with an empty plugins-win-x64/,
# then with the plug-ins installed, the Demo recorded inside Rack and the player on a Windows path.
# Skipped, with one line, when the Rack 2 bundle is absent or MinGW-w64 or Wine cannot be installed.
# The runs are kept in build/real-rack2-windows.
set -uo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
bundle="${RACK2_BUNDLE:-$repo/../shared/rack2}"
if [ ! -f "$bundle/rack-v2.4.1-src.tar.xz" ]; then
    echo "real Rack 2 for Windows: skipped (no Rack 2 bundle in $bundle)"
    exit 0
fi
if ! dpkg-query -W -f='${Status}' wine64 2>/dev/null | grep -q "install ok installed"; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
        --no-install-recommends wine64 >/dev/null 2>&1
fi
wine=/usr/lib/wine/wine64
if [ ! -x "$wine" ]; then
    echo "real Rack 2 for Windows: skipped (wine64 cannot be installed)"
    exit 0
fi

cache="${VELLORA_RACK_CACHE:-$HOME/.cache/vellora}/rack2-win"
R="$cache/Rack"
sdk="$cache/Rack-SDK"
work="$repo/build/real-rack2-windows"
log="$work/stage.log"
host=x86_64-w64-mingw32
# Wine's own prefix, made once per run: no display, no Wine messages in the outputs.
export WINEPREFIX="$work/wineprefix" WINEDEBUG=-all
unset DISPLAY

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
    echo "real Rack 2 for Windows: $passed passed, $failed failed"
    [ "$failed" -eq 0 ]
    exit
}
# has FILE PATTERN: the file holds a line matching the extended regular expression.
# Rack for Windows ends its log lines with CR LF.
has() { tr -d '\r' <"$1" 2>/dev/null | grep -Eq -- "$2"; }
# only_imports FILE... NAMES: the Windows binaries exist, and every DLL they import is one of NAMES (an
# extended regular expression of names without .dll, any case).
only_imports() {
    local names="${@: -1}" f
    for f in "${@:1:$#-1}"; do
        [ -f "$f" ] || return 1
    done
    for f in "${@:1:$#-1}"; do
        $host-objdump -p "$f" | sed -n 's/^\s*DLL Name: //p'
    done | grep -Eivq "^($names)\.dll$" && return 1
    return 0
}
windows_dlls="kernel32|user32|gdi32|shell32|advapi32|ole32|comdlg32|shlwapi|ws2_32|winmm|dsound"
windows_dlls="$windows_dlls|opengl32|dbghelp|crypt32|bcrypt|mfplat|msvcrt"

rm -rf "$work"
mkdir -p "$work"
echo "real Rack 2 for Windows: Rack 2.4.1 in $cache, runs in $work"

start=$(date +%s)
if ! "$repo/scripts/build-rack2-windows.sh" >>"$log" 2>&1; then
    if ! command -v $host-g++-posix >/dev/null; then
        echo "real Rack 2 for Windows: skipped (MinGW-w64 cannot be installed)"
        exit 0
    fi
    # Rack's dependencies come from Debian's source packages: a machine whose apt cannot reach
    # them cannot build Rack for Windows at all.
    if ! ls "${VELLORA_RACK_CACHE:-$HOME/.cache/vellora}"/debian-src/*.dsc >/dev/null 2>&1; then
        echo "real Rack 2 for Windows: skipped (Debian's source packages cannot be fetched; log $log)"
        exit 0
    fi
fi
grep -E '^  [A-Za-z].* [0-9]+\.[0-9] s$' "$log" | sed 's/^/  build: /'
echo "  (Rack for Windows ready in $(($(date +%s) - start)) s)"
check "Rack 2.4.1 for Windows is built, with its SDK" \
    test -f "$R/Rack.exe" -a -f "$R/libRack.dll" -a -f "$sdk/libRack.dll.a" -a -f "$sdk/plugin.mk"
[ "$failed" -eq 0 ] || finish
check "Rack.exe and libRack.dll import only Windows' DLLs and the MinGW runtime beside them" \
    only_imports "$R/Rack.exe" "$R/libRack.dll" \
    "libRack|libstdc\+\+-6|libgcc_s_seh-1|libwinpthread-1|$windows_dlls"

wineboot_start=$(date +%s)
"$wine" wineboot --init >>"$log" 2>&1
echo "  (Wine prefix made in $(($(date +%s) - wineboot_start)) s)"

# run NAME SECONDS [PATCH]: Rack.exe headless with the user folder $work/NAME/user, stopped as
# headless Rack expects (Enter on its standard input, held open through a FIFO until then).
# With RACK_UNTIL=FILE it stops 2 s after FILE appears, or after SECONDS at the latest.
# Leaves rack-stdout.txt, log.txt and status.txt in $work/NAME; returns Rack's exit status.
run() {
    local name="$1" secs="$2" out="$work/$1" user="$work/$1/user" fifo pid status
    shift 2
    mkdir -p "$user/plugins-win-x64"
    [ -d "$work/plugins" ] && cp -R "$work/plugins/." "$user/plugins-win-x64/"
    [ -n "${RACK_CHOSEN:-}" ] && printf '{"chosenFiles": [%s]}\n' "$(jq -n --arg f "$RACK_CHOSEN" '$f')" \
        >"$user/VelloraPlayer.json"
    printf '{"autoCheckUpdates": false, "sampleRate": %s}\n' "${RACK_SAMPLE_RATE:-44100}" \
        >"$user/settings.json"
    fifo="$out/stdin"
    mkfifo "$fifo"
    (cd "$R" && exec "$wine" ./Rack.exe -h -s "$("$wine" winepath -w "$R" 2>/dev/null)" \
        -u "$("$wine" winepath -w "$user" 2>/dev/null)" "$@" <"$fifo" >"$out/rack-stdout.txt" \
        2>"$out/rack-stderr.txt") &
    pid=$!
    exec 7>"$fifo"
    # Wine's start-up time varies (seconds after a build on a busy machine), and headless Rack
    # reads Enter only once it runs, so the SECONDS count from its log's first line.
    for _ in $(seq 1 600); do
        [ -s "$user/log.txt" ] || ! kill -0 "$pid" 2>/dev/null && break
        sleep 0.1
    done
    if [ -n "${RACK_UNTIL:-}" ]; then
        for _ in $(seq 1 $((secs * 10))); do [ -s "$RACK_UNTIL" ] && break; sleep 0.1; done
        sleep 2
    else
        sleep "$secs"
    fi
    echo >&7
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && kill "$pid"
    exec 7>&-
    wait "$pid"
    status=$?
    echo "$status" >"$out/status.txt"
    cp "$user/log.txt" "$out/log.txt" 2>/dev/null
    return "$status"
}
# clean NAME: Rack quit with status 0 and its log ends with END, its mark of a clean shutdown.
clean() { [ "$(cat "$work/$1/status.txt")" = 0 ] && [ "$(tail -c 3 "$work/$1/log.txt")" = END ]; }

# Paths and files as Windows has them, through the plug-ins' own functions (GoogleTest is not built
# for MinGW here): a program of checks, run under Wine.
$host-g++-posix -std=c++11 -Wall -Wextra -I"$repo/src" \
    "$repo/tests/real-rack2-windows/SystemDifferencesCheck.cpp" "$repo/src/SystemDifferences.cpp" \
    "$repo/src/BoundedFile.cpp" -static -o "$work/SystemDifferencesCheck.exe" >>"$log" 2>&1
check "Windows paths, and a file and folder with UTF-8 names outside the ANSI code page" \
    sh -c 'cd "$1" && "$2" ./SystemDifferencesCheck.exe >>"$3" 2>&1' - "$work" "$wine" "$log"

run empty 5
check "with an empty plugins-win-x64 Rack.exe starts headless, with its Core" \
    has "$work/empty/log.txt" 'Loaded Core 2\.4\.1$'
check "and quits cleanly on Enter" clean empty

# The probe, as a user builds a Windows plug-in: make dist against the SDK with MinGW-w64.
probe="$work/Probe"
cp -R "$repo/tests/real-rack2-windows/Probe" "$probe"
make -C "$probe" -j 4 RACK_DIR="$sdk" CC=$host-gcc-posix CXX=$host-g++-posix \
    STRIP=$host-strip OBJCOPY=$host-objcopy dist >>"$log" 2>&1
package="$probe/dist/Probe-2.0.0-win-x64.vcvplugin"
check "make dist with MinGW-w64 makes Probe-2.0.0-win-x64.vcvplugin, holding plugin.dll" \
    sh -c 'tar --zstd -tf "$1" | grep -qx Probe/plugin.dll' - "$package"
check "plugin.dll imports only libRack.dll, Windows' DLLs and the MinGW runtime" \
    only_imports "$probe/plugin.dll" "libRack|libgcc_s_seh-1|libwinpthread-1|$windows_dlls"
mkdir -p "$work/plugins"
cp "$package" "$work/plugins/"

patch='{"version": "2.4.1", "modules": [
  {"id": 1, "plugin": "Probe", "model": "Probe", "version": "2.0.0",
   "params": [{"id": 0, "value": 7.25}], "pos": [0, 0]}],
 "cables": [{"id": 1, "outputModuleId": 1, "outputId": 0, "inputModuleId": 1, "inputId": 0,
             "color": "#c91847"}]}'
printf '%s\n' "$patch" >"$work/probe.vcv"
RACK_SAMPLE_RATE=48000 run probe 5 "$("$wine" winepath -w "$work/probe.vcv" 2>/dev/null)"
out="$work/probe/log.txt"
check "Rack extracts the package and loads the plug-in" has "$out" 'Loaded Probe 2\.0\.0$'
check "the module runs at the rate in settings.json, with the knob value the patch saved" \
    has "$out" 'Probe: sample rate 48000, knob 7\.250000$'
check "its output comes back into its input through Rack's cable one sample later" \
    has "$out" 'Probe: step returned after 1 samples$'
check "the engine runs: one second of samples within the run" \
    has "$out" 'Probe: one second of samples processed$'
check "Rack quits cleanly with the plug-in loaded" clean probe

# The Demo and the player as a Windows user builds them, from the same sources as on Linux.
mingw=(CC=$host-gcc-posix CXX=$host-g++-posix STRIP=$host-strip OBJCOPY=$host-objcopy)
build_start=$(date +%s)
make -C "$repo" -j 4 RACK_DIR="$sdk" "${mingw[@]}" dist >>"$log" 2>&1
echo "  (Csound for Windows and the Demo built in $(($(date +%s) - build_start)) s)"
demo="$repo/build-rack2-win"
package="$demo/dist/Demo-2.0.0-win-x64.vcvplugin"
check "make dist with MinGW-w64 makes Demo-2.0.0-win-x64.vcvplugin: plugin.dll, no lib/ folder" \
    sh -c 'tar --zstd -tf "$1" >"$1.list" && grep -qx Demo/plugin.dll "$1.list" &&
        ! grep -q "^Demo/lib/" "$1.list"' - "$package"
check "the Demo's plugin.dll imports only libRack.dll and Windows' own DLLs" \
    only_imports "$demo/plugin.dll" "libRack|$windows_dlls"

# The stage's instruments, each a plug-in folder made from the Demo's: the same plugin.dll names
# its module after the folder and plays <folder>.csd. Csound writes the evidence through Windows
# paths (with forward slashes: a backslash starts an escape in a Csound string).
evidence="$work/evidence"
mkdir -p "$evidence"
win_evidence="$("$wine" winepath -w "$evidence" 2>/dev/null | tr -d '\r' | tr '\\' /)"
instrument() {
    local name="$1" csd="$2" out="$work/plugins/$1"
    rm -rf "$out"
    cp -R "$demo/dist/Demo" "$out"
    rm "$out/Demo.csd"
    sed -e "s#@EVIDENCE@#$win_evidence#g" -e "s#@LOG@#$win_evidence/$name.log#g" "$csd" \
        >"$out/$name.csd"
    jq --arg n "$name" '.slug = $n | .name = $n | .modules = [.modules[0] | .slug = $n | .name = $n]' \
        "$demo/dist/Demo/plugin.json" >"$out/plugin.json"
}
rm -f "$work/plugins/"*.vcvplugin
cp "$package" "$work/plugins/"
instrument Recorder "$repo/tests/real-rack/Recorder.csd"
instrument Loopback "$repo/tests/real-rack2/Loopback.csd"
instrument Broken "$repo/tests/real-rack2/Broken.csd"

module() {
    printf '{"id": %d, "plugin": "%s", "model": "%s", "version": "2.0.0", "params": [%s], "pos": [%d, 0]}' \
        "$1" "$2" "$2" "${4:-}" "$3"
}
cable() {
    printf '{"id": %d, "outputModuleId": %d, "outputId": %d, "inputModuleId": %d, "inputId": %d}' "$@"
}
# The Demo asked for 1 V (C5) by the Recorder, a triangle without resonance, droning; its output
# recorded by the Recorder inside Rack.
demo_voice='{"id": 1, "value": 3}, {"id": 3, "value": 1}, {"id": 5, "value": 0}, {"id": 6, "value": 0}'
for rate in 44100 48000; do
    extra="" extra_cables=""
    if [ "$rate" = 44100 ]; then
        extra=", $(module 3 Broken 20)"
    else
        extra=", $(module 3 Loopback 20 '{"id": 0, "value": 7.25}')"
        extra_cables=", $(cable 3 3 0 3 0)"
    fi
    printf '{"version": "2.4.1", "modules": [%s, %s%s], "cables": [%s, %s%s]}\n' \
        "$(module 1 Recorder 0)" "$(module 2 Demo 8 "$demo_voice")" "$extra" \
        "$(cable 1 1 0 2 0)" "$(cable 2 2 0 1 0)" "$extra_cables" >"$work/demo-$rate.vcv"
    RACK_SAMPLE_RATE=$rate RACK_UNTIL="$evidence/recording-$rate.wav" run "demo-$rate" 40 \
        "$("$wine" winepath -w "$work/demo-$rate.vcv" 2>/dev/null)"
    out="$work/demo-$rate/log.txt"
    check "$rate Hz: Rack loads the Demo and the stage's instruments from plugins-win-x64" \
        sh -c 'for p in Demo Recorder "$2"; do tr -d "\r" <"$1" | grep -Eq "Loaded $p 2\.0\.0$" || exit 1; done' \
        - "$out" "$([ "$rate" = 44100 ] && echo Broken || echo Loopback)"
    check "$rate Hz: the Demo sounds at the pitch its V/OCT asks, recorded inside Rack" \
        python3 "$repo/tests/real-rack/measure.py" pitch "$evidence/recording-$rate.wav" 0 "$rate" 523.2511
    check "$rate Hz: Rack quits cleanly" clean "demo-$rate"
done
check "an instrument that does not compile says so, and Rack runs on beside it" \
    has "$work/demo-44100/rack-stdout.txt" 'Csound could not compile$'
check "48000 Hz: Csound runs at the rate in settings.json" has "$evidence/Loopback.log" '^sr 48000 ksmps 32$'
check "the knob value saved in the patch reaches Csound" has "$evidence/Loopback.log" '^knob 7\.250000$'
check "the module's CV comes back through Rack's cable ksmps + 1 samples later" \
    has "$evidence/Loopback.log" '^returned after 33 samples$'

source "$repo/tests/real-rack2-windows/player-checks.sh"
finish
