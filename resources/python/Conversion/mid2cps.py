# Converts the selected MIDI note numbers into frequencies in Hz (69 = A4 = 440 Hz), as
# Csound's cpsmidinn does.
import vornsheet


def mid2cps(note):
    return 440.0 * 2 ** ((note - 69) / 12.0)


vornsheet.convert_selection(mid2cps, 7)
