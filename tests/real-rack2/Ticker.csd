form size(60)
<CsoundSynthesizer>
<CsOptions>
</CsOptions>
<CsInstruments>
ksmps = 32

; Prints once a second, so that a run of many modules shows that each one performs.
instr 1
  printks "ticker second %d\n", 1, int(times:k())
endin
</CsInstruments>
<CsScore>
i1 0 z
</CsScore>
</CsoundSynthesizer>
