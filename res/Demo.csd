; Demo voice: a 1 V/oct oscillator through a resonant low-pass filter, opened by a gate.
; Try: --input 0=sine:0.25:1 --input 1=sine:1.5:5
form size(180, 380), colour(36, 41, 48, 255)
screw bounds(15, 0, 15, 15)
screw bounds(150, 0, 15, 15)
screw bounds(15, 365, 15, 15)
screw bounds(150, 365, 15, 15)
image bounds(10, 16, 32, 32), file("res/DemoLogo.svg")
label bounds(46, 16, 128, 16), text("DEMO VOICE"), fontcolour(255, 255, 255, 255)
label bounds(46, 32, 128, 14), text("1 V/OCT SYNTH"), fontcolour(150, 160, 172, 255)
groupbox bounds(6, 52, 168, 86), text("OSCILLATOR"), colour(0, 0, 0, 46), outlinecolour(96, 106, 118, 255), fontcolour(230, 232, 235, 255)
rslider bounds(12, 72, 46, 66), channel("octave"), range(0, 4, 2, 1, 1), value(2), text("OCTAVE"), colour(200, 204, 210, 255), outlinecolour(20, 22, 26, 255), trackercolour(255, 140, 26, 255), textcolour(230, 232, 235, 255)
combobox bounds(68, 78, 100, 20), channel("wave"), text("SAW", "SQUARE", "TRIANGLE"), range(1, 3, 1, 1, 1), value(1), colour(20, 22, 26, 255), fontcolour(255, 170, 70, 255)
checkbox bounds(68, 108, 46, 16), channel("sub"), text("SUB"), colour:0(20, 22, 26, 255), colour:1(255, 140, 26, 255), fontcolour(230, 232, 235, 255)
button bounds(120, 106, 48, 20), channel("drone"), text("GATE", "DRONE"), colour:0(20, 22, 26, 255), colour:1(255, 140, 26, 255), fontcolour(230, 232, 235, 255)
groupbox bounds(6, 142, 168, 86), text("FILTER"), colour(0, 0, 0, 46), outlinecolour(96, 106, 118, 255), fontcolour(230, 232, 235, 255)
rslider bounds(12, 162, 46, 66), channel("cutoff"), range(0, 1, 0.55, 1, 0.001), value(0.55), text("CUTOFF"), colour(200, 204, 210, 255), outlinecolour(20, 22, 26, 255), trackercolour(255, 140, 26, 255), textcolour(230, 232, 235, 255)
rslider bounds(67, 162, 46, 66), channel("reso"), range(0, 1, 0.3, 1, 0.001), value(0.3), text("RESO"), colour(200, 204, 210, 255), outlinecolour(20, 22, 26, 255), trackercolour(255, 140, 26, 255), textcolour(230, 232, 235, 255)
rslider bounds(122, 162, 46, 66), channel("envamt"), range(0, 1, 0.4, 1, 0.001), value(0.4), text("ENV"), colour(200, 204, 210, 255), outlinecolour(20, 22, 26, 255), trackercolour(255, 140, 26, 255), textcolour(230, 232, 235, 255)
groupbox bounds(6, 232, 168, 86), text("ENVELOPE"), colour(0, 0, 0, 46), outlinecolour(96, 106, 118, 255), fontcolour(230, 232, 235, 255)
light bounds(154, 237, 10, 10), channel("env"), colour(255, 140, 26, 255)
rslider bounds(12, 252, 46, 66), channel("attack"), range(0, 2, 0.01, 1, 0.001), value(0.01), text("ATTACK"), colour(200, 204, 210, 255), outlinecolour(20, 22, 26, 255), trackercolour(255, 140, 26, 255), textcolour(230, 232, 235, 255)
rslider bounds(67, 252, 46, 66), channel("release"), range(0, 4, 0.4, 1, 0.001), value(0.4), text("RELEASE"), colour(200, 204, 210, 255), outlinecolour(20, 22, 26, 255), trackercolour(255, 140, 26, 255), textcolour(230, 232, 235, 255)
rslider bounds(122, 252, 46, 66), channel("level"), range(0, 1, 0.8, 1, 0.001), value(0.8), text("LEVEL"), colour(200, 204, 210, 255), outlinecolour(20, 22, 26, 255), trackercolour(255, 140, 26, 255), textcolour(230, 232, 235, 255)
label bounds(122, 321, 52, 43), colour(18, 20, 24, 255)
label bounds(6, 323, 50, 14), text("V/OCT"), fontcolour(230, 232, 235, 255)
label bounds(65, 323, 50, 14), text("GATE"), fontcolour(230, 232, 235, 255)
label bounds(124, 323, 50, 14), text("OUT"), fontcolour(255, 170, 70, 255)
cvinput bounds(19, 338, 25, 25), channel("pitch")
cvinput bounds(78, 338, 25, 25), channel("gate")
cvoutput bounds(137, 338, 25, 25), channel("out")
<CsoundSynthesizer>
<CsOptions>
</CsOptions>
<CsInstruments>
sr = 48000
ksmps = 32
nchnls = 1
0dbfs = 1

