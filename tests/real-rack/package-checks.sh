# The package's checks in Rack v1: Csound travels inside plugin.so, the plug-in plays where the
# system has no Csound, opens no opcode library of the system's, and plays beside a plug-in linked
# to the system's Csound.
# Sourced by scripts/real-rack.sh after its other runs; uses its helpers and variables.

without_csound="$repo/tests/real-rack/without-csound.sh"
package_zip="$source_copy/dist/Demo-1.0.0-lin.zip"
system_opcodes=/usr/lib/x86_64-linux-gnu/csound/plugins64-6.0

echo "The package: $package_zip, $(($(stat -c %s "$package_zip") / 1024)) KiB; unpacked" \
    "$(du -sk "$source_copy/dist/Demo" | cut -f1) KiB, of which plugin.so (stripped)" \
    "$(($(stat -c %s "$source_copy/dist/Demo/plugin.so") / 1024)) KiB" | tee -a "$results"

# package_carries_csound ZIP FOLDER: the zip holds no lib/ but Csound's licence, and the plugin.so
# of its unpacked FOLDER links no shared Csound and shows none of Csound's symbols.
package_carries_csound() {
    local zip=$1 folder=$2 slug listing needed exported
    slug=$(basename "$folder")
    listing=$(unzip -Z1 "$zip")
    needed=$(objdump -p "$folder/plugin.so" | awk '$1 == "NEEDED" { printf "%s ", $2 }')
    exported=$(nm -D --defined-only "$folder/plugin.so" | grep -Ec ' (csound|sf_|_ZN4csnd)' || true)
    echo "plugin.so needs ${needed% }; exports $exported Csound or libsndfile symbols;" \
        "$(grep -c "^$slug/lib/" <<<"$listing") files in lib/"
    grep -qx "$slug/res/LICENSE-Csound.txt" <<<"$listing" && ! grep -q "^$slug/lib/" <<<"$listing" &&
        ! grep -q csound <<<"$needed" && ((exported == 0))
}
check "make dist carries Csound inside plugin.so, with its licence" package_carries_csound \
    "$package_zip" "$source_copy/dist/Demo"
check "plugin.so keeps the glibc floor" "$repo/scripts/glibc-floor.sh" "$source_copy/dist/Demo/plugin.so"

# The Recorder as a plug-in of its own, AnotherCsound (sorting before Demo), built by the Makefile
# against the system's Csound, as a plug-in built against Debian's Csound would be.
system_linked="$evidence/system-linked"
mkdir -p "$system_linked/instrument"
rm -rf "$evidence/system-source"
cp -r "$source_copy" "$evidence/system-source"
make -C "$evidence/system-source" RACK_DIR="$sdk" CSOUND_LINK=system clean >/dev/null 2>&1
make -C "$evidence/system-source" RACK_DIR="$sdk" CSOUND_LINK=system -j "$jobs" \
    >"$evidence/system-make.txt" 2>&1 || give_up "the Makefile could not link the system's Csound"
sed "s|@EVIDENCE@|$evidence/isolation|g" "$instruments/Recorder.csd" \
    >"$system_linked/instrument/AnotherCsound.csd"
BUILD_DIR="$evidence/system-source" "$repo/scripts/package.sh" \
    "$system_linked/instrument/AnotherCsound.csd" "$system_linked" >/dev/null ||
    give_up "scripts/package.sh could not package AnotherCsound"

# bundled_ran RUN: the instrument with opcodes of former opcode libraries ran and logged them.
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
    found=$("$without_csound" "$evidence/no-csound" ldd "$source_copy/dist/Demo/plugin.so" 2>&1)
    echo "ldd of the packaged plugin.so: $(grep -c "=>" <<<"$found") libraries," \
        "$(grep -c "not found" <<<"$found") not found, $(grep -c csound <<<"$found") about Csound"
    ! grep -q "not found" <<<"$found" && ! grep -q csound <<<"$found"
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
    check "Csound hidden: opcodes of former opcode libraries compile and run" bundled_ran hidden44k
    hidden_run hidden48k 48000
    check "Csound hidden, 48 kHz: Rack quit cleanly" rack_quit_cleanly hidden48k
    check "Csound hidden, 48 kHz: our plug-ins loaded" plugins_loaded hidden48k Demo Recorder
    check "Csound hidden, 48 kHz: Csound runs at Rack's rate" \
        python3 "$measure" rate "$evidence/hidden48k/recorder.log" 48000
    check "Csound hidden, 48 kHz: the Demo sounds at the pitch its V/OCT asks" python3 "$measure" \
        pitch "$evidence/hidden48k/recording-$(rack_rate hidden48k).wav" 0 48000 "$c5"
