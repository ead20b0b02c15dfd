#!/usr/bin/python3
"""Prints what a workbook holds, as the tests compare it.

    read_xlsx.py FILE ROWS COLUMNS   the sheet names, then one line a cell of
                                     the first sheet (text as JSON, type,
                                     number format, border sides left right
                                     top bottom), then the column settings
    read_xlsx.py FILE --extent       the first sheet's last row and column
    read_xlsx.py FILE --borders CELL...
                                     each cell's four border sides with
                                     their colours (style:RGB)
    read_xlsx.py FILE --texts        for large sheets: the first sheet's
                                     extent, how many cells have a border
                                     on all four sides, then one line a cell
                                     that holds a text (text as JSON), in
                                     the sheet's order

openpyxl hands back a cell's text as it stands in the file; a spreadsheet
program reads the format's escapes (_xHHHH_) as the characters they stand
for, and so does this script.
"""
import json
import re
import sys

import openpyxl

ESCAPE = re.compile("_x([0-9A-Fa-f]{4})_")


def decoded(text):
    return ESCAPE.sub(lambda m: chr(int(m.group(1), 16)), text)


def texts(path):
    book = openpyxl.load_workbook(path, read_only=True)
    sheet = book.worksheets[0]
    print("extent", sheet.max_row, sheet.max_column)
    bordered = 0
    lines = []
    for row in sheet.iter_rows():
        for cell in row:
            b = getattr(cell, "border", None)
            if b is not None and all(s.style for s in (b.left, b.right, b.top, b.bottom)):
                bordered += 1
            if isinstance(cell.value, str):
                lines.append("%s %s" % (cell.coordinate, json.dumps(decoded(cell.value))))
    print("bordered", bordered)
    print("\n".join(lines))


def main():
    if sys.argv[2] == "--texts":
        texts(sys.argv[1])
        return
    book = openpyxl.load_workbook(sys.argv[1])
    sheet = book.worksheets[0]
    if sys.argv[2] == "--extent":
        print("extent", sheet.max_row, sheet.max_column)
        return
    if sys.argv[2] == "--borders":
        for at in sys.argv[3:]:
            b = sheet[at].border
            sides = []
            for s in (b.left, b.right, b.top, b.bottom):
                colour = s.color.rgb if s.color is not None and s.color.type == "rgb" else "auto"
                sides.append("%s:%s" % (s.style or "-", colour if s.style else "-"))
            print(at, " ".join(sides))
        return
    rows, columns = int(sys.argv[2]), int(sys.argv[3])
    print("sheets", json.dumps(book.sheetnames))
    for row in sheet.iter_rows(min_row=1, max_row=rows, max_col=columns):
        for cell in row:
            value = cell.value
            if isinstance(value, str):
                value = decoded(value)
            b = cell.border
            sides = " ".join(s.style or "-" for s in (b.left, b.right, b.top, b.bottom))
            print(cell.coordinate, json.dumps(value), cell.data_type, cell.number_format, sides)
    for key in sorted(sheet.column_dimensions, key=lambda k: sheet.column_dimensions[k].min or 0):
        d = sheet.column_dimensions[key]
        print("col", d.min, d.max, d.width, d.hidden)


main()
