#!/usr/bin/env bash
# Rack 2 for Windows under Wine: cross-builds Rack 2.4.1 for Windows once into a cache
# (scripts/build-rack2-windows.sh), builds a plug-in against its SDK with MinGW-w64 the way a user
# does (make dist), and runs Rack.exe headless under wine64: first with an empty plugins-win-x64/,
# then with the plug-in installed.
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
# only_imports FILE... NAMES: every DLL that the Windows binaries import is one of NAMES (an
# extended regular expression of names without .dll, any case).
only_imports() {
    local names="${@: -1}" f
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
# Leaves rack-stdout.txt, log.txt and status.txt in $work/NAME; returns Rack's exit status.
run() {
    local name="$1" secs="$2" out="$work/$1" user="$work/$1/user" fifo pid status
    shift 2
    mkdir -p "$user/plugins-win-x64"
    [ -d "$work/plugins" ] && cp -R "$work/plugins/." "$user/plugins-win-x64/"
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
    sleep "$secs"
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
finish
