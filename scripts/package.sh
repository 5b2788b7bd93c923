#!/usr/bin/env bash
# Turns one instrument file into a plug-in folder that Rack (or rack-headless) loads.
# Usage: scripts/package.sh [--rack 1|2] [path/to/Name.csd] [output-dir]
#        scripts/package.sh --player [--rack 1|2] [parent-folder]
#   defaults: res/Demo.csd and build/plugins; the folder made is output-dir/Name.
#   plugin.so is taken from $BUILD_DIR (default build/), which scripts/setup.sh builds; with
#   --rack N it is built first with the Makefile against the Rack N SDK in $RACK_DIR.
#   A plugin.so built with the Makefile carries Csound: scripts/bundle-csound.sh puts it in lib/.
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
font=/usr/share/fonts/truetype/ttf-bitstream-vera/VeraBd.ttf
panel_assets=(VelloraRack.svg Port.svg Screw.svg)

fail() {
    echo "package.sh: $*" >&2
    exit 1
}

usage() {
    echo "Usage: scripts/package.sh [--rack 1|2] [path/to/Name.csd] [output-dir]"
    echo "Makes output-dir/Name (default build/plugins/Demo from res/Demo.csd): plugin.so from"
    echo "\$BUILD_DIR (default build/), plugin.json, Name.csd, and res/ with the panel art, the font"
    echo "and the pictures that the instrument's image lines name."
    echo "--rack N: a Rack N plug-in folder, its plugin.so built with the Makefile against the"
    echo "Rack N SDK in \$RACK_DIR, with Csound in lib/."
    echo "--player [--rack 1|2] [parent-folder]: the player plug-in, parent-folder/VelloraPlayer."
}

case "${1:-}" in
-h | --help)
    usage
    exit 0
    ;;
--player)
    shift
    exec "$repo/scripts/package-player.sh" "$@"
    ;;
esac
rack=""
if [ "${1:-}" = "--rack" ]; then
    case "${2:-}" in
    1 | 2) rack=$2 ;;
    *)
        usage >&2
        exit 2
        ;;
    esac
    shift 2
