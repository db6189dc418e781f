<CsoundSynthesizer>
<CsOptions>
-odac
</CsOptions>
<CsInstruments>
; Tonelith's audio and MIDI test.
; Plays a short tone on the left, then the right, then both output channels, and
; then answers every note of the MIDI input with a soft tone, showing its note
; number and velocity in the widget panel and in the console. Stop the run when done.

sr = 44100
ksmps = 64
nchnls = 2
0dbfs = 1

massign 0, 2
chn_k "level", 1
chn_S "status", 2
chn_k "note", 2
chn_k "velocity", 2
chnset 0.5, "level"

; One test tone. p4: 1 left, 2 right, 3 both channels.
instr 1
  if p4 == 1 then
    Swhere = "left channel"
  elseif p4 == 2 then
    Swhere = "right channel"
  else
    Swhere = "both channels"
  endif
  printf_i "Test tone: %s\n", 1, Swhere
  chnset Swhere, "status"
  klevel chnget "level"
  kenv linseg 0, 0.05, 1, p3 - 0.1, 1, 0.05, 0
  asig poscil 0.3 * klevel * kenv, 440
  ileft = (p4 == 2 ? 0 : 1)
  iright = (p4 == 1 ? 0 : 1)
  outs asig * ileft, asig * iright
endin

; Every MIDI note, on any channel.
instr 2
  inote notnum
  ivel veloc 0, 127
  chnset inote, "note"
  chnset ivel, "velocity"
  printf_i "MIDI note %d, velocity %d\n", 1, inote, ivel
  klevel chnget "level"
  kenv madsr 0.01, 0.1, 0.7, 0.2
  asig vco2 0.2 * klevel * kenv * ivel / 127, cpsmidinn(inote), 12
  asig butterlp asig, 3000
  outs asig, asig
endin

; Tells that the channel test is over and the MIDI input is listened to.
instr 3
  prints "Channel test done. Play your MIDI keyboard to test the MIDI input.\n"
  chnset "waiting for MIDI notes", "status"
endin
</CsInstruments>
<CsScore>
i 1 0 1.5 1
i 1 2 1.5 2
i 1 4 1.5 3
i 3 6 0
f 0 3600
</CsScore>
</CsoundSynthesizer>
<bsbPanel>
<label>Audio and MIDI test</label>
<objectName/>
<x>100</x>
<y>100</y>
<width>400</width>
<height>240</height>
<visible>true</visible>
<uuid/>
<bgcolor mode="background">
<r>240</r>
<g>240</g>
<b>240</b>
</bgcolor>
<bsbObject type="BSBLabel" version="2">
    <objectName/>
    <x>10</x>
    <y>10</y>
    <width>380</width>
    <height>30</height>
    <uuid/>
    <visible>true</visible>
    <midichan>0</midichan>
    <midicc>-3</midicc>
    <description/>
    <label>Audio and MIDI test</label>
    <alignment>center</alignment>
    <fontsize>14</fontsize>
</bsbObject>
<bsbObject type="BSBLabel" version="2">
    <objectName/>
    <x>10</x>
    <y>55</y>
    <width>80</width>
    <height>25</height>
    <uuid/>
    <visible>true</visible>
    <midichan>0</midichan>
    <midicc>-3</midicc>
    <description/>
    <label>Level</label>
    <alignment>left</alignment>
    <fontsize>10</fontsize>
</bsbObject>
<bsbObject type="BSBHSlider" version="2">
    <objectName>level</objectName>
    <x>100</x>
    <y>55</y>
    <width>290</width>
    <height>25</height>
    <uuid/>
    <visible>true</visible>
    <midichan>0</midichan>
    <midicc>-3</midicc>
    <description>Output level of the test tones</description>
    <minimum>0.00000000</minimum>
    <maximum>1.00000000</maximum>
    <value>0.50000000</value>
    <mode>lin</mode>
    <mouseControl act="jump">continuous</mouseControl>
    <resolution>-1.00000000</resolution>
    <randomizable group="0">false</randomizable>
</bsbObject>
<bsbObject type="BSBLabel" version="2">
    <objectName/>
    <x>10</x>
    <y>95</y>
    <width>80</width>
    <height>25</height>
    <uuid/>
    <visible>true</visible>
    <midichan>0</midichan>
    <midicc>-3</midicc>
    <description/>
    <label>Playing</label>
    <alignment>left</alignment>
    <fontsize>10</fontsize>
</bsbObject>
<bsbObject type="BSBDisplay" version="2">
    <objectName>status</objectName>
    <x>100</x>
    <y>95</y>
    <width>290</width>
    <height>25</height>
    <uuid/>
    <visible>true</visible>
    <midichan>0</midichan>
    <midicc>-3</midicc>
    <description/>
    <label/>
    <alignment>left</alignment>
    <fontsize>10</fontsize>
</bsbObject>
<bsbObject type="BSBLabel" version="2">
    <objectName/>
    <x>10</x>
    <y>135</y>
    <width>80</width>
    <height>25</height>
    <uuid/>
    <visible>true</visible>
    <midichan>0</midichan>
    <midicc>-3</midicc>
    <description/>
    <label>MIDI note</label>
    <alignment>left</alignment>
    <fontsize>10</fontsize>
</bsbObject>
<bsbObject type="BSBDisplay" version="2">
    <objectName>note</objectName>
    <x>100</x>
    <y>135</y>
    <width>80</width>
    <height>25</height>
    <uuid/>
    <visible>true</visible>
    <midichan>0</midichan>
    <midicc>-3</midicc>
    <description/>
    <label/>
    <alignment>left</alignment>
    <fontsize>10</fontsize>
</bsbObject>
<bsbObject type="BSBLabel" version="2">
    <objectName/>
    <x>200</x>
    <y>135</y>
    <width>80</width>
    <height>25</height>
    <uuid/>
    <visible>true</visible>
    <midichan>0</midichan>
    <midicc>-3</midicc>
    <description/>
    <label>Velocity</label>
    <alignment>left</alignment>
    <fontsize>10</fontsize>
</bsbObject>
<bsbObject type="BSBDisplay" version="2">
    <objectName>velocity</objectName>
    <x>290</x>
    <y>135</y>
    <width>100</width>
    <height>25</height>
    <uuid/>
    <visible>true</visible>
    <midichan>0</midichan>
    <midicc>-3</midicc>
    <description/>
    <label/>
    <alignment>left</alignment>
    <fontsize>10</fontsize>
</bsbObject>
</bsbPanel>
