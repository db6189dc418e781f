# Fills every selected cell with the content of the first selected cell (the top left one).
import vornsheet

sheet = vornsheet.load()
if not sheet.has_selection():
    print("Nothing selected: select the cells to fill.")
else:
    value = sheet.cell(sheet.row, sheet.col)
    if value == "":
        vornsheet.fail("The first selected cell is empty: put the text to copy into it.")
    sheet.write_selection([[value] * sheet.num_cols for _ in range(sheet.num_rows)])