fi

# csound_mapped RUN [OTHER]: Rack's memory map in the run holds no library of the system's opcode
# folder, and libcsound64 only with OTHER: the system's, for the other plug-in.
csound_mapped() {
    local maps="$evidence/$1/maps.txt" system opcodes
    [[ -s $maps ]] || { echo "no $1/maps.txt"; return 1; }
    system=$(awk '$6 ~ /\/libcsound64\.so/ { print $6 }' "$maps" | sort -u | tr '\n' ' ')
    opcodes=$(awk -v dir="$system_opcodes/" 'index($6, dir) == 1 { print $6 }' "$maps" | sort -u | wc -l)
    echo "mapped: ${system:-no libcsound64}; $opcodes libraries of $system_opcodes"
    if [[ -n ${2:-} ]]; then
        [[ $system == "$(realpath "$(g++ -print-file-name=libcsound64.so)") " ]]
    else
        [[ -z $system ]] && ((opcodes == 0))
    fi
}

# The system's opcode folder, named both ways that a Csound looks for more folders: ours opens
# none of its libraries.
echo "Rack with the system's opcode folder named in OPCODE6DIR64 and CS_USER_PLUGINDIR"
install_plugins foreign Recorder Bundled Parity
write_settings foreign 44100
write_patch foreign "$(module 1 Recorder 0),$(module 2 Demo 7 0 "$demo_voice_params"),$(module 3 \
    Bundled 20),$(module 4 Parity 27)" "$(cable 1 1 0 2 0),$(cable 2 2 0 1 0)"
write_actions foreign 2 "$evidence/foreign/recorder.log"
echo 'cp "/proc/$pid/maps" "$out/maps.txt"' >>"$evidence/foreign/actions.sh"
OPCODE6DIR64=$system_opcodes CS_USER_PLUGINDIR=$system_opcodes run_rack foreign \
    "$evidence/foreign/actions.sh"
check "foreign opcodes: Rack quit cleanly" rack_quit_cleanly foreign
check "foreign opcodes: the Demo sounds at the pitch its V/OCT asks" \
    python3 "$measure" pitch "$evidence/foreign/recording-44100.wav" 0 44100 "$c5"
check "foreign opcodes: the former opcode libraries' opcodes run" bundled_ran foreign
check "foreign opcodes: none of the system's opcode libraries is mapped" csound_mapped foreign

# parity_with_csound: the Parity module's second of sound, written inside Rack, against what the
# csound program built from the same source (and flags) writes for the same file.
parity_with_csound() {
    local prefix out="$evidence/csound-program"
    prefix=$(make -s --no-print-directory -C "$source_copy/dep" RACK_DIR="$sdk" prefix |
        sed -n 's/^prefix=//p')
    [[ -x $prefix/bin/csound ]] || { echo "no csound program in ${prefix:-the dep folder}"; return 1; }
    rm -rf "$out"
    mkdir -p "$out"
    sed "s|@EVIDENCE@|$out|g" "$instruments/Parity.csd" >"$out/Parity.csd"
    (cd "$out" && "$prefix/bin/csound" -n "$out/Parity.csd" >"$out/csound.txt" 2>&1) ||
        { echo "$prefix/bin/csound failed: $(tail -1 "$out/csound.txt")"; return 1; }
    python3 "$measure" same "$evidence/foreign/parity.raw" "$out/parity.raw"
}
check "the module's Csound sounds as the csound program built from the same source" \
    parity_with_csound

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
check "two Csounds: Rack maps the system's Csound for the other plug-in, and no file of ours" \
    csound_mapped isolation other
