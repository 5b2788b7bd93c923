; For the real Rack 2 stage's MIDI check: records its input (volts / 10) to a WAV file.
form size(60)
cvinput bounds(17, 56, 25, 25), channel("in")
<CsoundSynthesizer>
<CsOptions>
</CsOptions>
<CsInstruments>
sr = 44100
ksmps = 32
nchnls = 1
0dbfs = 1

instr 1
  ain chnget "in"
  SFile sprintf "@EVIDENCE@/midi-%d.wav", sr
  fout SFile, 14, ain / 10
endin
</CsInstruments>
<CsScore>
i1 0 z
</CsScore>
</CsoundSynthesizer>
