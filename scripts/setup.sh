#!/usr/bin/env bash
# Installs what the build needs (Debian packages), then configures and builds into build/.
# Quick when nothing changed. With --demo, only what the runner and the per-folder plug-in need:
# no tests, benchmarks, fuzzing, browser or real-Rack tools.
# Usage: scripts/setup.sh [--demo] [extra cmake -D options]
set -euo pipefail
cd "$(dirname "$0")/.."

demo=false
if [ "${1:-}" = --demo ]; then
    demo=true
    shift
fi

# The runner and the plug-ins.
packages=(
    cmake g++ make pkg-config
    libcsound64-dev libcsnd-dev
    libcairo2-dev libfreetype-dev libexpat1-dev libjansson-dev nlohmann-json3-dev libsndfile1-dev
    libsamplerate0-dev libfftw3-dev libcli11-dev
    ttf-bitstream-vera python3
)
# The tests, benchmarks, fuzz targets and real-Rack stages; bare Csound and the manual's examples
# for the corpus test.
$demo || packages+=(
    clang libclang-rt-14-dev chromium
    libgtest-dev libgmock-dev libbenchmark-dev
    tango-icon-theme adwaita-icon-theme
    csound csound-doc
    jq zstd unzip xvfb xauth xdotool imagemagick patchelf flex bison
    g++-mingw-w64-x86-64-posix mingw-w64 mingw-w64-tools autoconf automake libtool dpkg-dev wine64
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
        --no-install-recommends "${missing[@]}"
fi

jobs=$(nproc 2>/dev/null || echo 2)
if $demo; then
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLORA_TESTS=OFF -DVELLORA_BENCH=OFF \
        "$@" >/dev/null
    cmake --build build -j "$jobs" --target rack-headless plugin
else
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLORA_TESTS=ON -DVELLORA_BENCH=ON \
        "$@" >/dev/null
    cmake --build build -j "$jobs"
fi
