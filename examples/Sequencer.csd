; Sequencer: a clock and an eight-step pitch sequencer, each step's light showing where it is.
; The clock runs at TEMPO (steps per minute) unless a cable at CLOCK brings edges above 1 V;
; RESET (above 1 V) goes back to step 1. PITCH is the step's knob in volts (1 V/oct, -1 to +2 V),
; GATE is 10 V for LENGTH of each step, and CLK OUT is the clock as 10 V pulses.
; Try: --param tempo=480
form size(240, 380), colour(36, 41, 48, 255)
screw bounds(0, 0, 15, 15)
screw bounds(225, 0, 15, 15)
screw bounds(0, 365, 15, 15)
screw bounds(225, 365, 15, 15)
label bounds(6, 18, 228, 16), text("SEQUENCER"), fontcolour(255, 255, 255, 255)
rslider bounds(14, 42, 46, 66), channel("tempo"), range(30, 960, 240, 1, 1), value(240), text("TEMPO"), colour(200, 204, 210, 255), outlinecolour(20, 22, 26, 255), trackercolour(255, 140, 26, 255), textcolour(230, 232, 235, 255)
rslider bounds(68, 42, 46, 66), channel("length"), range(0.05, 1, 0.5, 1, 0.01), value(0.5), text("LENGTH"), colour(200, 204, 210, 255), outlinecolour(20, 22, 26, 255), trackercolour(255, 140, 26, 255), textcolour(230, 232, 235, 255)
combobox bounds(126, 50, 100, 20), channel("steps"), text("8 STEPS", "4 STEPS", "6 STEPS"), range(1, 3, 1, 1, 1), value(1), colour(20, 22, 26, 255), fontcolour(255, 170, 70, 255)
checkbox bounds(126, 82, 100, 16), channel("run"), text("RUN"), range(0, 1, 1, 1, 1), value(1), colour:0(20, 22, 26, 255), colour:1(255, 140, 26, 255), fontcolour(230, 232, 235, 255)
groupbox bounds(6, 116, 228, 170), text("STEPS"), colour(0, 0, 0, 46), outlinecolour(96, 106, 118, 255), fontcolour(230, 232, 235, 255)
rslider bounds(14, 136, 46, 66), channel("step1"), range(-1, 2, 0, 1, 0.001), value(0), text("1"), colour(200, 204, 210, 255), outlinecolour(20, 22, 26, 255), trackercolour(255, 140, 26, 255), textcolour(230, 232, 235, 255)
light bounds(32, 204, 10, 10), channel("on1"), colour(255, 140, 26, 255)
rslider bounds(69, 136, 46, 66), channel("step2"), range(-1, 2, 0.25, 1, 0.001), value(0.25), text("2"), colour(200, 204, 210, 255), outlinecolour(20, 22, 26, 255), trackercolour(255, 140, 26, 255), textcolour(230, 232, 235, 255)
light bounds(87, 204, 10, 10), channel("on2"), colour(255, 140, 26, 255)
rslider bounds(124, 136, 46, 66), channel("step3"), range(-1, 2, 0.583, 1, 0.001), value(0.583), text("3"), colour(200, 204, 210, 255), outlinecolour(20, 22, 26, 255), trackercolour(255, 140, 26, 255), textcolour(230, 232, 235, 255)
light bounds(142, 204, 10, 10), channel("on3"), colour(255, 140, 26, 255)
rslider bounds(179, 136, 46, 66), channel("step4"), range(-1, 2, 1, 1, 0.001), value(1), text("4"), colour(200, 204, 210, 255), outlinecolour(20, 22, 26, 255), trackercolour(255, 140, 26, 255), textcolour(230, 232, 235, 255)
light bounds(197, 204, 10, 10), channel("on4"), colour(255, 140, 26, 255)
rslider bounds(14, 214, 46, 66), channel("step5"), range(-1, 2, 0.75, 1, 0.001), value(0.75), text("5"), colour(200, 204, 210, 255), outlinecolour(20, 22, 26, 255), trackercolour(255, 140, 26, 255), textcolour(230, 232, 235, 255)
light bounds(32, 280, 10, 10), channel("on5"), colour(255, 140, 26, 255)
rslider bounds(69, 214, 46, 66), channel("step6"), range(-1, 2, 0.417, 1, 0.001), value(0.417), text("6"), colour(200, 204, 210, 255), outlinecolour(20, 22, 26, 255), trackercolour(255, 140, 26, 255), textcolour(230, 232, 235, 255)
light bounds(87, 280, 10, 10), channel("on6"), colour(255, 140, 26, 255)
rslider bounds(124, 214, 46, 66), channel("step7"), range(-1, 2, 0.25, 1, 0.001), value(0.25), text("7"), colour(200, 204, 210, 255), outlinecolour(20, 22, 26, 255), trackercolour(255, 140, 26, 255), textcolour(230, 232, 235, 255)
light bounds(142, 280, 10, 10), channel("on7"), colour(255, 140, 26, 255)
rslider bounds(179, 214, 46, 66), channel("step8"), range(-1, 2, -0.25, 1, 0.001), value(-0.25), text("8"), colour(200, 204, 210, 255), outlinecolour(20, 22, 26, 255), trackercolour(255, 140, 26, 255), textcolour(230, 232, 235, 255)
light bounds(197, 280, 10, 10), channel("on8"), colour(255, 140, 26, 255)
label bounds(6, 298, 50, 14), text("CLOCK"), fontcolour(230, 232, 235, 255)
label bounds(6, 340, 50, 14), text("RESET"), fontcolour(230, 232, 235, 255)
cvinput bounds(62, 294, 25, 25), channel("clock")
cvinput bounds(62, 336, 25, 25), channel("reset")
label bounds(96, 298, 40, 14), text("CLK"), fontcolour(255, 170, 70, 255)
label bounds(140, 298, 40, 14), text("PITCH"), fontcolour(255, 170, 70, 255)
label bounds(184, 298, 50, 14), text("GATE"), fontcolour(255, 170, 70, 255)
cvoutput bounds(104, 318, 25, 25), channel("clockout")
cvoutput bounds(148, 318, 25, 25), channel("pitch")
cvoutput bounds(196, 318, 25, 25), channel("gate")
<CsoundSynthesizer>
<CsOptions>
</CsOptions>
<CsInstruments>
sr = 48000
ksmps = 16
nchnls = 1
0dbfs = 1

