#!/usr/bin/env bash
# Makes the player plug-in folder: parent-folder/VelloraPlayer (default build/plugins).
# Usage: scripts/package.sh --player [--rack 1|2] [parent-folder]
#   plugin.so from $BUILD_DIR/player (default build/player, for rack-headless); with --rack N it is
#   built first with the Makefile against the Rack N SDK in $RACK_DIR, and carries Csound inside it.
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
font=/usr/share/fonts/truetype/ttf-bitstream-vera/VeraBd.ttf

fail() {
    echo "package.sh: $*" >&2
    exit 1
}

rack=""
if [ "${1:-}" = "--rack" ]; then
    case "${2:-}" in
    1 | 2) rack="$2" ;;
    *) fail "--rack takes 1 or 2" ;;
    esac
    shift 2
fi
[ $# -le 1 ] || fail "usage: scripts/package.sh --player [--rack 1|2] [parent-folder]"
outdir="${1:-$repo/build/plugins}"
build="${BUILD_DIR:-$repo/build}/player"
version=1.0.0

if [ -n "$rack" ]; then
    [ -n "${RACK_DIR:-}" ] || fail "--rack $rack needs RACK_DIR: the folder of a Rack SDK"
    sdk="$(cd "$RACK_DIR" && pwd)"
    has_window_folder=no
    [ -f "$sdk/include/window/Window.hpp" ] && has_window_folder=yes
    if [ "$rack" = 2 ] && [ "$has_window_folder" = no ]; then
        fail "$RACK_DIR is not a Rack 2 SDK (it has no include/window/Window.hpp)"
    fi
    if [ "$rack" = 1 ] && [ "$has_window_folder" = yes ]; then
        fail "$RACK_DIR is a Rack 2 SDK, not a Rack v1 one"
    fi
    log="$(mktemp)"
    make -C "$repo" -j 4 RACK_DIR="$sdk" player >"$log" 2>&1 || {
        cat "$log" >&2
        rm -f "$log"
        fail "building the player against $RACK_DIR failed"
    }
    rm -f "$log"
    if [ "$rack" = 2 ]; then
        build="$repo/build-player-rack2"
        version=2.0.0
    else
        build="$repo/build-player"
    fi
fi

[ -f "$build/plugin.so" ] ||
    fail "$build/plugin.so is not built: run scripts/setup.sh (or set BUILD_DIR)"
[ -x "$build/vellora-trial" ] ||
    fail "$build/vellora-trial is not built: run scripts/setup.sh (or set BUILD_DIR)"
[ -f "$font" ] || fail "$font is missing: install ttf-bitstream-vera"

out="$outdir/VelloraPlayer"
if [ -e "$out" ]; then
    [ -d "$out" ] || fail "$out exists and is not a folder"
    if [ ! -f "$out/plugin.json" ] && [ -n "$(ls -A "$out")" ]; then
        fail "$out exists and is not a plug-in folder: remove it or choose another parent folder"
    fi
    rm -rf "$out"
fi
mkdir -p "$out/res"
cp "$build/plugin.so" "$out/plugin.so"
# The player tries every file in this program before playing it.
cp "$build/vellora-trial" "$out/vellora-trial"
# A plugin.so built with the Makefile has Csound and libsndfile linked in: their licence and origin
# travel beside it. One that links a shared Csound (the CMake build's) carries neither.
if ! objdump -p "$out/plugin.so" 2>/dev/null | grep -q "NEEDED *libcsound64"; then
    cp "$repo/res/LICENSE-Csound.txt" "$out/res/LICENSE-Csound.txt"
fi
for asset in VelloraRack.svg Port.svg Screw.svg; do
    cp "$repo/res/$asset" "$out/res/$asset"
done
cp "$font" "$out/res/Vera-Bold.ttf"
# The Examples of the player's menu; the Demo's and its picture's links become copies.
cp -RL "$repo/examples" "$out/examples"
jq --arg version "$version" '.version = $version' "$repo/player.json" >"$out/plugin.json"
echo "Packaged VelloraPlayer into $out"
