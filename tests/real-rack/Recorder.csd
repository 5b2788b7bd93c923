; Sends 1 V of pitch, records its two inputs (volts / 10) to a WAV file and logs Csound's rate.
form size(90), colour(40, 44, 52, 255)
label bounds(5, 16, 80, 14), text("RECORDER"), fontcolour(255, 255, 255, 255)
label bounds(5, 40, 80, 14), text("PITCH"), fontcolour(255, 255, 255, 255)
cvoutput bounds(32, 56, 25, 25), channel("pitch")
label bounds(5, 250, 80, 14), text("LEFT"), fontcolour(255, 255, 255, 255)
cvinput bounds(32, 266, 25, 25), channel("left")
label bounds(5, 300, 80, 14), text("RIGHT"), fontcolour(255, 255, 255, 255)
cvinput bounds(32, 316, 25, 25), channel("right")
<CsoundSynthesizer>
<CsOptions>
</CsOptions>
<CsInstruments>
sr = 44100
ksmps = 32
nchnls = 1
0dbfs = 1

instr 1
    aPitch = 1
    chnset aPitch, "pitch"
    aLeft chnget "left"
    aRight chnget "right"
    ; One file per rate, so that an instance made again at a new rate does not write into the
    ; file of the one before.
    SFile sprintf "@EVIDENCE@/recording-%d.wav", sr
    fout SFile, 14, aLeft / 10, aRight / 10
    fprints "@EVIDENCE@/recorder.log", "sr %d\n", sr
endin
</CsInstruments>
<CsScore>
i1 0 z
</CsScore>
</CsoundSynthesizer>
