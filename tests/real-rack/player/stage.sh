# The player's checks in the real Rack v1, sourced by scripts/real-rack.sh after its own: the
# player's package made with the Makefile, carrying Csound and playing with Csound hidden, a patch whose player names its file by "path", a
# rewrite of that file while Rack runs, a save that does not compile, a wider form that pushes
# the neighbour, a patch that carries its instrument as text only, and a manual example of
# Csound's played as it is, at its level.

player_templates="$repo/tests/real-rack/player"

# voice RUN VERSION WIDTH [FILE]: the stage's instrument at one version, written to FILE (default
# the run's Voice.csd) by a rename, as editors save.
voice() {
    local file="${4:-$evidence/$1/Voice.csd}"
    sed -e "s|@EVIDENCE@|$evidence/$1|g" -e "s|@VERSION@|$2|g" -e "s|@WIDTH@|$3|g" \
        "$player_templates/Voice.csd" >"$file.saving"
    mv "$file.saving" "$file"
}

# install_player RUN: the Demo (which finds the rack's corner) and the player's package, unpacked.
install_player() {
    install_plugins "$1"
    cp -r "$player_package" "$evidence/$1/user/plugins-v1/"
}

# choose_file NAME FILE: FILE as the user chose it from the player's menu, which the player keeps
# in its settings under the run's user folder: a patch's "path" runs at once only then.
choose_file() {
    printf '{"chosenFiles": ["%s"]}\n' "$(realpath -m "$2")" >"$evidence/$1/user/VelloraPlayer.json"
}

# player_module ID HP DATA: the player with its patch data.
player_module() {
    printf '{"id":%d,"plugin":"VelloraPlayer","version":"1.0.0","model":"Player","pos":[%d,0],"data":%s}' \
        "$1" "$2" "$3"
}

# voice_log_says RUN VERSION BACK: the version logged, the last period with BACK volts coming
# back on its cable.
voice_log_says() {
    local log="$evidence/$1/voice-$2.log"
    [[ -s $log ]] || { echo "voice $2 logged nothing ($1/voice-$2.log)"; return 1; }
    echo "voice $2 logged $(wc -l <"$log") periods, the last: $(tail -1 "$log")"
    awk -v back="$3" '{ v = $3 } END { exit !(v == back) }' "$log"
}

# voice_heard RUN VERSION BACK: periods in which the version heard BACK volts on its cable. (Its
# last periods, during the crossfade, hear the mix of the old and the new.)
voice_heard() {
    local log="$evidence/$1/voice-$2.log" periods
    periods=$(awk -v back="$3" '$3 == back' "$log" 2>/dev/null | wc -l)
    echo "voice $2 heard $3 V come back in $periods of $(wc -l <"$log" 2>/dev/null || echo 0) periods"
    ((periods > 100))
}

# colour_shown PNG COLOUR WHAT: more than 200 pixels of a colour on a screenshot.
colour_shown() {
    local count
    count=$(convert "$1" -fuzz 6% -fill black +opaque "$2" -fill white -opaque "$2" \
        -format "%[fx:round(mean*w*h)]" info: 2>&1) || { echo "$count"; return 1; }
    echo "$count pixels of $3 on $(basename "$(dirname "$1")")/$(basename "$1")"
    ((count > 200))
}

# neighbour_pushed RUN: in Rack's saved patch, the module after the player starts where the
# player's new width (10 hp) ends, or further right.
neighbour_pushed() {
    python3 - "$evidence/$1/user/autosave-v1.vcv" <<'PY'
import json, sys
modules = {m["id"]: m for m in json.load(open(sys.argv[1]))["modules"]}
player, neighbour = modules[2]["pos"][0], modules[3]["pos"][0]
print(f"the player at {player} hp, 10 hp wide; the neighbour at {neighbour} hp")
sys.exit(0 if neighbour >= player + 10 else 1)
PY
}

reload_in_time() {
    local seconds
    seconds=$(cat "$evidence/player/reload-seconds.txt" 2>/dev/null) || { echo "no rewrite made"; return 1; }
    echo "the rewritten file played $seconds s after its save"
    awk -v s="$seconds" 'BEGIN { exit !(s <= 2) }'
}

