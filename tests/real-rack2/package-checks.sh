# The package's checks in Rack 2: Csound travels inside plugin.so, the plug-in plays where the
# system has no Csound, opens no opcode library of the system's, and plays beside a plug-in linked
# to the system's Csound.
# Sourced by scripts/real-rack2.sh after its other runs; uses its check, has and variables.

without_csound="$repo/tests/real-rack/without-csound.sh"
measure="$repo/tests/real-rack/measure.py"
system_opcodes=/usr/lib/x86_64-linux-gnu/csound/plugins64-6.0
packaged="$work/package/Demo"
c5=523.2511
rm -rf "$work/package"
mkdir -p "$work/package"
tar --zstd -xf "$package" -C "$work/package"

echo "  the package: $(basename "$package"), $(($(stat -c %s "$package") / 1024)) KiB; unpacked" \
    "$(du -sk "$packaged" | cut -f1) KiB, of which plugin.so (stripped)" \
    "$(($(stat -c %s "$packaged/plugin.so") / 1024)) KiB"

# package_carries_csound FOLDER: the unpacked plug-in holds no lib/ but Csound's licence, and its
# plugin.so links no shared Csound and shows none of Csound's or libsndfile's symbols.
package_carries_csound() {
    test -f "$1/res/LICENSE-Csound.txt" -a ! -e "$1/lib" &&
        ! objdump -p "$1/plugin.so" | grep -Eq "NEEDED +libcsound" &&
        ! nm -D --defined-only "$1/plugin.so" | grep -Eq ' (csound|sf_|_ZN4csnd)'
}
check "the .vcvplugin carries Csound inside plugin.so, with its licence" package_carries_csound \
    "$packaged"
check "plugin.so keeps the glibc floor" "$repo/scripts/glibc-floor.sh" "$packaged/plugin.so"

# stage_user RUN NAME...: a user folder of its own for a run, with the .vcvplugin and the named
# instruments of tests/real-rack, which log and record into the run's folder.
stage_user() {
    local run=$1 name
    shift
    rm -rf "$work/$run"
    mkdir -p "$work/$run/user/plugins-lin-x64" "$work/$run/instruments"
    cp "$package" "$work/$run/user/plugins-lin-x64/"
    for name in "$@"; do
        sed "s|@EVIDENCE@|$work/$run|g" "$repo/tests/real-rack/$name.csd" \
            >"$work/$run/instruments/$name.csd"
        RACK_DIR="$sdk" "$repo/scripts/package.sh" --rack 2 "$work/$run/instruments/$name.csd" \
            "$work/$run/user/plugins-lin-x64" >>"$log" 2>&1
    done
}

# rack_run RUN PATCH SECONDS [WRAPPER...]: Rack 2 headless on the run's own user folder.
rack_run() {
    local run=$1 patch=$2 seconds=$3
    shift 3
    printf '%s\n' "$patch" >"$work/$run/patch.vcv"
    "$@" "$bundle/run-rack2-headless.sh" "$cache" "$work/$run/user" "$work/$run/patch.vcv" \
        "$work/$run/rack" "$seconds" >>"$log" 2>&1
}

# The Recorder sending 1 V to the Demo and recording its output.
recorder_and_demo() {
    echo '{"version": "2.4.1", "modules": [
  {"id": 1, "plugin": "'"$1"'", "model": "'"$1"'", "version": "2.0.0", "pos": [0, 0]},
  {"id": 2, "plugin": "Demo", "model": "Demo", "version": "2.0.0", "pos": [7, 0],
   "params": [{"id": 1, "value": 3}, {"id": 3, "value": 1}, {"id": 5, "value": 0}, {"id": 6, "value": 0}]}'"${2:-}"'],
 "cables": [
  {"id": 1, "outputModuleId": 1, "outputId": 0, "inputModuleId": 2, "inputId": 0, "color": "#c91847"},
  {"id": 2, "outputModuleId": 2, "outputId": 0, "inputModuleId": 1, "inputId": 0, "color": "#c91847"}]}'
}

# pitch RUN RATE: the Demo's recording in the run is C5, taken at RATE.
pitch() {
    python3 "$measure" pitch "$work/$1/recording-$2.wav" 0 "$2" "$c5" >>"$log" 2>&1
}

# no_refusal RUN SLUG...: each plug-in loaded and none was refused.
no_refusal() {
    local run=$1 slug
    shift
    for slug in "$@"; do
        has "$work/$run/rack/log.txt" "Loaded $slug 2\.0\.0$" || return 1
    done
    ! has "$work/$run/rack/log.txt" 'Could not load plugin'
}

# The Recorder as a plug-in of its own, AnotherCsound (sorting before Demo), built by the Makefile
# against the system's Csound, as a plug-in built against Debian's Csound would be.
rm -rf "$work/system-linked" "$work/system-source"
mkdir -p "$work/system-linked" "$work/system-source"
cp -r "$repo/src" "$repo/res" "$repo/dep" "$repo/Makefile" "$repo/plugin.json" "$repo/player.json" \
    "$work/system-source/"
make -C "$work/system-source" -j 4 RACK_DIR="$sdk" CSOUND_LINK=system >>"$log" 2>&1
sed "s|@EVIDENCE@|$work/isolation|g" "$repo/tests/real-rack/Recorder.csd" \
    >"$work/system-linked/AnotherCsound.csd"
BUILD_DIR="$work/system-source/build-rack2" "$repo/scripts/package.sh" \
    "$work/system-linked/AnotherCsound.csd" "$work/system-linked" >>"$log" 2>&1
