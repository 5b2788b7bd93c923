#!/usr/bin/env bash
# Installs what the build needs (Debian packages), then configures and builds into build/.
# Quick when nothing changed. Usage: scripts/setup.sh [extra cmake -D options]
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
    cmake g++ make pkg-config
    clang libclang-rt-14-dev
    libcsound64-dev libcsnd-dev
    libcairo2-dev libfreetype-dev libexpat1-dev libjansson-dev nlohmann-json3-dev libsndfile1-dev
    libsamplerate0-dev libfftw3-dev libcli11-dev chromium
    libgtest-dev libgmock-dev libbenchmark-dev
    ttf-bitstream-vera python3
    tango-icon-theme adwaita-icon-theme
    jq zstd unzip xvfb xauth xdotool imagemagick patchelf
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
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build build -j "$jobs"
