#!/usr/bin/env bash
# The test command: sets the machine up, builds, and runs the whole suite with CTest three ways:
# the normal build (Csound's manual examples against bare Csound as a stage of their own), the same suite under AddressSanitizer and UndefinedBehaviorSanitizer, and the
# fuzz targets of the readers of outside input for a bounded time; between the last two, the tests
# of the module's and the player's threads under ThreadSanitizer; then the plug-ins in the real
# Rack v1.1.6 and in the real Rack 2.4.1, and Rack 2.4.1 for Windows under Wine (each skipped where
# its source bundle is absent).
set -euo pipefail
cd "$(dirname "$0")/.."

# stage NAME: prints the time of the stage before, then NAME; an empty NAME ends the last one.
stage_name=""
stage_started=$SECONDS
stage() {
    [ -z "$stage_name" ] || echo "-- $stage_name: $((SECONDS - stage_started)) s (all: $SECONDS s)"
    stage_name="$1"
    stage_started=$SECONDS
    [ -z "$1" ] || echo "== $1"
}

stage "Set-up and build"
scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)

stage "Test suite"
ctest --test-dir build --output-on-failure -j "$jobs" -LE corpus

# Many of the examples wait on the real-time input that their options ask for, which bare Csound
# paces like a sound card: twice as many at once as there are cores keeps the cores busy.
stage "Csound's manual examples in the player"
ctest --test-dir build --output-on-failure -j "$((2 * jobs))" -L corpus

stage "Test suite under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLORA_SANITIZE=ON \
    -DVELLORA_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs"

stage "Threads under ThreadSanitizer"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLORA_THREAD_SANITIZE=ON \
    -DVELLORA_BENCH=OFF >/dev/null
cmake --build build-tsan -j "$jobs" --target ModuleThreadsTest PlayerThreadsTest
build-tsan/tests/ModuleThreadsTest
build-tsan/tests/PlayerThreadsTest

stage "Fuzz targets"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELLORA_FUZZ=ON >/dev/null
cmake --build build-fuzz -j "$jobs"
ctest --test-dir build-fuzz --output-on-failure

stage "The plug-in in the real Rack v1.1.6"
scripts/real-rack.sh

stage "The plug-in in the real Rack 2.4.1"
scripts/real-rack2.sh

stage "Rack 2.4.1 for Windows under Wine"
scripts/real-rack2-windows.sh
stage ""
