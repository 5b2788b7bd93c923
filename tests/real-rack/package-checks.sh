# The package's checks in Rack v1: Csound travels inside the make dist zip, the plug-in plays where
# the system has no Csound, and beside a plug-in linked to the system's Csound each keeps its own.
# Sourced by scripts/real-rack.sh after its other runs; uses its helpers and variables.

without_csound="$repo/tests/real-rack/without-csound.sh"
bundled_soname=$("$repo/scripts/bundle-csound.sh" --soname)
package_zip="$source_copy/dist/Demo-1.0.0-lin.zip"

echo "The package: $package_zip, $(($(stat -c %s "$package_zip") / 1024)) KiB; unpacked" \
    "$(du -sk "$source_copy/dist/Demo" | cut -f1) KiB, of which lib/ $(du -sk "$source_copy/dist/Demo/lib" |
        cut -f1) KiB" | tee -a "$results"

# package_carries_csound ZIP FOLDER: the zip holds Csound under our soname, opcode libraries and the
# licence, and the plugin.so of its unpacked FOLDER links that copy through $ORIGIN/lib.
package_carries_csound() {
    local zip=$1 folder=$2 slug listing dynamic opcodes
    slug=$(basename "$folder")
    listing=$(unzip -Z1 "$zip")
    dynamic=$(objdump -p "$folder/plugin.so")
    opcodes=$(grep -c "^$slug/lib/csound-plugins/.*\\.so\$" <<<"$listing")
    echo "$slug/lib/$bundled_soname, $opcodes opcode libraries, LICENSE-Csound.txt;" \
        "plugin.so needs $(awk '$1 == "NEEDED" && /csound/ { print $2 }' <<<"$dynamic")," \
        "RUNPATH $(awk '$1 == "RUNPATH" { print $2 }' <<<"$dynamic")"
    grep -qx "$slug/lib/$bundled_soname" <<<"$listing" &&
        grep -qx "$slug/lib/LICENSE-Csound.txt" <<<"$listing" && ((opcodes > 0)) &&
        grep -Eq "NEEDED +$bundled_soname$" <<<"$dynamic" &&
        ! grep -Eq "NEEDED +libcsound64\.so" <<<"$dynamic" &&
        grep -Eq 'RUNPATH +\$ORIGIN/lib$' <<<"$dynamic"
}
check "make dist packs Csound under a soname of its own" package_carries_csound "$package_zip" \
    "$source_copy/dist/Demo"

# The Recorder as a plug-in of its own, AnotherCsound (sorting before Demo), linked to the system's
# Csound as a plug-in built against Debian's Csound would be.
system_linked="$evidence/system-linked"
mkdir -p "$system_linked/instrument"
sed "s|@EVIDENCE@|$evidence/isolation|g" "$instruments/Recorder.csd" \
    >"$system_linked/instrument/AnotherCsound.csd"
BUILD_DIR="$source_copy" "$repo/scripts/package.sh" "$system_linked/instrument/AnotherCsound.csd" \
    "$system_linked" >/dev/null || give_up "scripts/package.sh could not package AnotherCsound"
rm -rf "$system_linked/AnotherCsound/lib"
patchelf --replace-needed "$bundled_soname" libcsound64.so.6.0 "$system_linked/AnotherCsound/plugin.so" ||
    give_up "patchelf could not link AnotherCsound to the system's Csound"

# bundled_ran RUN: the instrument with opcodes from the bundled libraries ran and logged them.
bundled_ran() {
    local log="$evidence/$1/bundled.log"
    [[ -s $log ]] || { echo "no $1/bundled.log: $(grep -m1 -i error "$evidence/$1/rack-stdout.txt")"; return 1; }
    awk -f "$repo/tests/real-rack/bundled-log.awk" "$log"
}

# hidden_ldd PLUGIN.so: what the loader finds for Csound with Csound hidden.
hidden_ldd() {
    "$without_csound" "$evidence/no-csound" ldd "$1" 2>&1 | grep csound | tr -s ' \t' ' '
}

# control_sees_nothing: with Csound hidden, the system-linked plug-in misses it.
control_sees_nothing() {
    local found
    found=$(hidden_ldd "$system_linked/AnotherCsound/plugin.so")
    echo "ldd of a plugin.so linked to the system's Csound:${found:- nothing about Csound}"
    grep -q "libcsound64.so.6.0 => not found" <<<"$found"
}

# package_finds_everything: with Csound hidden, the packaged plugin.so finds all it needs.
package_finds_everything() {
    local found
    found=$(hidden_ldd "$source_copy/dist/Demo/plugin.so")
    echo "ldd of the packaged plugin.so:$found"
    grep -q "$bundled_soname => .*/dist/Demo/lib/$bundled_soname" <<<"$found" && ! grep -q "not found" <<<"$found"
}

# hidden_run RUN RATE NAME...: Rack with Csound hidden, the Demo cabled to the Recorder, the named
# instruments beside them.
hidden_run() {
    local run=$1 rate=$2 name position=14 modules
    shift 2
    install_plugins "$run" Recorder "$@"
    write_settings "$run" "$rate"
    modules="$(module 1 Recorder 0),$(module 2 Demo 7 0 "$demo_voice_params")"
    for name in "$@"; do
        modules+=",$(module $((position + 10)) "$name" "$position")"
        position=$((position + 7))
    done
    write_patch "$run" "$modules" "$(cable 1 1 0 2 0),$(cable 2 2 0 1 0)"
    write_actions "$run" 2 "$evidence/$run/recorder.log"
    run_rack_without_csound "$run"
}

