; Reverb: a stereo hall from a feedback delay network, with a pre-delay and a dry/wet mix.
; IN L and IN R take audio (±5 V); a signal at IN L alone reaches both sides. OUT L and OUT R
; are the mix. SIZE is the feedback (the tail's length), TONE the damping's cutoff.
; Try: --input 0=sine:220:5
form size(135, 380), colour(36, 41, 48, 255)
screw bounds(0, 0, 15, 15)
screw bounds(120, 0, 15, 15)
screw bounds(0, 365, 15, 15)
screw bounds(120, 365, 15, 15)
label bounds(6, 18, 123, 16), text("REVERB"), fontcolour(255, 255, 255, 255)
rslider bounds(14, 44, 46, 66), channel("size"), range(0.3, 0.98, 0.85, 1, 0.001), value(0.85), text("SIZE"), colour(200, 204, 210, 255), outlinecolour(20, 22, 26, 255), trackercolour(255, 140, 26, 255), textcolour(230, 232, 235, 255)
rslider bounds(76, 44, 46, 66), channel("tone"), range(0, 1, 0.6, 1, 0.001), value(0.6), text("TONE"), colour(200, 204, 210, 255), outlinecolour(20, 22, 26, 255), trackercolour(255, 140, 26, 255), textcolour(230, 232, 235, 255)
rslider bounds(14, 124, 46, 66), channel("predelay"), range(0, 0.2, 0.02, 1, 0.001), value(0.02), text("PRE"), colour(200, 204, 210, 255), outlinecolour(20, 22, 26, 255), trackercolour(255, 140, 26, 255), textcolour(230, 232, 235, 255)
rslider bounds(76, 124, 46, 66), channel("mix"), range(0, 1, 0.4, 1, 0.001), value(0.4), text("MIX"), colour(200, 204, 210, 255), outlinecolour(20, 22, 26, 255), trackercolour(255, 140, 26, 255), textcolour(230, 232, 235, 255)
checkbox bounds(14, 206, 100, 16), channel("freeze"), text("FREEZE"), colour:0(20, 22, 26, 255), colour:1(255, 140, 26, 255), fontcolour(230, 232, 235, 255)
label bounds(6, 252, 60, 14), text("IN L"), fontcolour(230, 232, 235, 255)
label bounds(69, 252, 60, 14), text("IN R"), fontcolour(230, 232, 235, 255)
cvinput bounds(23, 268, 25, 25), channel("inL")
cvinput bounds(86, 268, 25, 25), channel("inR")
label bounds(6, 310, 60, 14), text("OUT L"), fontcolour(255, 170, 70, 255)
label bounds(69, 310, 60, 14), text("OUT R"), fontcolour(255, 170, 70, 255)
cvoutput bounds(23, 326, 25, 25), channel("outL")
cvoutput bounds(86, 326, 25, 25), channel("outR")
<CsoundSynthesizer>
<CsOptions>
</CsOptions>
<CsInstruments>
sr = 48000
ksmps = 16
nchnls = 1
0dbfs = 1

instr 1
    kSize portk chnget:k("size"), 0.05
    kTone portk chnget:k("tone"), 0.05
    kPre portk chnget:k("predelay"), 0.05
    kMix portk chnget:k("mix"), 0.02
    kFreeze chnget "freeze"
    aLeft chnget "inL"
    aRight chnget "inR"

    ; Without a cable at IN R, IN L feeds both sides.
    kRightLevel rms aRight
    kMono = kRightLevel < 0.0001 ? 1 : 0
    aRight = aRight + aLeft * kMono

    ; FREEZE holds the tail: full feedback, and nothing new comes in.
    kFeedback = kFreeze > 0.5 ? 0.999 : kSize
    kIn = kFreeze > 0.5 ? 0 : 1
    aPreLeft vdelay3 aLeft * kIn, kPre * 1000 + 1, 250
    aPreRight vdelay3 aRight * kIn, kPre * 1000 + 1, 250
    aWetLeft, aWetRight reverbsc aPreLeft, aPreRight, kFeedback, 500 * 2 ^ (kTone * 5.3)
    chnset aLeft * (1 - kMix) + aWetLeft * kMix, "outL"
    chnset aRight * (1 - kMix) + aWetRight * kMix, "outR"
endin
</CsInstruments>
<CsScore>
i1 0 z
</CsScore>
</CsoundSynthesizer>
