form size(120)
rslider bounds(20, 40, 60, 60), channel("knob"), range(0, 10, 1, 1, 0.01), value(1), text("Knob")
cvoutput bounds(20, 300, 0, 0), channel("out")
cvinput bounds(70, 300, 0, 0), channel("in")
<CsoundSynthesizer>
<CsOptions>
</CsOptions>
<CsInstruments>
ksmps = 32
0dbfs = 1

; Logs what the real Rack 2 stage checks into @LOG@ (the stage writes the path in): the rate, the
; knob's value as the patch saved it, and how many samples a step sent out of "out" takes to come
; back into "in" through a cable.
instr 1
  fprints "@LOG@", "sr %d ksmps %d\n", sr, ksmps
  kperiod init 0
  kreturned init 0
  kstep = kperiod >= 100 ? 1 : 0
  aout upsamp kstep
  chnset aout, "out"
  ain chnget "in"
  if kperiod == 50 then
    fprintks "@LOG@", "knob %f\n", chnget:k("knob")
  endif
  kj = 0
  while kj < ksmps do
    if kreturned == 0 && vaget(kj, ain) > 0.5 then
      kreturned = 1
      fprintks "@LOG@", "returned after %d samples\n", (kperiod - 100) * ksmps + kj
    endif
    kj += 1
  od
  kperiod += 1
endin
</CsInstruments>
<CsScore>
i1 0 z
</CsScore>
</CsoundSynthesizer>
