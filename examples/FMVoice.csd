; FM Voice: two-operator frequency modulation, 1 V/oct, with a decaying brightness.
; V/OCT sets the pitch (0 V is C4), GATE (above 1 V) starts a note, OUT is the voice at ±5 V.
; RATIO is the modulator's frequency over the carrier's; INDEX the depth of modulation, which the
; envelope raises by ENV at the note's start.
; Try: --input 0=dc:0 --input 1=sine:2:5
form size(165, 380), colour(36, 41, 48, 255)
screw bounds(0, 0, 15, 15)
screw bounds(150, 0, 15, 15)
screw bounds(0, 365, 15, 15)
screw bounds(150, 365, 15, 15)
label bounds(6, 18, 153, 16), text("FM VOICE"), fontcolour(255, 255, 255, 255)
groupbox bounds(6, 42, 153, 86), text("OPERATORS"), colour(0, 0, 0, 46), outlinecolour(96, 106, 118, 255), fontcolour(230, 232, 235, 255)
rslider bounds(10, 62, 46, 66), channel("ratio"), range(0.5, 8, 2, 1, 0.5), value(2), text("RATIO"), colour(200, 204, 210, 255), outlinecolour(20, 22, 26, 255), trackercolour(255, 140, 26, 255), textcolour(230, 232, 235, 255)
rslider bounds(60, 62, 46, 66), channel("index"), range(0, 10, 2, 1, 0.01), value(2), text("INDEX"), colour(200, 204, 210, 255), outlinecolour(20, 22, 26, 255), trackercolour(255, 140, 26, 255), textcolour(230, 232, 235, 255)
rslider bounds(110, 62, 46, 66), channel("envindex"), range(0, 10, 4, 1, 0.01), value(4), text("ENV"), colour(200, 204, 210, 255), outlinecolour(20, 22, 26, 255), trackercolour(255, 140, 26, 255), textcolour(230, 232, 235, 255)
groupbox bounds(6, 134, 153, 86), text("ENVELOPE"), colour(0, 0, 0, 46), outlinecolour(96, 106, 118, 255), fontcolour(230, 232, 235, 255)
light bounds(141, 139, 10, 10), channel("env"), colour(255, 140, 26, 255)
rslider bounds(10, 154, 46, 66), channel("attack"), range(0.001, 1, 0.005, 1, 0.001), value(0.005), text("ATTACK"), colour(200, 204, 210, 255), outlinecolour(20, 22, 26, 255), trackercolour(255, 140, 26, 255), textcolour(230, 232, 235, 255)
rslider bounds(60, 154, 46, 66), channel("decay"), range(0.05, 4, 0.8, 1, 0.01), value(0.8), text("DECAY"), colour(200, 204, 210, 255), outlinecolour(20, 22, 26, 255), trackercolour(255, 140, 26, 255), textcolour(230, 232, 235, 255)
rslider bounds(110, 154, 46, 66), channel("level"), range(0, 1, 0.8, 1, 0.001), value(0.8), text("LEVEL"), colour(200, 204, 210, 255), outlinecolour(20, 22, 26, 255), trackercolour(255, 140, 26, 255), textcolour(230, 232, 235, 255)
checkbox bounds(10, 232, 70, 16), channel("hold"), text("SUSTAIN"), colour:0(20, 22, 26, 255), colour:1(255, 140, 26, 255), fontcolour(230, 232, 235, 255)
label bounds(6, 316, 50, 14), text("V/OCT"), fontcolour(230, 232, 235, 255)
label bounds(58, 316, 50, 14), text("GATE"), fontcolour(230, 232, 235, 255)
label bounds(110, 316, 50, 14), text("OUT"), fontcolour(255, 170, 70, 255)
cvinput bounds(18, 332, 25, 25), channel("pitch")
cvinput bounds(70, 332, 25, 25), channel("gate")
cvoutput bounds(122, 332, 25, 25), channel("out")
<CsoundSynthesizer>
<CsOptions>
</CsOptions>
<CsInstruments>
sr = 48000
ksmps = 16
nchnls = 1
0dbfs = 1

giSine ftgen 0, 0, 8192, 10, 1
giC4 = 261.6256

instr 1
    kRatio chnget "ratio"
    kIndex chnget "index"
    kEnvIndex chnget "envindex"
    kAttack chnget "attack"
    kDecay chnget "decay"
    kLevel portk chnget:k("level"), 0.02
    kHold chnget "hold"
    aPitch chnget "pitch"
    aGate chnget "gate"

    kFreq limit giC4 * 2 ^ k(aPitch), 8, sr * 0.4

    ; Attack to 1 while the gate rises, then decay towards the sustain (0 or 0.6) while it is
    ; held, and towards 0 once it falls.
    kGate = k(aGate) > 1 ? 1 : 0
    kPrevious init 0
    kStage init 0
    kEnv init 0
    if kGate == 1 && kPrevious == 0 then
        kStage = 1
    endif
    kPrevious = kGate
    if kStage == 1 then
        kEnv += (1.01 - kEnv) * (1 - exp(-4.6 / (kAttack * kr)))
        if kEnv >= 1 then
            kEnv = 1
            kStage = 2
        endif
    else
        kTarget = kGate == 1 && kHold > 0.5 ? 0.6 : 0
        kEnv = kTarget + (kEnv - kTarget) * exp(-4.6 / (kDecay * kr))
    endif
    chnset kEnv, "env"

    aEnv = a(kEnv)
    aModulator oscili (kIndex + kEnvIndex * kEnv) * kFreq * kRatio, kFreq * kRatio, giSine
    aCarrier oscili 1, kFreq + aModulator, giSine
    chnset aCarrier * aEnv * kLevel * 5, "out"
endin
</CsInstruments>
<CsScore>
i1 0 z
</CsScore>
</CsoundSynthesizer>
