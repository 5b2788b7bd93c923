# The player's MIDI in the real Rack 2, headless, sourced by scripts/real-rack2.sh after the
# player's checks: Rack's own CV-MIDI module turns a pitch and a gate into notes and sends them
# through Rack's Loopback MIDI driver to the player, whose plain Csound file plays them; a recorder
# cabled to the player's output keeps what it played. The patch keeps the player's MIDI choice.

mkdir -p "$work/midi"
for csd in NoteSource Recorder; do
    sed "s#@EVIDENCE@#$work/midi#g" "$repo/tests/real-rack2/midi/$csd.csd" \
        >"$work/instruments/$csd.csd"
    RACK_DIR="$sdk" "$repo/scripts/package.sh" --rack 2 "$work/instruments/$csd.csd" "$plugins" \
        >>"$log" 2>&1
done
cp "$repo/tests/real-rack2/midi/Keys.csd" "$work/midi/Keys.csd"
choose2 "$user" "$work/midi/Keys.csd"
loopback='{"driver": -12, "deviceName": "Loopback 1", "channel": %d}'
RACK_SAMPLE_RATE=44100 run midi "{\"version\": \"2.4.1\", \"modules\": [
  {\"id\": 1, \"plugin\": \"NoteSource\", \"model\": \"NoteSource\", \"version\": \"2.0.0\",
   \"pos\": [0, 0]},
  {\"id\": 2, \"plugin\": \"Core\", \"model\": \"CV-MIDI\", \"version\": \"2.4.1\", \"pos\": [4, 0],
   \"data\": {\"midi\": $(printf "$loopback" 0)}},
  {\"id\": 3, \"plugin\": \"VelloraPlayer\", \"model\": \"Player\", \"version\": \"2.0.0\",
   \"pos\": [12, 0], \"data\": {\"path\": \"$work/midi/Keys.csd\", \"midi\": $(printf "$loopback" -1)}},
  {\"id\": 4, \"plugin\": \"Recorder\", \"model\": \"Recorder\", \"version\": \"2.0.0\",
   \"pos\": [24, 0]}],
 \"cables\": [
  {\"id\": 1, \"outputModuleId\": 1, \"outputId\": 0, \"inputModuleId\": 2, \"inputId\": 0},
  {\"id\": 2, \"outputModuleId\": 1, \"outputId\": 1, \"inputModuleId\": 2, \"inputId\": 1},
  {\"id\": 3, \"outputModuleId\": 3, \"outputId\": 0, \"inputModuleId\": 4, \"inputId\": 0}]}" 4
check "midi: Rack runs CV-MIDI into the player through Loopback, and stops cleanly" test "$?" = 0
check "midi: the player plays CV-MIDI's A4 at its pitch" python3 \
    "$repo/tests/real-rack/measure.py" pitch "$work/midi/midi-44100.wav" 0 44100 440
check "midi: the patch Rack saved keeps the player's MIDI driver, device and channel" \
    jq -e '[.modules[] | select(.model == "Player") | .data.midi |
            .driver == -12 and .deviceName == "Loopback 1" and .channel == -1] == [true]' \
    "$user/autosave/patch.json"
