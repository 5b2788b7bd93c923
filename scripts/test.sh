#!/usr/bin/env bash
# The test command: sets the machine up, builds, and runs the whole suite with CTest.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)
ctest --test-dir build --output-on-failure -j "$jobs"
