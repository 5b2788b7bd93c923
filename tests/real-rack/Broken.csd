; Does not compile: Rack must stay up, draw this panel and put out 0 V.
form size(90), colour(40, 44, 52, 255)
label bounds(5, 16, 80, 14), text("BROKEN"), fontcolour(255, 255, 255, 255)
cvoutput bounds(32, 320, 25, 25), channel("out")
<CsoundSynthesizer>
<CsOptions>
</CsOptions>
<CsInstruments>
sr = 44100
ksmps = 32
0dbfs = 1

instr 1
    aOut nosuchopcode 1
    chnset aOut, "out"
endin
</CsInstruments>
<CsScore>
i1 0 z
</CsScore>
</CsoundSynthesizer>
