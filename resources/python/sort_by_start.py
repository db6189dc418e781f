# Sorts the selected rows (every row when nothing is selected) by their start time, the
# third column (p2). Rows without a numeric start keep their order after the others.
import vornsheet

START = 2

sheet = vornsheet.load()
rows = list(sheet.selected_row_range())
if rows:
    events = [list(sheet.data[r]) if r < len(sheet.data) else [] for r in rows]

    def start(event):
        number = vornsheet.to_number(event[START]) if len(event) > START else None
        return (0, number) if number is not None else (1, 0.0)

    events.sort(key=start)  # stable: equal starts keep their order
    sheet.write_rows(events, rows[0])
