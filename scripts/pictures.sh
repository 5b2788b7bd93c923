#!/usr/bin/env bash
# Draws the guide's pictures with rack-headless into docs/images/, or into the folder given: each
# example's panel after a second of play with the inputs that its "; Try:" line names, each kind
# of widget cropped out of docs/pictures/Widgets.csd, the player waiting for a file, and the
# notice of an instrument that does not compile. The test suite draws them again and compares.
# Usage: scripts/pictures.sh [output-folder]   (after scripts/setup.sh; BUILD_DIR=... for another
# build folder)
set -euo pipefail
cd "$(dirname "$0")/.."

out=${1:-docs/images}
build=${BUILD_DIR:-build}
runner=$build/host/headless/rack-headless
[ -x "$runner" ] || { echo "pictures.sh: $runner is not built: run scripts/setup.sh" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
BUILD_DIR=$build scripts/package.sh --player "$scratch" >/dev/null
player=$scratch/VelloraPlayer
mkdir -p "$out"

for file in examples/*.csd; do
    name=$(basename "$file" .csd)
    read -ra try <<<"$(sed -n 's/^; Try://p' "$file" | head -1)"
    "$runner" run "$player" --instrument "$file" --seconds 1 --zoom 1.5 "${try[@]}" \
        --png "$out/$name.png" >/dev/null
done

# widget NAME X,Y,W,H: one part of the widget panel, after a short run that lights its lights.
widget() {
    "$runner" run "$player" --instrument docs/pictures/Widgets.csd --seconds 0.1 --zoom 2 \
        --crop "$2" --png "$out/widget-$1.png" >/dev/null
}
widget rslider 5,15,140,90
widget button 145,18,90,70
widget checkbox 5,114,160,28
widget combobox 5,145,120,30
widget label 125,145,110,30
widget groupbox 5,180,120,80
widget image 145,185,70,70
widget light 20,270,74,34
widget ports 110,266,95,45
widget screw 0,0,20,20
"$runner" run "$player" --instrument docs/pictures/Widgets.csd --seconds 0.1 --zoom 1.5 \
    --png "$out/widgets.png" >/dev/null

"$runner" panel "$player" --zoom 1.5 --png "$out/player-waiting.png" >/dev/null
# The instrument does not compile, so the runner says so and ends with status 1.
BUILD_DIR=$build scripts/package.sh docs/pictures/Broken.csd "$scratch" >/dev/null
"$runner" panel "$scratch/Broken" --zoom 1.5 --png "$out/notice.png" >/dev/null 2>&1 || true
[ -s "$out/notice.png" ] || { echo "pictures.sh: the notice was not drawn" >&2; exit 1; }
echo "Pictures in $out"
