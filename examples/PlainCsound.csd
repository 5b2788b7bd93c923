; PlainCsound: an ordinary Csound file, written for Csound alone, that the player plays as it is.
; It has no widget lines: the player gives it Csound's own outputs, L and R (0dbfs is 5 V), and
; ignores the sound card that its options ask for. Its score plays for a minute, then ends.
; Try: --rate 48000
<CsoundSynthesizer>
<CsOptions>
-odac
</CsOptions>
<CsInstruments>
sr = 48000
ksmps = 32
nchnls = 2
0dbfs = 1

; One note: a filtered saw, its cutoff following the envelope, placed in the stereo field by p5.
instr 1
  kenv   madsr 0.01, 0.25, 0.5, 0.3
  asaw   vco2 0.5, cpspch(p4)
  alow   moogladder asaw, 300 + kenv * 2500, 0.4
  aL, aR pan2 alow * kenv, p5
         outs aL, aR
endin
</CsInstruments>
<CsScore>
; An arpeggio of four notes, once a second, for a minute.
{ 60 bar
i1 [$bar]        0.4 8.00 0.2
i1 [$bar + 0.25] 0.4 8.03 0.4
i1 [$bar + 0.5]  0.4 8.07 0.6
i1 [$bar + 0.75] 0.4 8.10 0.8
}
</CsScore>
</CsoundSynthesizer>
