# Converts the selected frequencies in Hz into MIDI note numbers (A4 = 440 Hz = 69).
import math
import vornsheet


def cps2mid(hz):
    if hz <= 0:
        raise ValueError("not a frequency")
    return 69 + 12 * math.log2(hz / 440.0)


vornsheet.convert_selection(cps2mid, 4)
