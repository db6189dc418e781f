"""Support module for Tonelith's event-sheet scripts.

The event sheet runs a script in a fresh directory beside this module and a data module,
vornsheet_data.py, which describes the sheet: the selection (row, col, num_rows, num_cols,
0-based; row is 999999 when nothing is selected), the sheet's size (total_rows, total_cols),
every cell (data_all, a list of rows) and the name of the output file (out_filename).

A script that changes the sheet writes the output file and exits with status 0; a script
that fails writes its reason to standard error and exits with a non-zero status. Typical use:

    import vornsheet
    sheet = vornsheet.load()
    rows = sheet.selection()            # the selected block, a list of rows of values
    ...                                 # change the values
    sheet.write_selection(rows)         # write them back in place
"""

import math
import sys

DATA_FILE = "vornsheet_data.py"
NO_SELECTION = 999999
# The escapes the sheet writes in quoted cells, besides \\, \' and \xNN.
_ESCAPES = {"n": "\n", "r": "\r", "t": "\t"}


def _parse_value(text):
    """A bare cell of the data module: a number when it reads as one, else the text."""
    text = text.strip()
    try:
        value = float(text)
    except ValueError:
        return text
    if math.isfinite(value) and value == int(value) and "." not in text and "e" not in text.lower():
        return int(value)
    return value


def _parse_list(text):
    r"""Reads data_all: rows of cells, each a quoted text or a bare number.

    Parsed by hand, in step with the sheet's writer: a cell is a bare decimal number (an
    integer without leading zeros) or a text in single quotes in which \\, \', \n, \r, \t
    and \xNN are escaped."""
    rows, row, token, depth, i = [], [], None, 0, 0

    def finish():
        nonlocal token
        if token is not None:
            row.append(token if isinstance(token, str) else _parse_value("".join(token)))
            token = None

    while i < len(text):
        ch = text[i]
        if depth == 2 and ch == "'":
            chars, i = [], i + 1
            while i < len(text) and text[i] != "'":
                if text[i] == "\\" and i + 1 < len(text):
                    i += 1
                    escaped = text[i]
                    if escaped == "x" and i + 2 < len(text):
                        chars.append(chr(int(text[i + 1:i + 3], 16)))
                        i += 2
                    else:
                        chars.append(_ESCAPES.get(escaped, escaped))
                else:
                    chars.append(text[i])
                i += 1
            token = "".join(chars)
        elif ch == "[":
            depth += 1
            if depth == 2:
                row = []
        elif ch == "]":
            if depth == 2:
                finish()
                rows.append(row)
            depth -= 1
        elif ch == ",":
            if depth == 2:
                finish()
        elif depth == 2 and not ch.isspace():
            if not isinstance(token, list):
                token = []
            token.append(ch)
        i += 1
    return rows


def _filled_length(values):
    """The number of cells up to the last one that is not empty."""
    length = len(values)
    while length and format_value(values[length - 1]) == "":
        length -= 1
    return length


