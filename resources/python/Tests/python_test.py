# Checks that the sheet can run Python scripts: prints what the script was given and
# writes the selection back unchanged.
import sys
import vornsheet

sheet = vornsheet.load()
print("Python %s" % sys.version.split()[0])
print("Sheet: %d rows, %d columns" % (sheet.total_rows, sheet.total_cols))
if sheet.has_selection():
    print("Selection: row %d, column %d, %d by %d"
          % (sheet.row, sheet.col, sheet.num_rows, sheet.num_cols))
    sheet.write_selection(sheet.selection())
else:
    print("Nothing selected")
