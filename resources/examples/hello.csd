<CsoundSynthesizer>
<CsOptions>
-odac
</CsOptions>
<CsInstruments>
; A first Csound document: one instrument playing three notes of a rising fifth.

sr = 44100
ksmps = 64
nchnls = 2
0dbfs = 1

instr 1
  ; p4: pitch in octave-point-pitch-class notation, p5: level from 0 to 1
  kenv linseg 0, 0.02, p5, p3 - 0.12, p5 * 0.6, 0.1, 0
  asig vco2 kenv, cpspch(p4), 12
  asig moogladder asig, 2000, 0.3
  outs asig, asig
endin
</CsInstruments>
<CsScore>
i 1 0 1 8.00 0.4
i 1 1 1 8.07 0.4
i 1 2 2 9.00 0.3
</CsScore>
</CsoundSynthesizer>
