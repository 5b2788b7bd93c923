; The player's instrument in the stage: version @VERSION@ puts out @VERSION@ V and logs, each
; period, its version, its period and what comes back through the cable from its output.
form size(@WIDTH@), colour(40, 44, 52, 255)
label bounds(5, 16, 80, 14), text("VOICE @VERSION@"), fontcolour(255, 255, 255, 255)
cvoutput bounds(32, 250, 25, 25), channel("out")
cvinput bounds(32, 320, 25, 25), channel("back")
<CsoundSynthesizer>
<CsOptions>
</CsOptions>
<CsInstruments>
ksmps = 32
0dbfs = 1

instr 1
    kCycle timek
    aOut init @VERSION@
    chnset aOut, "out"
    aBack chnget "back"
    fprintks "@EVIDENCE@/voice-@VERSION@.log", "%d %d %.3f\n", @VERSION@, kCycle, vaget(0, aBack)
endin
</CsInstruments>
<CsScore>
i1 0 z
</CsScore>
</CsoundSynthesizer>