jq '.version = "2.0.0"' "$work/system-linked/AnotherCsound/plugin.json" >"$work/system-linked/manifest" &&
    mv "$work/system-linked/manifest" "$work/system-linked/AnotherCsound/plugin.json"
check "the Makefile links another plug-in to the system's Csound" sh -c \
    'objdump -p "$1" | grep -Eq "NEEDED +libcsound64\.so\.6\.0"' - \
    "$work/system-linked/AnotherCsound/plugin.so"

# Whether this machine can hide Csound; the player's checks ask too.
can_hide_csound=""
if ! namespace_error=$("$without_csound" "$work/no-csound" true 2>&1); then
    echo "  skipped Csound hidden: no private mount namespace with an overlay here:" \
        "${namespace_error:-unshare or mount failed}"
else
    can_hide_csound=yes
    check "Csound hidden: the control misses the system's Csound" sh -c \
        '"$1" "$2" ldd "$3" 2>&1 | grep -q "libcsound64.so.6.0 => not found"' - \
        "$without_csound" "$work/no-csound" "$work/system-linked/AnotherCsound/plugin.so"
    # libRack.so is Rack's own, found through /tmp/Rack2 only while Rack runs.
    check "Csound hidden: the packaged plugin.so needs no Csound and finds all but Rack" sh -c \
        'found=$("$1" "$2" ldd "$3" 2>&1 | grep -v "^\s*libRack\.so => not found"); \
         ! echo "$found" | grep -Eq "not found|csound"' - \
        "$without_csound" "$work/no-csound" "$packaged/plugin.so"
    for rate in 44100 48000; do
        stage_user "hidden$rate" Recorder Bundled
        RACK_SAMPLE_RATE=$rate rack_run "hidden$rate" "$(recorder_and_demo Recorder ',
  {"id": 3, "plugin": "Bundled", "model": "Bundled", "version": "2.0.0", "pos": [20, 0]}')" 3 \
            "$without_csound" "$work/no-csound"
        check "Csound hidden, $rate Hz: Rack stops cleanly" test $? = 0
        check "Csound hidden, $rate Hz: the plug-ins load from the .vcvplugin and folders" \
            no_refusal "hidden$rate" Demo Recorder Bundled
        check "Csound hidden, $rate Hz: the Demo sounds at the pitch its V/OCT asks" pitch "hidden$rate" $rate
        check "Csound hidden, $rate Hz: opcodes of former opcode libraries compile and run" \
            sh -c 'awk -f "$1" "$2" >>"$3"' - "$repo/tests/real-rack/bundled-log.awk" \
            "$work/hidden$rate/bundled.log" "$log"
    done
fi

# copy_maps_when_running USERDIR FILE OUT: once the Rack on USERDIR has made FILE (its modules
# run), copies its memory map to OUT.
copy_maps_when_running() {
    local pid
    for _ in $(seq 1 100); do
        if [ -s "$2" ]; then
            for pid in $(pgrep -x Rack); do
                if tr '\0' '\n' <"/proc/$pid/cmdline" 2>/dev/null | grep -qxF "$1"; then
                    cp "/proc/$pid/maps" "$3"
                    return
                fi
            done
        fi
        sleep 0.1
    done
}

# csound_mapped MAPS [OTHER]: the memory map holds no library of the system's opcode folder, and
# libcsound64 only with OTHER: the system's, for the other plug-in.
csound_mapped() {
    local system
    system=$(awk '$6 ~ /\/libcsound64\.so/ { print $6 }' "$1" | sort -u)
    if [ -n "${2:-}" ]; then
        [ "$system" = "$(realpath "$(g++ -print-file-name=libcsound64.so)")" ]
    else
        [ -s "$1" ] && [ -z "$system" ] && ! grep -qF "$system_opcodes/" "$1"
    fi
}

# The system's opcode folder, named both ways that a Csound looks for more folders: ours opens
# none of its libraries.
stage_user foreign Recorder Bundled
copy_maps_when_running "$work/foreign/user" "$work/foreign/recorder.log" "$work/foreign/maps.txt" &
maps_copier=$!
OPCODE6DIR64=$system_opcodes CS_USER_PLUGINDIR=$system_opcodes rack_run foreign \
    "$(recorder_and_demo Recorder ',
  {"id": 3, "plugin": "Bundled", "model": "Bundled", "version": "2.0.0", "pos": [20, 0]}')" 3
check "foreign opcodes: Rack stops cleanly" test $? = 0
wait "$maps_copier"
check "foreign opcodes: the Demo sounds at the pitch its V/OCT asks" pitch foreign 44100
check "foreign opcodes: the former opcode libraries' opcodes run" sh -c 'awk -f "$1" "$2" >>"$3"' - \
    "$repo/tests/real-rack/bundled-log.awk" "$work/foreign/bundled.log" "$log"
check "foreign opcodes: none of the system's opcode libraries is mapped" \
    csound_mapped "$work/foreign/maps.txt"

stage_user isolation
cp -r "$work/system-linked/AnotherCsound" "$work/isolation/user/plugins-lin-x64/"
copy_maps_when_running "$work/isolation/user" "$work/isolation/recorder.log" "$work/isolation/maps.txt" &
maps_copier=$!
rack_run isolation "$(recorder_and_demo AnotherCsound)" 3
check "two Csounds: Rack stops cleanly" test $? = 0
wait "$maps_copier"
check "two Csounds: both plug-ins load" no_refusal isolation AnotherCsound Demo
check "two Csounds: the Demo sounds at the pitch that the other plug-in's Csound sends" \
    pitch isolation 44100
check "two Csounds: Rack maps the system's Csound for the other plug-in, and no file of ours" \
    csound_mapped "$work/isolation/maps.txt" other
