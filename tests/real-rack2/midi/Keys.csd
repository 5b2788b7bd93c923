<CsoundSynthesizer>
<CsOptions>
</CsOptions>
<CsInstruments>
; A plain Csound file that plays what MIDI brings: every channel to instr 1, at the note's pitch.
ksmps = 32
nchnls = 1
0dbfs = 1
massign 0, 1

instr 1
  out oscili(ampmidi(0.8), cpsmidi())
endin
</CsInstruments>
<CsScore>
f0 3600
</CsScore>
</CsoundSynthesizer>
