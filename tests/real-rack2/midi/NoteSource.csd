; For the real Rack 2 stage's MIDI check: A4 as 1 V/octave pitch (0.75 V) and a gate of 10 V that
; opens after 1 s (once the player beside it has loaded its file) and stays open.
form size(60)
cvoutput bounds(5, 300, 0, 0), channel("pitch")
cvoutput bounds(32, 300, 0, 0), channel("gate")
<CsoundSynthesizer>
<CsOptions>
</CsOptions>
<CsInstruments>
ksmps = 32
0dbfs = 1

instr 1
  chnset upsamp(k(0.75)), "pitch"
  kgate = timeinsts() >= 1 ? 10 : 0
  chnset upsamp(kgate), "gate"
endin
</CsInstruments>
<CsScore>
i1 0 z
</CsScore>
</CsoundSynthesizer>
