; Logs what Csound receives inside Rack: its knob, and its own CV output coming back through a cable.
form size(90), colour(40, 44, 52, 255)
label bounds(5, 16, 80, 14), text("PROBE"), fontcolour(255, 255, 255, 255)
rslider bounds(15, 40, 60, 60), channel("knob"), range(0, 1, 0.5, 1, 0.001), value(0.5), text("KNOB")
light bounds(35, 130, 20, 20), channel("lamp"), colour(255, 40, 40, 255)
cvoutput bounds(32, 250, 25, 25), channel("ramp")
cvinput bounds(32, 320, 25, 25), channel("back")
<CsoundSynthesizer>
<CsOptions>
</CsOptions>
<CsInstruments>
sr = 44100
ksmps = 32
nchnls = 1
0dbfs = 1

instr 1
    kKnob chnget "knob"
    aBack chnget "back"
    kCycle timek
    ; Sample n of the performance carries (n mod 1000) / 100 V, so a value that comes back names
    ; the sample it left at.
    aRamp = 0
    kIndex = 0
    while kIndex < ksmps do
        vaset (((kCycle - 1) * ksmps + kIndex) % 1000) / 100, kIndex, aRamp
        kIndex += 1
    od
    chnset aRamp, "ramp"
    chnset kKnob > 0.6 ? 1 : 0, "lamp"
    ; cycle, ksmps, knob, first sample that came back
    fprintks "@EVIDENCE@/probe.log", "%d %d %.4f %.4f\n", kCycle, ksmps, kKnob, vaget(0, aBack)
endin
</CsInstruments>
<CsScore>
i1 0 z
</CsScore>
</CsoundSynthesizer>
