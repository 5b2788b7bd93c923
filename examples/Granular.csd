; Granular: a cloud of short grains of a bell-like tone, spread across two outputs.
; It sounds without any cable. V/OCT moves the grains' pitch (0 V is C4), DENSITY sets the grains
; per second, SIZE their length, SCATTER how far each one's pitch strays, and OUT L and OUT R
; carry the cloud at up to ±5 V.
; Try: --input 0=dc:-1
form size(150, 380), colour(36, 41, 48, 255)
screw bounds(0, 0, 15, 15)
screw bounds(135, 0, 15, 15)
screw bounds(0, 365, 15, 15)
screw bounds(135, 365, 15, 15)
label bounds(6, 18, 138, 16), text("GRANULAR"), fontcolour(255, 255, 255, 255)
rslider bounds(14, 44, 46, 66), channel("density"), range(2, 200, 40, 1, 0.1), value(40), text("DENSITY"), colour(200, 204, 210, 255), outlinecolour(20, 22, 26, 255), trackercolour(255, 140, 26, 255), textcolour(230, 232, 235, 255)
rslider bounds(90, 44, 46, 66), channel("size"), range(0.005, 0.5, 0.08, 1, 0.001), value(0.08), text("SIZE"), colour(200, 204, 210, 255), outlinecolour(20, 22, 26, 255), trackercolour(255, 140, 26, 255), textcolour(230, 232, 235, 255)
rslider bounds(14, 124, 46, 66), channel("scatter"), range(0, 1, 0.2, 1, 0.001), value(0.2), text("SCATTER"), colour(200, 204, 210, 255), outlinecolour(20, 22, 26, 255), trackercolour(255, 140, 26, 255), textcolour(230, 232, 235, 255)
rslider bounds(90, 124, 46, 66), channel("level"), range(0, 1, 0.7, 1, 0.001), value(0.7), text("LEVEL"), colour(200, 204, 210, 255), outlinecolour(20, 22, 26, 255), trackercolour(255, 140, 26, 255), textcolour(230, 232, 235, 255)
combobox bounds(14, 206, 122, 20), channel("source"), text("BELL", "GLASS", "REED"), range(1, 3, 1, 1, 1), value(1), colour(20, 22, 26, 255), fontcolour(255, 170, 70, 255)
label bounds(6, 262, 60, 14), text("V/OCT"), fontcolour(230, 232, 235, 255)
cvinput bounds(23, 278, 25, 25), channel("pitch")
label bounds(6, 316, 60, 14), text("OUT L"), fontcolour(255, 170, 70, 255)
label bounds(84, 316, 60, 14), text("OUT R"), fontcolour(255, 170, 70, 255)
cvoutput bounds(23, 332, 25, 25), channel("outL")
cvoutput bounds(101, 332, 25, 25), channel("outR")
<CsoundSynthesizer>
<CsOptions>
</CsOptions>
<CsInstruments>
sr = 48000
ksmps = 16
nchnls = 1
0dbfs = 1

giC4 = 261.6256
; The three sources: inharmonic partials (relative frequency, strength, phase).
giBell ftgen 0, 0, 16384, 9, 1, 1, 0, 2.76, 0.5, 0, 5.4, 0.3, 0, 8.93, 0.15, 0
giGlass ftgen 0, 0, 16384, 9, 1, 1, 0, 3, 0.2, 0, 7, 0.4, 0, 11, 0.25, 0
giReed ftgen 0, 0, 16384, 10, 1, 0.5, 0.33, 0.25, 0.2, 0.16, 0.14, 0.12
giWindow ftgen 0, 0, 8192, 20, 2, 1

instr 1
    kDensity chnget "density"
    kSize chnget "size"
    kScatter chnget "scatter"
    kLevel portk chnget:k("level"), 0.02
    kSource chnget "source"
    aPitch chnget "pitch"

    kFreq limit giC4 * 2 ^ k(aPitch), 20, sr * 0.2
    ; A new source starts the clouds again with that table.
    kChanged changed round(kSource)
    if kChanged == 1 then
        reinit Grains
    endif
Grains:
    iSource chnget "source"
    iChoice limit round(iSource), 1, 3
    iTable = iChoice == 1 ? giBell : (iChoice == 2 ? giGlass : giReed)
    ; Two clouds with different random seeds make the stereo image.
    aLeft grain 1, kFreq, kDensity, 0, kFreq * kScatter, kSize, iTable, giWindow, 0.5
    aRight grain 1, kFreq, kDensity, 0, kFreq * kScatter, kSize, iTable, giWindow, 0.5
    rireturn
    ; Overlapping grains add up: scale by how many overlap, then limit softly to 5 V.
    kOverlap = max(kDensity * kSize, 1)
    aScale = a(kLevel * 5 / sqrt(kOverlap))
    chnset tanh(aLeft * aScale / 5) * 5, "outL"
    chnset tanh(aRight * aScale / 5) * 5, "outR"
endin
</CsInstruments>
<CsScore>
i1 0 z
</CsScore>
</CsoundSynthesizer>