# run_rack_without_csound RUN: Rack on the run's patch and actions, with Csound hidden.
run_rack_without_csound() {
    "$without_csound" "$evidence/no-csound" "$bundle/run-rack.sh" "$cache" "$evidence/$1/user" \
        "$evidence/$1/patch.vcv" "$evidence/$1" "$evidence/$1/actions.sh" \
        >"$evidence/$1/run-rack.txt" 2>&1
}

# rack_rate RUN: the rate Csound last started at in the run's Recorder.
rack_rate() {
    awk '/^sr / { rate = $2 } END { print rate }' "$evidence/$1/recorder.log" 2>/dev/null
}

# Whether this machine can hide Csound; the player's checks ask too.
can_hide_csound=""
if ! namespace_error=$("$without_csound" "$evidence/no-csound" true 2>&1); then
    echo "  skip  Csound hidden: no private mount namespace with an overlay here:" \
        "${namespace_error:-unshare or mount failed}" | tee -a "$results"
else
    can_hide_csound=yes
    echo "Rack with Csound hidden, at 44100 Hz and at 48000 Hz"
    check "Csound hidden: the control misses the system's Csound" control_sees_nothing
    check "Csound hidden: the packaged plugin.so finds its own" package_finds_everything
    hidden_run hidden44k 44100 Bundled
    check "Csound hidden, 44.1 kHz: Rack quit cleanly" rack_quit_cleanly hidden44k
    check "Csound hidden, 44.1 kHz: our plug-ins loaded" plugins_loaded hidden44k Demo Recorder Bundled
    check "Csound hidden, 44.1 kHz: the Demo sounds at the pitch its V/OCT asks" \
        python3 "$measure" pitch "$evidence/hidden44k/recording-44100.wav" 0 44100 "$c5"
    check "Csound hidden: opcodes of a bundled opcode library compile and run" bundled_ran hidden44k
    hidden_run hidden48k 48000
    check "Csound hidden, 48 kHz: Rack quit cleanly" rack_quit_cleanly hidden48k
    check "Csound hidden, 48 kHz: our plug-ins loaded" plugins_loaded hidden48k Demo Recorder
    check "Csound hidden, 48 kHz: Csound runs at Rack's rate" \
        python3 "$measure" rate "$evidence/hidden48k/recorder.log" 48000
    check "Csound hidden, 48 kHz: the Demo sounds at the pitch its V/OCT asks" python3 "$measure" \
        pitch "$evidence/hidden48k/recording-$(rack_rate hidden48k).wav" 0 48000 "$c5"
fi

# two_csounds_mapped: Rack's memory map holds Debian's Csound and our copy, each with opcode
# libraries from its own folder.
two_csounds_mapped() {
    local maps="$evidence/isolation/maps.txt" system ours
    [[ -s $maps ]] || { echo "no isolation/maps.txt"; return 1; }
    system=$(awk '$6 ~ /\/libcsound64\.so\.6\.0$/ { print $6; exit }' "$maps")
    ours=$(awk -v name="/Demo/lib/$bundled_soname" 'index($6, name) { print $6; exit }' "$maps")
    echo "mapped: ${system:-no system Csound} and ${ours:-no bundled Csound};" \
        "$(awk '$6 ~ /\/csound\/plugins64-6\.0\// { print $6 }' "$maps" | sort -u | wc -l) system and" \
        "$(awk '$6 ~ /\/Demo\/lib\/csound-plugins\// { print $6 }' "$maps" | sort -u | wc -l) bundled opcode libraries"
    [[ -n $system && -n $ours ]] &&
        grep -q '/csound/plugins64-6\.0/' "$maps" && grep -q '/Demo/lib/csound-plugins/' "$maps"
}

echo "Rack with a second plug-in linked to the system's Csound"
install_plugins isolation
cp -r "$system_linked/AnotherCsound" "$evidence/isolation/user/plugins-v1/"
write_settings isolation 44100
write_patch isolation "$(module 1 AnotherCsound 0),$(module 2 Demo 7 0 "$demo_voice_params")" \
    "$(cable 1 1 0 2 0),$(cable 2 2 0 1 0)"
write_actions isolation 2 "$evidence/isolation/recorder.log"
echo 'cp "/proc/$pid/maps" "$out/maps.txt"' >>"$evidence/isolation/actions.sh"
run_rack isolation "$evidence/isolation/actions.sh"
check "two Csounds: Rack quit cleanly" rack_quit_cleanly isolation
check "two Csounds: both plug-ins loaded" plugins_loaded isolation AnotherCsound Demo
check "two Csounds: the Demo sounds at the pitch that the other plug-in's Csound sends" \
    python3 "$measure" pitch "$evidence/isolation/recording-44100.wav" 0 44100 "$c5"
check "two Csounds: Rack maps both copies of Csound" two_csounds_mapped
