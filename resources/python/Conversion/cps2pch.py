# Converts the selected frequencies in Hz into Csound's octave.pitch-class notation
# (8.00 = middle C, 8.09 = A4), the form cpspch reads.
import math
import vornsheet

C0 = 1.02197486  # Hz of octave 0 in Csound's octave notation: cpsoct(8) is middle C


def cps2pch(hz):
    octave = math.log2(hz / C0)
    whole = math.floor(octave)
    semitones = round((octave - whole) * 12, 4)
    if semitones >= 12:
        whole, semitones = whole + 1, semitones - 12
    return whole + semitones / 100.0


vornsheet.convert_selection(cps2pch, 6)
