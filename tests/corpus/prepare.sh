#!/usr/bin/env bash
# Lays out the corpus for CorpusTest: a copy of the manual's examples folder with Debian's
# compressed companions (fox.wav.gz and the like) uncompressed beside them, as the examples
# expect to find them, and the player packaged for the runner.
# Usage: tests/corpus/prepare.sh EXAMPLES-FOLDER CORPUS-FOLDER PLUGINS-FOLDER BUILD-DIR
set -euo pipefail
examples=$1 corpus=$2 plugins=$3 build=$4
rm -rf "$corpus" "$plugins"
mkdir -p "$(dirname "$corpus")"
cp -r "$examples" "$corpus"
find "$corpus" -name '*.gz' -exec gunzip -f {} +
BUILD_DIR="$build" "$(dirname "$0")/../../scripts/package.sh" --player "$plugins" >/dev/null
