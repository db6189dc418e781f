<CsoundSynthesizer>
<CsOptions>
-odac -d
</CsOptions>
<CsInstruments>
sr = 44100
ksmps = 64
nchnls = 2
0dbfs = 1

; A slowly breathing FM pad: the knob sets the pitch, the slider the level,
; the pad the modulation; the meter and the display show what comes out.
instr 1
  kfreq chnget "freq"
  kamp chnget "amp"
  kindex chnget "index"
  kratio chnget "ratio"
  klfo lfo 0.5, 0.2
  asig foscili kamp, port(kfreq, 0.05), 1, 1 + kratio * 3, kindex * 8 + klfo
  krms rms asig
  chnset krms * 4, "level"
  outvalue "readout", sprintfk("%.1f Hz", kfreq)
  outs asig, asig
endin
</CsInstruments>
<CsScore>
f 1 0 16384 10 1
i 1 0 3600
</CsScore>
</CsoundSynthesizer>
<bsbPanel>
 <label>Widgets</label>
 <objectName/>
 <x>100</x>
 <y>100</y>
 <width>420</width>
 <height>360</height>
 <visible>true</visible>
 <uuid/>
<bgcolor mode="background">
   <r>236</r>
   <g>236</g>
   <b>240</b>
 </bgcolor>
 <bsbObject type="BSBLabel" version="2">
  <objectName></objectName>
  <x>14</x>
  <y>8</y>
  <width>200</width>
  <height>28</height>
  <uuid>{5c1e0000-0000-4000-8000-000000000001}</uuid>
  <visible>true</visible>
  <midichan>0</midichan>
  <midicc>0</midicc>
  <description/>
  <label>FM pad</label>
  <alignment>left</alignment>
  <valignment>top</valignment>
  <font>Liberation Sans</font>
  <fontsize>16</fontsize>
  <precision>3</precision>
  <color>
   <r>40</r>
   <g>40</g>
   <b>40</b>
  </color>
  <bgcolor mode="nobackground">
   <r>255</r>
   <g>255</g>
   <b>255</b>
  </bgcolor>
  <bordermode>false</bordermode>
  <borderradius>1</borderradius>
  <borderwidth>0</borderwidth>
 </bsbObject>
 <bsbObject type="BSBLabel" version="2">
  <objectName></objectName>
  <x>30</x>
  <y>128</y>
  <width>60</width>
  <height>20</height>
  <uuid>{5c1e0000-0000-4000-8000-000000000002}</uuid>
  <visible>true</visible>
  <midichan>0</midichan>
  <midicc>0</midicc>
  <description/>
  <label>pitch</label>
  <alignment>left</alignment>
  <valignment>top</valignment>
  <font>Liberation Sans</font>
  <fontsize>10</fontsize>
  <precision>3</precision>
  <color>
   <r>40</r>
   <g>40</g>
   <b>40</b>
  </color>
  <bgcolor mode="nobackground">
   <r>255</r>
   <g>255</g>
   <b>255</b>
  </bgcolor>
  <bordermode>false</bordermode>
  <borderradius>1</borderradius>
  <borderwidth>0</borderwidth>
 </bsbObject>
 <bsbObject type="BSBKnob" version="2">
  <objectName>freq</objectName>
  <x>14</x>
  <y>40</y>
  <width>90</width>
  <height>90</height>
  <uuid>{5c1e0000-0000-4000-8000-000000000003}</uuid>
  <visible>true</visible>
  <midichan>0</midichan>
  <midicc>0</midicc>
  <description/>
  <minimum>110.00000000</minimum>
  <maximum>880.00000000</maximum>
  <value>220.00000000</value>
  <mode>lin</mode>
  <mouseControl act="">continuous</mouseControl>
  <resolution>1.00000000</resolution>
  <randomizable group="0">false</randomizable>
  <color>
   <r>245</r>
   <g>124</g>
   <b>0</b>
  </color>
  <textcolor>#512900</textcolor>
  <border>0</border>
  <borderColor>#512900</borderColor>
  <showvalue>true</showvalue>
  <flatstyle>true</flatstyle>
  <integerMode>false</integerMode>
 </bsbObject>
 <bsbObject type="BSBLabel" version="2">
  <objectName></objectName>
  <x>112</x>
  <y>190</y>
  <width>50</width>
  <height>20</height>
  <uuid>{5c1e0000-0000-4000-8000-000000000004}</uuid>
  <visible>true</visible>
  <midichan>0</midichan>
  <midicc>0</midicc>
  <description/>
  <label>level</label>
  <alignment>left</alignment>
  <valignment>top</valignment>
  <font>Liberation Sans</font>
  <fontsize>10</fontsize>
  <precision>3</precision>
  <color>
   <r>40</r>
   <g>40</g>
   <b>40</b>
  </color>
  <bgcolor mode="nobackground">
   <r>255</r>
   <g>255</g>
   <b>255</b>
  </bgcolor>
  <bordermode>false</bordermode>
  <borderradius>1</borderradius>
  <borderwidth>0</borderwidth>
 </bsbObject>
 <bsbObject type="BSBVSlider" version="2">
  <objectName>amp</objectName>
  <x>120</x>
  <y>40</y>
  <width>24</width>
  <height>150</height>
  <uuid>{5c1e0000-0000-4000-8000-000000000005}</uuid>
  <visible>true</visible>
  <midichan>0</midichan>
  <midicc>0</midicc>
  <description/>
  <minimum>0.00000000</minimum>
  <maximum>0.50000000</maximum>
  <value>0.25000000</value>
  <mode>lin</mode>
  <mouseControl act="jump">continuous</mouseControl>
  <resolution>-1.00000000</resolution>
  <randomizable group="0">false</randomizable>
 </bsbObject>
 <bsbObject type="BSBLabel" version="2">
  <objectName></objectName>
  <x>180</x>
  <y>190</y>
  <width>120</width>
  <height>20</height>
  <uuid>{5c1e0000-0000-4000-8000-000000000006}</uuid>
  <visible>true</visible>
  <midichan>0</midichan>
  <midicc>0</midicc>
  <description/>
  <label>index / ratio</label>
  <alignment>left</alignment>
  <valignment>top</valignment>
  <font>Liberation Sans</font>
  <fontsize>10</fontsize>
  <precision>3</precision>
  <color>
   <r>40</r>
   <g>40</g>
   <b>40</b>
  </color>
  <bgcolor mode="nobackground">
   <r>255</r>
   <g>255</g>
   <b>255</b>
  </bgcolor>
  <bordermode>false</bordermode>
  <borderradius>1</borderradius>
  <borderwidth>0</borderwidth>
 </bsbObject>
 <bsbObject type="BSBController" version="2">
  <objectName>index</objectName>
  <x>170</x>
  <y>40</y>
  <width>150</width>
  <height>150</height>
  <uuid>{5c1e0000-0000-4000-8000-000000000007}</uuid>
  <visible>true</visible>
  <midichan>0</midichan>
  <midicc>0</midicc>
  <description/>
  <objectName2>ratio</objectName2>
  <xMin>0.00000000</xMin>
  <xMax>1.00000000</xMax>
  <yMin>0.00000000</yMin>
  <yMax>1.00000000</yMax>
  <xValue>0.35000000</xValue>
  <yValue>0.40000000</yValue>
  <type>crosshair</type>
 </bsbObject>
 <bsbObject type="BSBController" version="2">
  <objectName>levelx</objectName>
  <x>340</x>
  <y>40</y>
  <width>30</width>
  <height>150</height>
  <uuid>{5c1e0000-0000-4000-8000-000000000008}</uuid>
  <visible>true</visible>
  <midichan>0</midichan>
  <midicc>0</midicc>
  <description/>
  <objectName2>level</objectName2>
  <xMin>0.00000000</xMin>
  <xMax>1.00000000</xMax>
  <yMin>0.00000000</yMin>
  <yMax>1.00000000</yMax>
  <xValue>0.00000000</xValue>
  <yValue>0.00000000</yValue>
  <type>fill</type>
 </bsbObject>
 <bsbObject type="BSBDisplay" version="2">
  <objectName>readout</objectName>
  <x>14</x>
  <y>150</y>
  <width>90</width>
  <height>26</height>
  <uuid>{5c1e0000-0000-4000-8000-000000000009}</uuid>
  <visible>true</visible>
  <midichan>0</midichan>
  <midicc>0</midicc>
  <description/>
  <label>220.0 Hz</label>
  <bgcolor mode="background">
   <r>210</r>
   <g>220</g>
   <b>232</b>
  </bgcolor>
 </bsbObject>
 <bsbObject type="BSBScope" version="2">
  <objectName></objectName>
  <x>14</x>
  <y>220</y>
  <width>380</width>
  <height>120</height>
  <uuid>{5c1e0000-0000-4000-8000-000000000010}</uuid>
  <visible>true</visible>
  <midichan>0</midichan>
  <midicc>0</midicc>
  <description/>
  <value>-255.00000000</value>
  <type>scope</type>
  <zoomx>2.00000000</zoomx>
 </bsbObject>
</bsbPanel>
<bsbPresets>
</bsbPresets>
