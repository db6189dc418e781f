# Converts the selected frequencies in Hz into Csound's octave.pitch-class notation
# (8.00 = middle C, 8.09 = A4), the form cpspch reads.
import math
import vornsheet


def cps2pch(hz):
    if hz <= 0:
        raise ValueError("not a frequency")
    octave = 8.75 + math.log2(hz / 440.0)
    whole = math.floor(octave)
    semitones = round((octave - whole) * 12, 4)
    if semitones >= 12:  # just below a whole octave: 8.00, never 7.12
        whole, semitones = whole + 1, semitones - 12
    return whole + semitones / 100.0


vornsheet.convert_selection(cps2pch, 6)
