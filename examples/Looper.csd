; Looper: records a loop of its input and plays it back at any speed, with a tape-reel picture.
; IN takes audio (±5 V). A rising edge at REC (above 1 V) or a press of RECORD records the next
; LENGTH seconds; the loop then repeats until the next recording. SPEED plays it from an octave
; down to an octave up (-1 plays it backwards), and MIX blends the input with the loop.
; Try: --input 0=sine:220:5 --input 1=dc:5
form size(135, 380), colour(36, 41, 48, 255)
screw bounds(0, 0, 15, 15)
screw bounds(120, 0, 15, 15)
screw bounds(0, 365, 15, 15)
screw bounds(120, 365, 15, 15)
label bounds(6, 18, 123, 16), text("LOOPER"), fontcolour(255, 255, 255, 255)
image bounds(14, 40, 108, 54), file("res/Reels.svg")
button bounds(14, 102, 70, 20), channel("record"), text("RECORD", "RECORD"), colour:0(20, 22, 26, 255), colour:1(255, 140, 26, 255), fontcolour(230, 232, 235, 255)
light bounds(100, 107, 10, 10), channel("recording"), colour(255, 40, 40, 255)
rslider bounds(14, 132, 46, 66), channel("length"), range(0.25, 4, 1, 1, 0.25), value(1), text("LENGTH"), colour(200, 204, 210, 255), outlinecolour(20, 22, 26, 255), trackercolour(255, 140, 26, 255), textcolour(230, 232, 235, 255)
rslider bounds(76, 132, 46, 66), channel("speed"), range(-1, 2, 1, 1, 0.001), value(1), text("SPEED"), colour(200, 204, 210, 255), outlinecolour(20, 22, 26, 255), trackercolour(255, 140, 26, 255), textcolour(230, 232, 235, 255)
rslider bounds(14, 208, 46, 66), channel("mix"), range(0, 1, 0.5, 1, 0.001), value(0.5), text("MIX"), colour(200, 204, 210, 255), outlinecolour(20, 22, 26, 255), trackercolour(255, 140, 26, 255), textcolour(230, 232, 235, 255)
rslider bounds(76, 208, 46, 66), channel("fade"), range(0.001, 0.1, 0.01, 1, 0.001), value(0.01), text("FADE"), colour(200, 204, 210, 255), outlinecolour(20, 22, 26, 255), trackercolour(255, 140, 26, 255), textcolour(230, 232, 235, 255)
label bounds(6, 290, 40, 14), text("IN"), fontcolour(230, 232, 235, 255)
label bounds(47, 290, 40, 14), text("REC"), fontcolour(230, 232, 235, 255)
label bounds(88, 290, 40, 14), text("OUT"), fontcolour(255, 170, 70, 255)
cvinput bounds(14, 306, 25, 25), channel("in")
cvinput bounds(55, 306, 25, 25), channel("rec")
cvoutput bounds(96, 306, 25, 25), channel("out")
<CsoundSynthesizer>
<CsOptions>
</CsOptions>
<CsInstruments>
sr = 48000
ksmps = 16
nchnls = 1
0dbfs = 1

; Up to 4 s of loop, at any rate the host runs at.
giLoop ftgen 0, 0, -4 * sr, 2, 0

instr 1
    kRecord chnget "record"
    kLength chnget "length"
    kSpeed chnget "speed"
    kMix portk chnget:k("mix"), 0.02
    kFade chnget "fade"
    aIn chnget "in"
    aRec chnget "rec"

    ; A new take starts on a rising edge of either; LENGTH is read when it starts.
    kStart trigger max(k(aRec) > 1 ? 1 : 0, kRecord), 0.5, 0
    kRecording init 0
    kWritten init 0
    kLoopLength init 0
    if kStart == 1 then
        kRecording = 1
        kWritten = 0
        kLoopLength = int(kLength * sr)
    endif
    chnset kRecording, "recording"

    aWriteIndex = kWritten + line:a(0, 1 / kr, ksmps)
    if kRecording == 1 then
        tablew aIn, aWriteIndex, giLoop
        kWritten += ksmps
        if kWritten >= kLoopLength then
            kRecording = 0
        endif
    endif

    ; The play head runs over the recorded length only; a fade at the seam hides the jump.
    kPlayable = kLoopLength
    if kRecording == 1 then
        kPlayable = kWritten
    endif
    kPlayable = max(kPlayable, ksmps)
    aPhase phasor kSpeed * sr / kPlayable
    aLoop tablei aPhase * kPlayable, giLoop
    kFadeFraction = min(kFade * sr / kPlayable, 0.5)
    aRise limit aPhase / kFadeFraction, 0, 1
    aFall limit (1 - aPhase) / kFadeFraction, 0, 1
    aLoop *= aRise * aFall
    chnset aIn * (1 - kMix) + aLoop * kMix, "out"
endin
</CsInstruments>
<CsScore>
i1 0 z
</CsScore>
</CsoundSynthesizer>