old_kept_playing() {
    local before after
    before=$(cat "$evidence/player/periods-at-break.txt" 2>/dev/null || echo 0)
    after=$(wc -l <"$evidence/player/voice-2.log")
    echo "voice 2 had logged $before periods at the broken save, $after at the end"
    ((after > before)) && grep -q "Csound could not compile" "$evidence/player/rack-stdout.txt"
}

silent_until_consent() {
    if [[ -e $evidence/trust/ran-before-consent.txt ]]; then
        echo "the carried instrument ran before the click"
        return 1
    fi
    echo "nothing ran before the click (trust/waiting.png)"
}

echo "The player plug-in"
make -C "$source_copy" RACK_DIR="$sdk" -j "$jobs" player-dist >>"$evidence/make.txt" 2>&1 ||
    give_up "make player-dist did not build against $sdk: $(grep -m1 -i error "$evidence/make.txt")"
player_package="$source_copy/build-player/dist/VelloraPlayer"
player_zip="$source_copy/build-player/dist/VelloraPlayer-1.0.0-lin.zip"
echo "The player's package: $player_zip, $(($(stat -c %s "$player_zip") / 1024)) KiB" | tee -a "$results"
check "player: make player-dist carries Csound inside plugin.so, with its licence" \
    package_carries_csound "$player_zip" "$player_package"
check "player: plugin.so keeps the glibc floor" "$repo/scripts/glibc-floor.sh" \
    "$player_package/plugin.so"
