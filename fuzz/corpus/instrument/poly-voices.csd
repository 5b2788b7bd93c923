form size(180, 380), voice("Voice")
cvinput bounds(19, 338, 25, 25), channel("pitch"), poly(16)
cvinput bounds(78, 338, 25, 25), channel("pitch1")
cvoutput bounds(137, 338, 25, 25), channel("out"), poly(4)
rslider bounds(10, 10, 50, 50), channel("out1"), range(0, 1, 0.5)
<CsoundSynthesizer>
