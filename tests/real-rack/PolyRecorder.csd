; Records the first five channels of one polyphonic input (volts / 10) to a WAV file.
form size(60), colour(40, 44, 52, 255)
label bounds(2, 16, 56, 14), text("POLY REC"), fontcolour(255, 255, 255, 255)
cvinput bounds(17, 56, 25, 25), channel("voice"), poly(5)
<CsoundSynthesizer>
<CsOptions>
</CsOptions>
<CsInstruments>
sr = 44100
ksmps = 32
nchnls = 1
0dbfs = 1

instr 1
    a1 chnget "voice1"
    a2 chnget "voice2"
    a3 chnget "voice3"
    a4 chnget "voice4"
    a5 chnget "voice5"
    SFile sprintf "@EVIDENCE@/poly-%d.wav", sr
    fout SFile, 14, a1 / 10, a2 / 10, a3 / 10, a4 / 10, a5 / 10
endin
</CsInstruments>
<CsScore>
i1 0 z
</CsScore>
</CsoundSynthesizer>
