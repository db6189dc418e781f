# Checks that scripts can open windows: shows the size of the sheet and of the selection
# in a small Tk window. The sheet is not changed.
import sys
import vornsheet

try:
    import tkinter
except ImportError:
    vornsheet.fail("tkinter is not installed for this Python.")

sheet = vornsheet.load()
text = "The sheet has %d rows and %d columns." % (sheet.total_rows, sheet.total_cols)
if sheet.has_selection():
    text += "\n%d by %d cells are selected." % (sheet.num_rows, sheet.num_cols)
try:
    root = tkinter.Tk()
except tkinter.TclError as error:
    vornsheet.fail("Cannot open a window: %s" % error)
root.title("Tk test")
tkinter.Label(root, text=text, padx=20, pady=10).pack()
tkinter.Button(root, text="OK", command=root.destroy).pack(pady=(0, 10))
root.mainloop()
print(text)
