# The player's checks in Rack 2 for Windows, sourced by scripts/real-rack2-windows.sh: its package
# from make player-dist with MinGW-w64, a patch whose player names its file by a Windows path
# (Z:\...) in a folder whose name lies outside the ANSI code page plays it, and a rewrite of the
# file while Rack runs reloads it, its cable loop in place.

make -C "$repo" -j 4 RACK_DIR="$sdk" "${mingw[@]}" player-dist >>"$log" 2>&1
player="$repo/build-player-rack2-win"
check "make player-dist with MinGW-w64 makes VelloraPlayer-2.0.0-win-x64.vcvplugin, holding plugin.dll" \
    sh -c 'tar --zstd -tf "$1" | grep -qx VelloraPlayer/plugin.dll' - \
    "$player/dist/VelloraPlayer-2.0.0-win-x64.vcvplugin"
check "the package holds the trial program, vellora-trial.exe" \
    sh -c 'tar --zstd -tf "$1" | grep -qx VelloraPlayer/vellora-trial.exe' - \
    "$player/dist/VelloraPlayer-2.0.0-win-x64.vcvplugin"
check "vellora-trial.exe imports only Windows' own DLLs" \
    only_imports "$player/vellora-trial.exe" "$windows_dlls"
check "the player's plugin.dll imports only libRack.dll and Windows' own DLLs" \
    only_imports "$player/plugin.dll" "libRack|$windows_dlls"
cp "$player/dist/VelloraPlayer-2.0.0-win-x64.vcvplugin" "$work/plugins/"

# voice VERSION: the player's instrument at one version, saved by a rename as editors do; it logs
# into the evidence folder.
voice() {
    sed -e "s|@EVIDENCE@|$win_evidence|g" -e "s|@VERSION@|$1|g" -e "s|@WIDTH@|90|g" \
        "$repo/tests/real-rack/player/Voice.csd" >"$voices/Voice.csd.saving"
    mv "$voices/Voice.csd.saving" "$voices/Voice.csd"
}
voices="$work/Stimmen-äé"
mkdir -p "$voices"
voice 1
voice_path="$("$wine" winepath -w "$voices/Voice.csd" 2>/dev/null | tr -d '\r')"
# Rewritten a second after the first version plays.
(
    for _ in $(seq 1 600); do [ -s "$evidence/voice-1.log" ] && break; sleep 0.1; done
    sleep 1
    voice 2
) &
rewriter=$!
jq -n --arg path "$voice_path" '{"version": "2.4.1", "modules": [{"id": 1,
  "plugin": "VelloraPlayer", "model": "Player", "version": "2.0.0", "pos": [0, 0],
  "data": {"path": $path}}], "cables": [{"id": 1, "outputModuleId": 1, "outputId": 0,
  "inputModuleId": 1, "inputId": 0}]}' >"$work/player.vcv"
# The file as the user chose it from the player's menu: a patch's "path" runs at once only then.
RACK_CHOSEN="$voice_path" RACK_UNTIL="$evidence/voice-2.log" run player 60 \
    "$("$wine" winepath -w "$work/player.vcv" 2>/dev/null)"
wait "$rewriter"
check "the player plug-in loads" has "$work/player/log.txt" 'Loaded VelloraPlayer 2\.0\.0$'
check "the player plays the file at the patch's path, $voice_path" test -s "$evidence/voice-1.log"
check "a rewrite of the file reloads it, its cable loop in place" \
    test "$(tail -1 "$evidence/voice-2.log" 2>/dev/null | tr -d '\r' | cut -d' ' -f3)" = 2.000
check "and Rack quits cleanly" clean player
