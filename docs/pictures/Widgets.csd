; Widgets: one of each kind of widget, for the pictures of docs/WIDGETS.md (scripts/pictures.sh
; crops each one out of this panel).
form size(240, 380), colour(36, 41, 48, 255)
screw bounds(0, 0, 15, 15)
rslider bounds(10, 20, 60, 80), channel("cutoff"), range(0, 1, 0.6, 1, 0.001), value(0.6), text("CUTOFF"), colour(200, 204, 210, 255), outlinecolour(20, 22, 26, 255), trackercolour(255, 140, 26, 255), textcolour(230, 232, 235, 255)
rslider bounds(80, 20, 60, 80), channel("plain"), range(0, 1, 0.3, 1, 0.001), value(0.3), text("DEFAULT")
button bounds(150, 24, 80, 22), channel("gateoff"), text("GATE", "DRONE"), colour:0(20, 22, 26, 255), colour:1(255, 140, 26, 255), fontcolour(230, 232, 235, 255)
button bounds(150, 60, 80, 22), channel("gateon"), text("GATE", "DRONE"), range(0, 1, 1, 1, 1), value(1), colour:0(20, 22, 26, 255), colour:1(255, 140, 26, 255), fontcolour(230, 232, 235, 255)
checkbox bounds(10, 120, 70, 16), channel("suboff"), text("SUB"), colour:0(20, 22, 26, 255), colour:1(255, 140, 26, 255), fontcolour(230, 232, 235, 255)
checkbox bounds(90, 120, 70, 16), channel("subon"), text("SUB"), range(0, 1, 1, 1, 1), value(1), colour:0(20, 22, 26, 255), colour:1(255, 140, 26, 255), fontcolour(230, 232, 235, 255)
combobox bounds(10, 150, 110, 20), channel("wave"), text("SAW", "SQUARE", "TRIANGLE"), range(1, 3, 1, 1, 1), value(1), colour(20, 22, 26, 255), fontcolour(255, 170, 70, 255)
label bounds(130, 150, 100, 20), text("A LABEL"), colour(18, 20, 24, 255), fontcolour(255, 255, 255, 255)
groupbox bounds(10, 184, 110, 70), text("GROUP"), colour(0, 0, 0, 46), outlinecolour(96, 106, 118, 255), fontcolour(230, 232, 235, 255)
image bounds(150, 190, 60, 60), file("../../res/DemoLogo.svg")
light bounds(30, 280, 14, 14), channel("lamp"), colour(255, 140, 26, 255)
light bounds(70, 280, 14, 14), channel("red"), colour(255, 40, 40, 255)
cvinput bounds(120, 276, 25, 25), channel("in")
cvoutput bounds(170, 276, 25, 25), channel("out")
<CsoundSynthesizer>
<CsOptions>
</CsOptions>
<CsInstruments>
sr = 48000
ksmps = 32
nchnls = 1
0dbfs = 1

instr 1
    kCutoff chnget "cutoff"
    kPlain chnget "plain"
    kGateOff chnget "gateoff"
    kGateOn chnget "gateon"
    kSubOff chnget "suboff"
    kSubOn chnget "subon"
    kWave chnget "wave"
    aIn chnget "in"
    chnset 1, "lamp"
    chnset 0.5, "red"
    chnset aIn * (kCutoff + kPlain + kGateOff + kGateOn + kSubOff + kSubOn + kWave), "out"
endin
</CsInstruments>
<CsScore>
i1 0 z
</CsScore>
</CsoundSynthesizer>