; Rack's pitch standard: 0 V is C4.
giC4 = 261.6256

instr 1
    kOctave chnget "octave"
    kWave chnget "wave"
    kSub chnget "sub"
    kDrone chnget "drone"
    kCutoff chnget "cutoff"
    kReso chnget "reso"
    kEnvAmt chnget "envamt"
    kAttack chnget "attack"
    kRelease chnget "release"
    kLevel chnget "level"
    aPitch chnget "pitch"
    aGate chnget "gate"

    kVolts = k(aPitch) + kOctave - 2
    kFreq limit giC4 * 2 ^ kVolts, 8, sr * 0.4

    ; All three waves run all the time, so that a change of wave crossfades instead of clicking.
    kWaveIndex = round(kWave)
    kSawGain portk (kWaveIndex == 1 ? 1 : 0), 0.005
    kSquareGain portk (kWaveIndex == 2 ? 0.7 : 0), 0.005
    kTriangleGain portk (kWaveIndex == 3 ? 1 : 0), 0.005
    kSubGain portk (kSub > 0.5 ? 0.6 : 0), 0.005
    aSaw vco2 1, kFreq
    aSquare vco2 1, kFreq, 10
    aTriangle vco2 1, kFreq, 12
    aSubOsc vco2 1, kFreq * 0.5, 10
    aOsc = aSaw * a(kSawGain) + aSquare * a(kSquareGain) + aTriangle * a(kTriangleGain) \
           + aSubOsc * a(kSubGain)

    ; Attack and release are the times to come within 1% of the target.
    kEnv init 0
    kTarget = 0
    kTime = kRelease
    if kDrone > 0.5 || k(aGate) > 1 then
        kTarget = 1
        kTime = kAttack
    endif
    kEnv = kTarget + (kEnv - kTarget) * exp(-4.6 / (max(kTime, 0.002) * kr))
    chnset kEnv, "env"

    ; The cutoff follows half the pitch, so that a patch keeps its colour across the keyboard.
    kCutoffSmooth portk kCutoff, 0.02
    kResoSmooth portk kReso, 0.02
    kCutoffHz = 30 * 2 ^ (kCutoffSmooth * 9 + kEnvAmt * kEnv * 5 + kVolts * 0.5)
    kCutoffHz limit kCutoffHz, 20, sr * 0.42
    aFiltered moogladder aOsc, kCutoffHz, kResoSmooth * 0.92

    ; A gentle saturation keeps the voice within Rack's audio level of 5 V at full level.
    kLevelSmooth portk kLevel, 0.02
    chnset tanh(aFiltered * 1.5) * a(kEnv) * a(kLevelSmooth) * 5, "out"
endin
</CsInstruments>
<CsScore>
i1 0 z
</CsScore>
</CsoundSynthesizer>
