<Vellora>
form size(300, 380) colour(40, 40, 40, 255)
groupbox bounds(10, 10, 280, 120) text("Oscillator") outlinecolour(200, 200, 200) fontcolour(255, 255, 255, 255)
rslider bounds(20, 40, 70, 70) channel("freq") range(20, 2000, 440, 1, 1) text("Freq") trackercolour(0, 200, 0, 255)
rslider bounds(100, 40, 70, 70) channel("amp") range(0, 1, 0.5, 1, 0.01) text("Amp") colour(220, 220, 220)
button bounds(20, 140, 80, 30) channel("trigger") text("Go") colour:0(20, 20, 20, 255) colour:1(200, 30, 30, 255)
checkbox bounds(110, 140, 80, 30) channel("mute") text("Mute") value(1)
combobox bounds(200, 140, 80, 30) channel("wave") text("Sine", "Saw", "Square") value(2)
label bounds(20, 180, 260, 20) text("Demo") fontcolour(255, 255, 0, 255)
image bounds(20, 210, 60, 60) file("res/logo.svg") corners(8)
light bounds(100, 210, 20, 20) channel("led") colour(0, 255, 0, 255)
cvinput bounds(20, 300, 30, 30) channel("in")
cvoutput bounds(250, 300, 30, 30) channel("out")
screw bounds(0, 0, 15, 15)
</Vellora>
<CsoundSynthesizer>
<CsInstruments>
sr = 48000
ksmps = 32
nchnls = 2
0dbfs = 1
instr 1
a1 chnget "in"
chnset a1 * chnget:k("amp"), "out"
endin
</CsInstruments>
<CsScore>
i1 0 z
</CsScore>
</CsoundSynthesizer>
