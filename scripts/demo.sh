#!/usr/bin/env bash
# The main command: installs and builds only what the demo needs (scripts/setup.sh --demo),
# packages the Demo plug-in and plays it headless for a few seconds, writing build/demo/Demo.wav
# and build/demo/Demo.png. Usage: scripts/demo.sh [extra cmake -D options for scripts/setup.sh]
set -euo pipefail
cd "$(dirname "$0")/.."
repo="$(pwd)"

scripts/setup.sh --demo "$@"
BUILD_DIR="$repo/build" scripts/package.sh res/Demo.csd build/plugins

mkdir -p build/demo
# The Demo's parameters by host index: 1 wave (2 = square), 4 cutoff, 5 resonance, 6 envelope
# amount. The pitch input sweeps an octave either side of C4 every four seconds; the gate input
# rises above the voice's 1 V threshold one and a half times a second.
echo
build/host/headless/rack-headless run build/plugins/Demo --seconds 4 --rate 48000 \
    --input 0=sine:0.25:1 --input 1=sine:1.5:5 \
    --param 1=2 --param 4=0.45 --param 5=0.6 --param 6=0.5 \
    --wav build/demo/Demo.wav --png build/demo/Demo.png

echo
echo "Sound: $repo/build/demo/Demo.wav"
echo "Panel: $repo/build/demo/Demo.png"
