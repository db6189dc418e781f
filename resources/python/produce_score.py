# Produces a sequence of events from the first selected row: every selected row becomes a
# copy of it, each starting when the one before ends (p2 of the next = p2 + p3 of the last).
import vornsheet

START, DURATION = 2, 3

sheet = vornsheet.load()
if not sheet.has_selection():
    print("Nothing selected: select the rows to fill, the first holding the model event.")
else:
    first = sheet.row
    model = list(sheet.data[first]) if first < len(sheet.data) else []
    start = vornsheet.to_number(model[START]) if len(model) > START else None
    duration = vornsheet.to_number(model[DURATION]) if len(model) > DURATION else None
    if start is None or duration is None:
        vornsheet.fail("The first selected row needs a numeric start (p2) and duration (p3).")
    events = []
    for n in range(sheet.num_rows):
        event = list(model)
        event[START] = start + n * duration
        events.append(event)
    sheet.write_rows(events, first)