giStepCounts[] fillarray 8, 4, 6

instr 1
    kTempo chnget "tempo"
    kLength chnget "length"
    kStepsChoice chnget "steps"
    kRun chnget "run"
    aClock chnget "clock"
    aReset chnget "reset"

    ; An external clock takes over from its first edge on.
    kExternal init 0
    kEdge trigger k(aClock), 1, 0
    if kEdge == 1 then
        kExternal = 1
    endif
    kInternal metro kTempo / 60
    kTick = kExternal == 1 ? kEdge : kInternal * kRun

    kSteps = giStepCounts[limit(round(kStepsChoice), 1, 3) - 1]
    kStep init -1
    kSinceTick init 0
    kPeriod init 1
    if trigger(k(aReset), 1, 0) == 1 then
        kStep = -1
    endif
    if kTick == 1 then
        kStep = (kStep + 1) % kSteps
        kPeriod = max(kSinceTick, 1)
        kSinceTick = 0
    endif
    kSinceTick += 1
    ; The internal clock knows its period at once; an external one from its second edge.
    if kExternal == 0 then
        kPeriod = kr * 60 / kTempo
    endif

    ; Each channel named once, so that the file reads as the panel does.
    kPitches[] fillarray chnget:k("step1"), chnget:k("step2"), chnget:k("step3"), \
                         chnget:k("step4"), chnget:k("step5"), chnget:k("step6"), \
                         chnget:k("step7"), chnget:k("step8")
    chnset kStep == 0 ? 1 : 0, "on1"
    chnset kStep == 1 ? 1 : 0, "on2"
    chnset kStep == 2 ? 1 : 0, "on3"
    chnset kStep == 3 ? 1 : 0, "on4"
    chnset kStep == 4 ? 1 : 0, "on5"
    chnset kStep == 5 ? 1 : 0, "on6"
    chnset kStep == 6 ? 1 : 0, "on7"
    chnset kStep == 7 ? 1 : 0, "on8"
    kPitch = kPitches[max(kStep, 0)]
    kGate = kStep >= 0 && kSinceTick <= kPeriod * kLength ? 10 : 0
    kClockOut = kSinceTick <= max(kr * 0.005, 1) && kStep >= 0 ? 10 : 0
    chnset a(kPitch), "pitch"
    chnset upsamp(kGate), "gate"
    chnset upsamp(kClockOut), "clockout"
endin
</CsInstruments>
<CsScore>
i1 0 z
</CsScore>
</CsoundSynthesizer>
