; Broken: an instrument with a mistake in its orchestra, for the notice's picture in the guide.
form size(120, 380), colour(36, 41, 48, 255)
label bounds(6, 18, 108, 16), text("BROKEN"), fontcolour(255, 255, 255, 255)
rslider bounds(30, 60, 60, 80), channel("level"), range(0, 1, 0.5, 1, 0.001), value(0.5), text("LEVEL")
cvinput bounds(20, 332, 25, 25), channel("in")
cvoutput bounds(75, 332, 25, 25), channel("out")
<CsoundSynthesizer>
<CsOptions>
</CsOptions>
<CsInstruments>
sr = 48000
ksmps = 32
nchnls = 1
0dbfs = 1

instr 1
    kLevel chnget "level"
    aIn chnget "in"
    aOut = aIn * kLevl
    chnset aOut, "out"
endin
</CsInstruments>
<CsScore>
i1 0 z
</CsScore>
</CsoundSynthesizer>
