form size(60)
<CsoundSynthesizer>
<CsOptions>
</CsOptions>
<CsInstruments>
; Does not compile: the oscillator's argument list ends in a comma.
instr 1
  aout oscili 0.5, 440,
endin
</CsInstruments>
<CsScore>
i1 0 z
</CsScore>
</CsoundSynthesizer>