class Sheet:
    """The sheet as the data module describes it."""

    def __init__(self, values):
        self.row = int(values.get("row", NO_SELECTION))
        self.col = int(values.get("col", NO_SELECTION))
        self.num_rows = int(values.get("num_rows", 0))
        self.num_cols = int(values.get("num_cols", 0))
        self.total_rows = int(values.get("total_rows", 0))
        self.total_cols = int(values.get("total_cols", 0))
        self.data = values.get("data_all", [])
        self.out_filename = values.get("out_filename", "vornsheet_out_data.txt")

    def has_selection(self):
        return self.row != NO_SELECTION and self.num_rows > 0 and self.num_cols > 0

    def cell(self, r, c):
        """The value at row r, column c; "" for an empty or missing cell."""
        if 0 <= r < len(self.data) and 0 <= c < len(self.data[r]):
            return self.data[r][c]
        return ""

    def selection(self):
        """The selected block (the rectangle around every selected cell) as a list of rows."""
        if not self.has_selection():
            return []
        return [[self.cell(r, c) for c in range(self.col, self.col + self.num_cols)]
                for r in range(self.row, self.row + self.num_rows)]

    def selected_row_range(self):
        """The rows that hold a selected cell, or every row when nothing is selected."""
        if self.has_selection():
            return range(self.row, self.row + self.num_rows)
        return range(self.total_rows)

    def write_selection(self, rows):
        """Writes `rows` over the selected block."""
        write(rows, self.row, self.col, self.num_rows, self.num_cols, self.out_filename)

    def write_rows(self, rows, first_row):
        """Writes whole rows from `first_row` on: as many columns as the longest of the new
        rows and of the rows they replace, so that no old field is left behind and no empty
        cell is added after the last field."""
        width = max([_filled_length(values) for values in rows] + [1])
        for r in range(first_row, min(first_row + len(rows), len(self.data))):
            width = max(width, _filled_length(self.data[r]))
        write(rows, first_row, 0, len(rows), width, self.out_filename)


def load(path=DATA_FILE):
    """Reads the data module of this run."""
    values = {}
    with open(path, encoding="utf-8") as f:
        text = f.read()
    head, _, rest = text.partition("data_all = ")
    data, _, tail = rest.partition("\nout_filename = ")
    for line in head.splitlines():
        name, _, value = line.partition(" = ")
        if name:
            values[name.strip()] = int(value)
    values["data_all"] = _parse_list(data)
    values["out_filename"] = tail.strip().strip("'") or "vornsheet_out_data.txt"
    return Sheet(values)


def format_value(value):
    """The text of a cell value as the sheet shows it."""
    if isinstance(value, float):
        if not math.isfinite(value) or abs(value) >= 1e15 or 0 < abs(value) < 1e-6:
            return repr(value)
        if value == int(value):
            return str(int(value))
        return ("%.10f" % value).rstrip("0").rstrip(".")
    return str(value)


def write(rows, row, col, num_rows, num_cols, filename="vornsheet_out_data.txt"):
    """Writes the output file: `rows` go into the sheet from (row, col), num_rows by num_cols.

    The sheet splits each line at blanks, so a row may not hold an empty cell before a filled
    one: that would move the cells after it. Such a row ends the script with an error."""
    lines = []
    for values in rows:
        texts = [format_value(v) for v in values]
        while texts and texts[-1] == "":
            texts.pop()
        if "" in texts:
            fail("A row holds an empty cell between filled cells; fill it or select fewer cells.")
        lines.append(" ".join(texts))
    with open(filename, "w", encoding="utf-8", newline="\n") as f:
        f.write("__@ %d %d %d %d\n" % (row, col, num_rows, num_cols))
        for line in lines:
            f.write(line + "\n")


def fail(message):
    """Ends the script with an error that the sheet shows (in debug mode) or logs."""
    sys.stderr.write(message + "\n")
    sys.exit(1)


def to_number(value):
    """The value as a float, or None when it is not a number."""
    if isinstance(value, (int, float)):
        return float(value)
    try:
        return float(value)
    except (TypeError, ValueError):
        return None


def convert_selection(function, decimals):
    """Replaces every number of the selected block by function(number), rounded to `decimals`
    places; other cells stay as they are. Without a selection the sheet is left alone."""
    sheet = load()
    if not sheet.has_selection():
        print("Nothing selected: select the cells to convert.")
        return
    rows = []
    for values in sheet.selection():
        converted = []
        for value in values:
            number = to_number(value)
            if number is None or not math.isfinite(number):
                converted.append(value)
                continue
            try:
                converted.append(round(function(number), decimals))
            except (ValueError, ZeroDivisionError, OverflowError):
                fail("Cannot convert %s." % format_value(value))
        rows.append(converted)
    sheet.write_selection(rows)
