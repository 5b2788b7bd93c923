; Chords: turns one root pitch into a four-note chord on polyphonic cables.
; ROOT takes 1 V/oct (0 V is C4). NOTES carries the chord's four pitches, one per channel, for
; any poly oscillator; VOICES carries the chord played by four soft oscillators (±5 V in all).
; INVERT moves the lowest notes an octave up, SPREAD opens the chord across two octaves.
; Try: --input 0=sine:0.25:0.5
form size(150, 380), colour(36, 41, 48, 255)
screw bounds(0, 0, 15, 15)
screw bounds(135, 0, 15, 15)
screw bounds(0, 365, 15, 15)
screw bounds(135, 365, 15, 15)
label bounds(6, 18, 138, 16), text("CHORDS"), fontcolour(255, 255, 255, 255)
combobox bounds(14, 44, 122, 20), channel("chord"), text("MAJOR 7", "MINOR 7", "DOMINANT 7", "SUS 4", "DIMINISHED"), range(1, 5, 1, 1, 1), value(1), colour(20, 22, 26, 255), fontcolour(255, 170, 70, 255)
rslider bounds(14, 76, 46, 66), channel("invert"), range(0, 3, 0, 1, 1), value(0), text("INVERT"), colour(200, 204, 210, 255), outlinecolour(20, 22, 26, 255), trackercolour(255, 140, 26, 255), textcolour(230, 232, 235, 255)
rslider bounds(90, 76, 46, 66), channel("spread"), range(0, 1, 0, 1, 0.001), value(0), text("SPREAD"), colour(200, 204, 210, 255), outlinecolour(20, 22, 26, 255), trackercolour(255, 140, 26, 255), textcolour(230, 232, 235, 255)
rslider bounds(14, 154, 46, 66), channel("transpose"), range(-12, 12, 0, 1, 1), value(0), text("SEMI"), colour(200, 204, 210, 255), outlinecolour(20, 22, 26, 255), trackercolour(255, 140, 26, 255), textcolour(230, 232, 235, 255)
rslider bounds(90, 154, 46, 66), channel("level"), range(0, 1, 0.7, 1, 0.001), value(0.7), text("LEVEL"), colour(200, 204, 210, 255), outlinecolour(20, 22, 26, 255), trackercolour(255, 140, 26, 255), textcolour(230, 232, 235, 255)
label bounds(6, 262, 60, 14), text("ROOT"), fontcolour(230, 232, 235, 255)
cvinput bounds(23, 278, 25, 25), channel("root")
label bounds(6, 316, 60, 14), text("NOTES"), fontcolour(255, 170, 70, 255)
label bounds(84, 316, 60, 14), text("VOICES"), fontcolour(255, 170, 70, 255)
cvoutput bounds(23, 332, 25, 25), channel("notes"), poly(4)
cvoutput bounds(101, 332, 25, 25), channel("voices"), poly(4)
<CsoundSynthesizer>
<CsOptions>
</CsOptions>
<CsInstruments>
sr = 48000
ksmps = 16
nchnls = 1
0dbfs = 1

giC4 = 261.6256
; Semitones above the root, one row per chord of the menu.
giChords[][] init 5, 4
giChords fillarray 0, 4, 7, 11, \
                   0, 3, 7, 10, \
                   0, 4, 7, 10, \
                   0, 5, 7, 10, \
                   0, 3, 6, 9

; Plays note iNote of the chord: writes its pitch to notes<iNote> and its sound to voices<iNote>.
instr Note
    iNote = p4
    SNotes sprintf "notes%d", iNote
    SVoices sprintf "voices%d", iNote
    kChord chnget "chord"
    kInvert chnget "invert"
    kSpread chnget "spread"
    kTranspose chnget "transpose"
    kLevel portk chnget:k("level"), 0.02
    aRoot chnget "root"

    kRow limit round(kChord) - 1, 0, 4
    kSemitones = giChords[kRow][iNote - 1] + kTranspose
    ; Inverting lifts the lowest notes an octave; spreading lifts the second and fourth.
    kSemitones += (iNote <= kInvert ? 12 : 0)
    kSemitones += (iNote % 2 == 0 ? round(kSpread * 12) : 0)
    kVolts = k(aRoot) + kSemitones / 12
    chnset a(kVolts), SNotes

    kFreq limit giC4 * 2 ^ kVolts, 8, sr * 0.4
    aOsc vco2 1, kFreq, 12
    chnset aOsc * kLevel * 5, SVoices
endin

instr 1
    ; The four notes, each an instance of its own (fractional numbers keep them apart), held
    ; for ever.
    iNote = nstrnum("Note")
    event_i "i", iNote + 0.1, 0, -1, 1
    event_i "i", iNote + 0.2, 0, -1, 2
    event_i "i", iNote + 0.3, 0, -1, 3
    event_i "i", iNote + 0.4, 0, -1, 4
endin
</CsInstruments>
<CsScore>
i1 0 z
</CsScore>
</CsoundSynthesizer>