fi
if [ $# -gt 2 ]; then
    usage >&2
    exit 2
fi

csd="${1:-$repo/res/Demo.csd}"
outdir="${2:-$repo/build/plugins}"
build="${BUILD_DIR:-$repo/build}"

[ -e "$csd" ] || fail "$csd: no such file"
[ -f "$csd" ] || fail "$csd: not a regular file"
[ -r "$csd" ] || fail "$csd: cannot be read"
file_name="$(basename "$csd")"
[ "${file_name%.csd}" != "$file_name" ] || fail "$csd: an instrument file must end in .csd"
slug="${file_name%.csd}"
# Rack allows only these characters in a slug; the slug names the folder and the manifest.
[[ "$slug" =~ ^[A-Za-z0-9_-]+$ ]] ||
    fail "$csd: '$slug' is not a valid slug (use letters, digits, '-' and '_' only)"

version=1.0.0
if [ -n "$rack" ]; then
    [ -n "${RACK_DIR:-}" ] || fail "--rack $rack needs RACK_DIR: the folder of a Rack $rack SDK"
    # Rack 2's SDK is the one whose window headers have a folder of their own.
    if [ "$rack" = 2 ]; then
        [ -f "$RACK_DIR/include/window/Window.hpp" ] ||
            fail "$RACK_DIR is not a Rack 2 SDK (it has no include/window/Window.hpp)"
    else
        [ ! -f "$RACK_DIR/include/window/Window.hpp" ] || fail "$RACK_DIR is a Rack 2 SDK, not a v1 one"
    fi
    [ -f "$RACK_DIR/plugin.mk" ] || fail "$RACK_DIR is not a Rack SDK (it has no plugin.mk)"
    sdk="$(cd "$RACK_DIR" && pwd)"
    if [ "$rack" = 2 ]; then
        # The Makefile builds the Rack 2 plug-in in build-rack2/.
        build="$repo/build-rack2"
        make_arguments=(-C "$repo")
        version=2.0.0
    else
        # plugin.mk compiles into ./build, CMake's folder at the root: the v1 plug-in is built in
        # build-rack1/, which holds the sources (linked), the art and the manifest.
        build="$repo/build-rack1"
        mkdir -p "$build"
        ln -sfn ../src "$build/src"
        rm -rf "$build/res"
        cp -r "$repo/res" "$build/res"
        cp "$repo/plugin.json" "$build/plugin.json"
        make_arguments=(-C "$build" -f "$repo/Makefile")
    fi
    # The build's output is shown only on failure.
    log="$(mktemp)"
    make "${make_arguments[@]}" -j 4 RACK_DIR="$sdk" all >"$log" 2>&1 || {
        cat "$log" >&2
        rm -f "$log"
        fail "building against $RACK_DIR failed"
    }
    rm -f "$log"
fi

[ -f "$build/plugin.so" ] ||
    fail "$build/plugin.so is not built: run scripts/setup.sh (or set BUILD_DIR)"
for asset in "${panel_assets[@]}"; do
    [ -f "$repo/res/$asset" ] || fail "$repo/res/$asset is missing"
done
[ -f "$font" ] || fail "$font is missing: install ttf-bitstream-vera"
command -v python3 >/dev/null || fail "python3 is needed: install python3"

# The pictures of image lines, read the way the plug-in reads its widget section: up to the first
# line holding "</", ";" lines skipped, the type word ending at the first blank, the file value
# ending at the first ")" with its quotes removed. Paths are relative to the plug-in folder, at
# whose root the instrument sits; an instrument kept in a res/ folder, as the Demo is, names them
# from the folder above.
csd_dir="$(cd "$(dirname "$csd")" && pwd)"
mapfile -t images < <(
    python3 - "$csd" <<'EOF'
import sys

with open(sys.argv[1], encoding="utf-8", errors="surrogateescape") as f:
    for line in f:
        line = line.rstrip("\n")
        if "</" in line:
            break
        if line.startswith(";") or line.split(" ", 1)[0] != "image" or " file(" not in line:
            continue
        value = line.split(" file(", 1)[1].split(")", 1)[0].replace('"', "")
        if value:
            print(value)
EOF
)

sources=()
for image in "${images[@]}"; do
    case "/$image/" in
    //* | */../*) fail "$csd: image file '$image' must be a path inside the plug-in folder" ;;
    esac
    if [ -f "$csd_dir/$image" ]; then
        sources+=("$csd_dir/$image")
    elif [ -f "$csd_dir/../$image" ]; then
        sources+=("$csd_dir/../$image")
    else
        fail "$csd: image file '$image' not found beside the instrument or in the folder above"
    fi
done

out="$outdir/$slug"
if [ -e "$out" ]; then
    # Only a folder that this script made (or an empty one) is replaced.
    [ -d "$out" ] || fail "$out exists and is not a folder"
    if [ ! -f "$out/plugin.json" ] && [ -n "$(ls -A "$out")" ]; then
        fail "$out exists and is not a plug-in folder: remove it or choose another output-dir"
    fi
    rm -rf "$out"
fi
mkdir -p "$out/res"

cp "$build/plugin.so" "$out/plugin.so"
# A plugin.so built with the Makefile links the bundled Csound and gets it.
"$repo/scripts/bundle-csound.sh" --if-linked "$out"
cp "$csd" "$out/$slug.csd"
# Where the copy came from, so that the runner's messages about it name the file to edit.
echo "$csd_dir/$(basename "$csd")" >"$out/$slug.csd.source"
for asset in "${panel_assets[@]}"; do
    cp "$repo/res/$asset" "$out/res/$asset"
done
cp "$font" "$out/res/Vera-Bold.ttf"
for i in "${!images[@]}"; do
    mkdir -p "$(dirname "$out/${images[$i]}")"
    cp "${sources[$i]}" "$out/${images[$i]}"
done

# The manifest: the repository's own one supplies license and author; slug, name and the one
# module are the instrument's. The module's slug is the folder's name, as init names the model.
python3 - "$repo/plugin.json" "$out/plugin.json" "$slug" "$(basename "$out")" "$version" <<'EOF'
import json
import sys

template_path, manifest_path, slug, folder, version = sys.argv[1:]
with open(template_path, encoding="utf-8") as f:
    manifest = json.load(f)
modules = [m for m in manifest.get("modules", []) if m.get("slug") == slug]
module = modules[0] if modules else {
    "name": slug,
    "description": "Csound instrument " + slug + ".csd",
    "tags": [],
}
module["slug"] = folder
manifest.update({"slug": slug, "name": slug, "version": version, "modules": [module]})
with open(manifest_path, "w", encoding="utf-8") as f:
    json.dump(manifest, f, indent=2)
    f.write("\n")
EOF

echo "Packaged $slug into $out"
