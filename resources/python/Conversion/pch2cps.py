# Converts the selected values in Csound's octave.pitch-class notation (8.00 = middle C)
# into frequencies in Hz, as cpspch does.
import math
import vornsheet

C0 = 1.02197486  # Hz of octave 0 in Csound's octave notation


def pch2cps(pch):
    whole = math.floor(pch)
    octave = whole + (pch - whole) * 100 / 12.0
    return C0 * 2 ** octave


vornsheet.convert_selection(pch2cps, 4)
