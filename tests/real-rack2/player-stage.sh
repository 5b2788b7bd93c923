# The player's checks in the real Rack 2, headless, sourced by scripts/real-rack2.sh: a patch
# whose player names its file by "path" runs it, a rewrite of the file while Rack runs reloads
# it with the cable loop still in place, and a patch that carries its instrument as text only
# stays silent (it waits for a click that headless Rack cannot give), and a file that crashes
# Csound leaves Rack running. The player's folder carries Csound, and plays with Csound hidden.

# voice2 VERSION FILE: the stage's instrument at one version, saved by a rename as editors do; it
# logs into FILE's folder.
voice2() {
    sed -e "s|@EVIDENCE@|$(dirname "$2")|g" -e "s|@VERSION@|$1|g" -e "s|@WIDTH@|90|g" \
        "$repo/tests/real-rack/player/Voice.csd" >"$2.saving"
    mv "$2.saving" "$2"
}

# choose2 USER FILE: FILE as the user chose it from the player's menu, which the player keeps in
# its settings under the user folder USER: a patch's "path" runs at once only then.
choose2() {
    printf '{"chosenFiles": ["%s"]}\n' "$(realpath -m "$2")" >"$1/VelloraPlayer.json"
}

# player2_patch DATA: the player alone, its output cabled to its input.
player2_patch() {
    printf '{"version": "2.4.1", "modules": [{"id": 1, "plugin": "VelloraPlayer", "model": "Player",
 "version": "2.0.0", "pos": [0, 0], "data": %s}], "cables": [{"id": 1, "outputModuleId": 1,
 "outputId": 0, "inputModuleId": 1, "inputId": 0, "color": "#c91847"}]}' "$1"
}

# last_back LOG: what came back on the cable in the last period logged.
last_back() { tail -1 "$1" 2>/dev/null | cut -d' ' -f3; }

RACK_DIR="$sdk" "$repo/scripts/package.sh" --player --rack 2 "$plugins" >>"$log" 2>&1
check "package.sh --player --rack 2 makes the player's folder" \
    test -f "$plugins/VelloraPlayer/plugin.so" -a \
    "$(jq -r .version "$plugins/VelloraPlayer/plugin.json" 2>/dev/null)" = 2.0.0

check "the player's folder carries Csound inside plugin.so, with its licence" \
    package_carries_csound "$plugins/VelloraPlayer"
check "the player's plugin.so keeps the glibc floor" "$repo/scripts/glibc-floor.sh" \
    "$plugins/VelloraPlayer/plugin.so"
check "the player's trial program keeps the glibc floor" "$repo/scripts/glibc-floor.sh" \
    "$plugins/VelloraPlayer/vellora-trial"

mkdir -p "$work/player"
voice2 1 "$work/player/Voice.csd"
choose2 "$user" "$work/player/Voice.csd"
(sleep 4 && voice2 2 "$work/player/Voice.csd") &
rewriter=$!
run player "$(player2_patch "{\"path\": \"$work/player/Voice.csd\"}")" 8
status=$?
wait "$rewriter"
check "the player plug-in loads" has "$work/player/log.txt" "Loaded VelloraPlayer 2\.0\.0$"
check "the player runs the file at the patch's path" test -s "$work/player/voice-1.log"
check "a rewrite of the file reloads it, its cable loop in place" \
    test "$(last_back "$work/player/voice-2.log")" = 2.000
check "and Rack stops cleanly" test "$status" = 0

carried=$(python3 -c 'import json, sys; print(json.dumps(open(sys.argv[1]).read()))' \
    "$work/player/Voice.csd")
rm -f "$work/player/voice-2.log"
run carried "$(player2_patch "{\"path\": \"$work/nowhere/Voice.csd\", \"text\": $carried}")" 4
status=$?
check "an instrument carried as text only stays silent" test ! -e "$work/player/voice-2.log"
check "and Rack stops cleanly beside it" test "$status" = 0

# A file that crashes Csound's compiler is tried in the trial program, and never reaches Rack.
cp "$repo/tests/fixtures/trial-compile-crash.csd" "$work/player/Crash.csd"
choose2 "$user" "$work/player/Crash.csd"
run crashing "$(player2_patch "{\"path\": \"$work/player/Crash.csd\"}")" 3
status=$?
check "a file that crashes Csound leaves Rack running, and it stops cleanly" test "$status" = 0
check "the player says that Csound crashed on it" \
    has "$work/crashing/rack-stdout.txt" "^Csound crashed on this file$"

if [ -n "$can_hide_csound" ]; then
    stage_user hidden-player
    cp -r "$plugins/VelloraPlayer" "$work/hidden-player/user/plugins-lin-x64/"
    voice2 4 "$work/hidden-player/Voice.csd"
    choose2 "$work/hidden-player/user" "$work/hidden-player/Voice.csd"
    rack_run hidden-player "$(player2_patch "{\"path\": \"$work/hidden-player/Voice.csd\"}")" 3 \
        "$without_csound" "$work/no-csound"
    check "Csound hidden: the player stops cleanly" test $? = 0
    check "Csound hidden: the player plays its file, its cable loop in place" \
        test "$(last_back "$work/hidden-player/voice-4.log")" = 4.000
fi
