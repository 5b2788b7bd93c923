; Filter: a resonant filter for any audio, its cutoff swept by CV, with an envelope follower.
; IN takes audio (±5 V), CV moves the cutoff by one octave per volt, and FOLLOW puts out the
; input's level as 0 to 10 V, to open a VCA or move another module.
; Try: --input 0=sine:110:5 --input 1=sine:0.5:2
form size(120, 380), colour(36, 41, 48, 255)
screw bounds(0, 0, 15, 15)
screw bounds(105, 0, 15, 15)
screw bounds(0, 365, 15, 15)
screw bounds(105, 365, 15, 15)
label bounds(6, 18, 108, 16), text("FILTER"), fontcolour(255, 255, 255, 255)
combobox bounds(14, 42, 92, 20), channel("mode"), text("LOW-PASS", "BAND-PASS", "HIGH-PASS"), range(1, 3, 1, 1, 1), value(1), colour(20, 22, 26, 255), fontcolour(255, 170, 70, 255)
rslider bounds(12, 72, 46, 66), channel("cutoff"), range(0, 1, 0.5, 1, 0.001), value(0.5), text("CUTOFF"), colour(200, 204, 210, 255), outlinecolour(20, 22, 26, 255), trackercolour(255, 140, 26, 255), textcolour(230, 232, 235, 255)
rslider bounds(62, 72, 46, 66), channel("reso"), range(0, 1, 0.3, 1, 0.001), value(0.3), text("RESO"), colour(200, 204, 210, 255), outlinecolour(20, 22, 26, 255), trackercolour(255, 140, 26, 255), textcolour(230, 232, 235, 255)
rslider bounds(12, 148, 46, 66), channel("cvamount"), range(0, 1, 1, 1, 0.001), value(1), text("CV AMT"), colour(200, 204, 210, 255), outlinecolour(20, 22, 26, 255), trackercolour(255, 140, 26, 255), textcolour(230, 232, 235, 255)
rslider bounds(62, 148, 46, 66), channel("drive"), range(1, 4, 1, 1, 0.01), value(1), text("DRIVE"), colour(200, 204, 210, 255), outlinecolour(20, 22, 26, 255), trackercolour(255, 140, 26, 255), textcolour(230, 232, 235, 255)
light bounds(55, 236, 10, 10), channel("level"), colour(255, 140, 26, 255)
label bounds(6, 262, 50, 14), text("IN"), fontcolour(230, 232, 235, 255)
label bounds(64, 262, 50, 14), text("CV"), fontcolour(230, 232, 235, 255)
cvinput bounds(18, 278, 25, 25), channel("in")
cvinput bounds(77, 278, 25, 25), channel("cv")
label bounds(6, 316, 50, 14), text("OUT"), fontcolour(255, 170, 70, 255)
label bounds(64, 316, 50, 14), text("FOLLOW"), fontcolour(255, 170, 70, 255)
cvoutput bounds(18, 332, 25, 25), channel("out")
cvoutput bounds(77, 332, 25, 25), channel("follow")
<CsoundSynthesizer>
<CsOptions>
</CsOptions>
<CsInstruments>
sr = 48000
ksmps = 16
nchnls = 1
0dbfs = 1

instr 1
    kMode chnget "mode"
    kCutoff portk chnget:k("cutoff"), 0.02
    kReso portk chnget:k("reso"), 0.02
    kAmount chnget "cvamount"
    kDrive chnget "drive"
    aIn chnget "in"
    aCv chnget "cv"

    ; The knob spans 20 Hz to 20 kHz; each volt of CV is one octave more.
    kHz = 20 * 2 ^ (kCutoff * 10 + k(aCv) * kAmount)
    kHz limit kHz, 20, sr * 0.45
    aDriven = tanh(aIn * kDrive / 5) * 5
    aFiltered zdf_2pole aDriven, kHz, 0.5 + kReso * 24.5, round(kMode) - 1
    ; Resonance can ring well above the input: a soft limit keeps the output within ±6 V.
    chnset tanh(aFiltered / 6) * 6, "out"

    ; The input's RMS level, doubled: a 5 V sine gives about 7 V.
    kFollow rms aIn
    kFollow limit kFollow * 2, 0, 10
    chnset kFollow / 10, "level"
    chnset a(kFollow), "follow"
endin
</CsInstruments>
<CsScore>
i1 0 z
</CsScore>
</CsoundSynthesizer>
