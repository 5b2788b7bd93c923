; Plays two opcodes that only Csound's opcode libraries hold, none of them built into Csound
; itself (fractalnoise, lfsr), and logs what they gave in the first control periods.
form size(90), colour(40, 44, 52, 255)
label bounds(5, 16, 80, 14), text("BUNDLED"), fontcolour(255, 255, 255, 255)
cvoutput bounds(32, 300, 25, 25), channel("noise")
<CsoundSynthesizer>
<CsOptions>
</CsOptions>
<CsInstruments>
sr = 44100
ksmps = 32
nchnls = 1
0dbfs = 1

instr 1
    aNoise fractalnoise 1, 1
    kBits lfsr 16, 1, 7
    chnset aNoise, "noise"
    kPeriod init 0
    kPeriod += 1
    if kPeriod <= 20 then
        fprintks "@EVIDENCE@/bundled.log", "period %d lfsr %d noise %f\n", kPeriod, kBits, k(aNoise)
    endif
endin
</CsInstruments>
<CsScore>
i1 0 z
</CsScore>
</CsoundSynthesizer>
