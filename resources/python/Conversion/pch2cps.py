# Converts the selected values in Csound's octave.pitch-class notation (8.00 = middle C,
# 8.09 = A4) into frequencies in Hz, as Csound's cpspch does.
import math
import vornsheet


def pch2cps(pch):
    whole = math.floor(pch)
    octave = whole + (pch - whole) * 100 / 12.0
    return 440.0 * 2 ** (octave - 8.75)


vornsheet.convert_selection(pch2cps, 7)
