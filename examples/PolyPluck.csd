; Poly Pluck: a plucked string for each channel of a polyphonic cable, up to 16 at once.
; V/OCT and GATE are polyphonic: each channel's rising gate (above 1 V) plucks a string of its
; own at that channel's pitch (0 V is C4), and OUT carries one channel per string (±5 V).
; DAMP shortens the ring, BRIGHT the pick's attack, and BODY mixes in a low resonance.
; Try: --input 0=dc:0,dc:0.333,dc:0.583 --input 1=sine:1.5:5,sine:1.5:5,sine:1.5:5
form size(120, 380), colour(36, 41, 48, 255), voice("Pluck")
screw bounds(0, 0, 15, 15)
screw bounds(105, 0, 15, 15)
screw bounds(0, 365, 15, 15)
screw bounds(105, 365, 15, 15)
label bounds(6, 18, 108, 16), text("POLY PLUCK"), fontcolour(255, 255, 255, 255)
label bounds(6, 34, 108, 14), text("16 STRINGS"), fontcolour(150, 160, 172, 255)
rslider bounds(12, 56, 46, 66), channel("damp"), range(0, 1, 0.3, 1, 0.001), value(0.3), text("DAMP"), colour(200, 204, 210, 255), outlinecolour(20, 22, 26, 255), trackercolour(255, 140, 26, 255), textcolour(230, 232, 235, 255)
rslider bounds(62, 56, 46, 66), channel("bright"), range(0, 1, 0.7, 1, 0.001), value(0.7), text("BRIGHT"), colour(200, 204, 210, 255), outlinecolour(20, 22, 26, 255), trackercolour(255, 140, 26, 255), textcolour(230, 232, 235, 255)
rslider bounds(12, 136, 46, 66), channel("body"), range(0, 1, 0.2, 1, 0.001), value(0.2), text("BODY"), colour(200, 204, 210, 255), outlinecolour(20, 22, 26, 255), trackercolour(255, 140, 26, 255), textcolour(230, 232, 235, 255)
rslider bounds(62, 136, 46, 66), channel("level"), range(0, 1, 0.8, 1, 0.001), value(0.8), text("LEVEL"), colour(200, 204, 210, 255), outlinecolour(20, 22, 26, 255), trackercolour(255, 140, 26, 255), textcolour(230, 232, 235, 255)
label bounds(6, 262, 50, 14), text("V/OCT"), fontcolour(230, 232, 235, 255)
label bounds(64, 262, 50, 14), text("GATE"), fontcolour(230, 232, 235, 255)
cvinput bounds(18, 278, 25, 25), channel("pitch"), poly(16)
cvinput bounds(77, 278, 25, 25), channel("gate"), poly(16)
label bounds(35, 316, 50, 14), text("OUT"), fontcolour(255, 170, 70, 255)
cvoutput bounds(47, 332, 25, 25), channel("out"), poly(16)
<CsoundSynthesizer>
<CsOptions>
</CsOptions>
<CsInstruments>
sr = 48000
ksmps = 16
nchnls = 1
0dbfs = 1

giC4 = 261.6256

; One instance per channel of the cables; p4 is the channel's number.
instr Pluck
    iVoice = p4
    SPitch sprintf "pitch%d", iVoice
    SGate sprintf "gate%d", iVoice
    SOut sprintf "out%d", iVoice
    aPitch chnget SPitch
    aGate chnget SGate
    kDamp chnget "damp"
    kBright chnget "bright"
    kBody chnget "body"
    kLevel portk chnget:k("level"), 0.02

    kFreq limit giC4 * 2 ^ k(aPitch), 20, sr * 0.25
    ; Each rising gate restarts the string: a short burst of noise, filtered by BRIGHT, excites a
    ; delay line tuned to the pitch whose feedback DAMP lowers.
    kPluck trigger k(aGate), 1, 0
    aBurst noise 1, 0
    kBurstEnv init 0
    if kPluck == 1 then
        kBurstEnv = 1
    endif
    kBurstEnv *= exp(-1 / (0.004 * kr))
    aExcite tone aBurst * a(kBurstEnv), 200 + kBright * 8000
    aString wguide1 aExcite, kFreq, 2000 + (1 - kDamp) * 10000, 0.999 - kDamp * 0.02
    aBody reson aString, 180, 120, 1
    aOut = aString * (1 - kBody) + aBody * kBody
    chnset tanh(aOut * 3) * kLevel * 5, SOut
endin
</CsInstruments>
<CsScore>
</CsScore>
</CsoundSynthesizer>
