; A chord as a poly source: four channels of DC on one polyphonic output, 0, 0.25, 0.5 and 0.75 V.
form size(60), colour(40, 44, 52, 255)
label bounds(2, 16, 56, 14), text("CHORD"), fontcolour(255, 255, 255, 255)
cvoutput bounds(17, 56, 25, 25), channel("pitch"), poly(4)
<CsoundSynthesizer>
<CsOptions>
</CsOptions>
<CsInstruments>
sr = 44100
ksmps = 32
nchnls = 1
0dbfs = 1

instr 1
    chnset upsamp(k(0)), "pitch1"
    chnset upsamp(k(0.25)), "pitch2"
    chnset upsamp(k(0.5)), "pitch3"
    chnset upsamp(k(0.75)), "pitch4"
endin
</CsInstruments>
<CsScore>
i1 0 z
</CsScore>
</CsoundSynthesizer>
