; Plays one second of a sound that depends on nothing but the orchestra (an oscillator, a filter,
; a padsynth table and lfsr, both from former opcode libraries, lfsr toggling at every step so that
; it draws no random number) and writes it as raw floats, so that the module's Csound can be
; compared with a csound program built from the same source.
form size(90), colour(40, 44, 52, 255)
label bounds(5, 16, 80, 14), text("PARITY"), fontcolour(255, 255, 255, 255)
<CsoundSynthesizer>
<CsOptions>
</CsOptions>
<CsInstruments>
sr = 44100
ksmps = 32
nchnls = 1
0dbfs = 1

giPad ftgen 0, 0, 16384, "padsynth", 220, 25, 1, 1, 1, 1, 1, 0.5, 0.3

instr 1
    kBits lfsr 12, 255, 5
    aSaw vco2 0.4, 110 + kBits / 64
    aPad poscil 0.3, sr / 16384, giPad
    aOut moogladder aSaw + aPad, 1800, 0.4
    fout "@EVIDENCE@/parity.raw", 0, aOut
endin
</CsInstruments>
<CsScore>
i1 0 1
</CsScore>
</CsoundSynthesizer>