# carries_examples FOLDER: every example of the repository, as a file (the Demo's links copied).
carries_examples() {
    local example missing=0
    for example in "$repo"/examples/*.csd; do
        [[ -f $1/examples/$(basename "$example") && ! -L $1/examples/$(basename "$example") ]] ||
            missing=$((missing + 1))
    done
    echo "$(ls "$1"/examples/*.csd 2>/dev/null | wc -l) examples in the package, $missing missing"
    [[ $missing -eq 0 ]]
}
check "player: make player-dist carries the examples of its menu" carries_examples \
    "$player_package"

if [ -n "$can_hide_csound" ]; then
    echo "Rack with Csound hidden: the player on a file by path"
    install_player hidden-player
    write_settings hidden-player 44100
    voice hidden-player 4 90
    choose_file hidden-player "$evidence/hidden-player/Voice.csd"
    write_patch hidden-player "$(module 1 Demo 0),$(player_module 2 13 \
        "{\"path\":\"$evidence/hidden-player/Voice.csd\"}")" "$(cable 1 2 0 2 0)"
    write_actions hidden-player 2 "$evidence/hidden-player/voice-4.log"
    run_rack_without_csound hidden-player
    check "Csound hidden, player: Rack quit cleanly" rack_quit_cleanly hidden-player
    check "Csound hidden, player: the plug-in loaded" plugins_loaded hidden-player Demo VelloraPlayer
    check "Csound hidden, player: the file at the patch's path ran, its cable loop in place" \
        voice_heard hidden-player 4 4.000
fi

echo "Rack with the player: a file by path, rewritten, broken, and wider"
install_player player
write_settings player 44100
voice player 1 90
choose_file player "$evidence/player/Voice.csd"
write_patch player "$(module 1 Demo 0),$(player_module 2 13 \
    "{\"path\":\"$evidence/player/Voice.csd\"}"),$(module 3 Demo 19)" "$(cable 1 2 0 2 0)"
write_actions player 2 "$evidence/player/voice-1.log"
{
    echo 'import -window root "$out/version-1.png"'
    declare -f voice
    echo "evidence='$evidence'; player_templates='$player_templates'"
    cat <<'ACTIONS'
start=$(date +%s.%N)
voice player 2 150
for i in $(seq 1 100); do
    [[ $(tail -1 "$out/voice-2.log" 2>/dev/null | cut -d' ' -f3) == 2.000 ]] && break
    sleep 0.05
done
echo "$(date +%s.%N) - $start" | bc >"$out/reload-seconds.txt"
sleep 1.5
import -window root "$out/version-2.png"
sed 's/aOut init/aOut nosuchopcode/' "$out/Voice.csd" >"$out/Voice.csd.saving"
mv "$out/Voice.csd.saving" "$out/Voice.csd"
sleep 1.5
wc -l <"$out/voice-2.log" >"$out/periods-at-break.txt"
sleep 1.5
import -window root "$out/broken.png"
ACTIONS
} >>"$evidence/player/actions.sh"
run_rack player "$evidence/player/actions.sh"

check "player: Rack quit cleanly" rack_quit_cleanly player
check "player: the plug-in loaded" plugins_loaded player Demo VelloraPlayer
check "player: the file at the patch's path ran, its cable loop in place" voice_heard player 1 1.000
check "player: a rewrite played within 2 s" reload_in_time
check "player: the new instrument hears its own cable" voice_log_says player 2 2.000
check "player: a broken save keeps the old one playing" old_kept_playing
check "player: the screenshot shows the error" colour_shown "$evidence/player/broken.png" \
    "rgb(110,14,14)" "the notice"
check "player: the wider panel pushed its neighbour" neighbour_pushed player

echo "Rack with the player: a patch that carries its instrument as text only"
install_player trust
write_settings trust 44100
voice trust 3 90 "$evidence/trust/Carried.csd"
carried=$(python3 -c 'import json, sys; print(json.dumps(open(sys.argv[1]).read()))' \
    "$evidence/trust/Carried.csd")
rm -f "$evidence/trust/Carried.csd"
write_patch trust "$(module 1 Demo 0),$(player_module 2 13 \
    "{\"path\":\"$evidence/trust/Carried.csd\",\"text\":$carried}")" ""
write_actions trust 3
{
    echo "panel_tool='$panel_tool'; standin_demo='$evidence/standin-Demo.png'"
    echo "origin_search_box='$origin_search_box'"
    cat <<'ACTIONS'
import -window root "$out/waiting.png"
[[ -e "$out/voice-3.log" ]] && echo ran >"$out/ran-before-consent.txt"
"$panel_tool" compare "$out/waiting.png" "$standin_demo" $origin_search_box \
    "$out/demo-waiting.png" >"$out/origin-waiting.txt"
read -r x y _ <"$out/origin-waiting.txt"
xdotool mousemove $((x + 13 * 15 + 45)) $((y + 48))
sleep 0.3
xdotool click 1
for i in $(seq 1 50); do [[ -s "$out/voice-3.log" ]] && break; sleep 0.1; done
sleep 1
ACTIONS
} >>"$evidence/trust/actions.sh"
run_rack trust "$evidence/trust/actions.sh"

check "text only: Rack quit cleanly" rack_quit_cleanly trust
check "text only: silent until the user agrees" silent_until_consent
check "text only: the panel offers the consent" colour_shown "$evidence/trust/waiting.png" \
    "rgb(230,200,60)" "the consent button"
check "text only: it runs after a click on the notice" voice_log_says trust 3 0.000

# A manual example as Debian ships it, with its -odac and its score: a steady FM tone for its
# first 9 s, recorded inside Rack from the player's L and R, against bare Csound's render.
manual_example=/usr/share/doc/csound-doc/html/examples/foscil.csd
echo "Rack with the player: $(basename "$manual_example") from Csound's manual, as it is"
if [[ -f $manual_example ]]; then
    install_plugins manual Recorder
    cp -r "$player_package" "$evidence/manual/user/plugins-v1/"
    write_settings manual 44100
    choose_file manual "$manual_example"
    write_patch manual "$(player_module 1 0 "{\"path\":\"$manual_example\"}"),$(module 2 Recorder 10)" \
        "$(cable 1 1 0 2 0),$(cable 2 1 1 2 1)"
    write_actions manual 5 "$evidence/manual/recorder.log"
    run_rack manual "$evidence/manual/actions.sh"
    (cd "$(dirname "$manual_example")" && csound -o "$evidence/manual/bare.wav" -W -f --nodisplays \
        -+rtaudio=null -+rtmidi=null --sample-rate=44100 "$manual_example") \
        >"$evidence/manual/bare.txt" 2>&1
    check "manual example: Rack quit cleanly" rack_quit_cleanly manual
    for channel in 0 1; do
        check "manual example: channel $((channel + 1)) plays at 5 V x bare Csound's level" \
            python3 "$measure" level "$evidence/manual/recording-44100.wav" "$channel" \
            "$evidence/manual/bare.wav" 1.5 4
    done
else
    check "manual example: $manual_example is there (scripts/setup.sh installs csound-doc)" false
fi
