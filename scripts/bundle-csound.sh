#!/usr/bin/env bash
# Puts Debian's Csound into a plug-in folder, so that the plug-in runs where Csound is not
# installed. PLUGIN_DIR/lib/ receives:
#   - libcsound64 under a soname of our own that carries Csound's version. The loader keeps one
#     library per soname in a process, even for libraries opened with RTLD_LOCAL: under Debian's
#     soname another plug-in linked to the system's Csound would share our copy, or we theirs.
#   - csound-plugins/: those of Csound's opcode libraries that need nothing beyond the C and C++
#     runtimes and Csound itself, chosen from their NEEDED entries. The plug-in points Csound at
#     this folder once, in init().
#   - LICENSE-Csound.txt: Csound's licence and where its source comes from.
# A plugin.so already in PLUGIN_DIR that links the system's Csound is relinked to the copy
# (RUNPATH $ORIGIN/lib added); one built by our Makefile links it already.
#
# Usage: scripts/bundle-csound.sh PLUGIN_DIR
#        scripts/bundle-csound.sh --if-linked PLUGIN_DIR   only when PLUGIN_DIR/plugin.so links the
#                                                         copy already (the packaging scripts'
#                                                         case: the CMake build's links the system's)
#        scripts/bundle-csound.sh --soname                prints the soname of the copy
# CSOUND_LIBRARY (default: what the compiler links for -lcsound64) and CSOUND_OPCODE_DIR (default:
# Debian's folder beside it) name another Csound.
set -euo pipefail

fail() {
    echo "bundle-csound.sh: $*" >&2
    exit 1
}

usage() {
    echo "Usage: scripts/bundle-csound.sh [--if-linked] PLUGIN_DIR | --soname"
    echo "Copies Csound (under a soname of its own), its self-contained opcode libraries and its"
    echo "licence into PLUGIN_DIR/lib/; with --if-linked only when PLUGIN_DIR/plugin.so links them."
}

if_linked=""
if [ "${1:-}" = --if-linked ]; then
    if_linked=yes
    shift
fi
[ $# -eq 1 ] || {
    usage >&2
    exit 2
}
case "$1" in
-h | --help)
    usage
    exit 0
    ;;
esac

version_header=/usr/include/csound/version.h
[ -f "$version_header" ] || fail "$version_header is missing: install libcsound64-dev"
version_part() {
    awk -v name="$1" '$1 == "#define" && $2 == name { gsub(/[()]/, "", $3); print $3 }' \
        "$version_header"
}
major=$(version_part CS_VERSION)
minor=$(version_part CS_SUBVER)
patch_level=$(version_part CS_PATCHLEVEL)
[ -n "$major" ] && [ -n "$minor" ] || fail "$version_header names no Csound version"
soname="libcsound64-vellora-$major.$minor.so"

if [ "$1" = --soname ]; then
    echo "$soname"
    exit 0
fi

plugin_dir=$1
[ -d "$plugin_dir" ] || fail "$plugin_dir is not a folder"
if [ -n "$if_linked" ] &&
    ! objdump -p "$plugin_dir/plugin.so" 2>/dev/null | grep -q "NEEDED *$soname\$"; then
    exit 0
fi
command -v patchelf >/dev/null || fail "patchelf is needed: install patchelf"

library=${CSOUND_LIBRARY:-$(realpath -e "$(${CXX:-g++} -print-file-name=libcsound64.so)" 2>/dev/null)} ||
    fail "the compiler finds no libcsound64.so: install libcsound64-dev"
[ -f "$library" ] || fail "$library is missing"
system_soname=$(patchelf --print-soname "$library")
opcode_dir=${CSOUND_OPCODE_DIR:-$(dirname "$library")/csound/plugins64-$major.0}
[ -d "$opcode_dir" ] || fail "Csound's opcode folder $opcode_dir is missing"

# Everything an opcode library may need: the C and C++ runtimes, and Csound.
allowed_needs=" libc.so.6 libm.so.6 libstdc++.so.6 libgcc_s.so.1 $system_soname "
# Libraries that need no more than that yet do not belong in a plug-in: the host does the audio
# and MIDI (ipmidi is a MIDI driver), control runs Tk's wish, dssi4cs hosts DSSI and LADSPA
# plug-ins, joystick reads the joystick devices.
left_out=" libipmidi.so libcontrol.so libdssi4cs.so libjoystick.so "

lib="$plugin_dir/lib"
rm -rf "$lib"
mkdir -p "$lib/csound-plugins"
cp "$library" "$lib/$soname"
patchelf --set-soname "$soname" "$lib/$soname"

for opcode_library in "$opcode_dir"/*.so; do
    name=$(basename "$opcode_library")
    [[ $left_out == *" $name "* ]] && continue
    self_contained=yes
    for need in $(patchelf --print-needed "$opcode_library"); do
        [[ $allowed_needs == *" $need "* ]] || self_contained=""
    done
    [ -n "$self_contained" ] || continue
    cp "$opcode_library" "$lib/csound-plugins/$name"
    # One that names the system's Csound would load it beside our copy.
    if patchelf --print-needed "$opcode_library" | grep -qxF "$system_soname"; then
        patchelf --replace-needed "$system_soname" "$soname" "$lib/csound-plugins/$name"
        patchelf --set-rpath '$ORIGIN/..' "$lib/csound-plugins/$name"
    fi
done

licence=/usr/share/common-licenses/LGPL-2.1
[ -f "$licence" ] || fail "$licence is missing (Debian's base-files has it)"
package=$(dpkg-query -S "$library" 2>/dev/null | head -1 | cut -d: -f1) || package=""
package_version=$(dpkg-query -W -f='${Version}' "$package" 2>/dev/null) || package_version=""
{
    echo "lib/$soname is Csound $major.$minor${patch_level:+.$patch_level} and lib/csound-plugins/ holds some of its"
    echo "opcode libraries, taken from Debian's package ${package:-of Csound} $package_version, unchanged"
    echo "except for the library's soname. Csound is free software under the GNU Lesser General"
    echo "Public License 2.1, whose text follows. Its source: Debian's source package csound"
    echo "(apt-get source csound${package_version:+=$package_version}), made from the upstream source at"
    awk '/^Source:/ { print "  " $2; exit }' "/usr/share/doc/$package/copyright" 2>/dev/null || true
    echo
    cat "$licence"
} >"$lib/LICENSE-Csound.txt"

plugin="$plugin_dir/plugin.so"
if [ -f "$plugin" ] && patchelf --print-needed "$plugin" 2>/dev/null | grep -qxF "$system_soname"; then
    # One change per call: patchelf 0.14 garbled names here when one call made several.
    patchelf --replace-needed "$system_soname" "$soname" "$plugin"
    patchelf --add-rpath '$ORIGIN/lib' "$plugin"
fi
