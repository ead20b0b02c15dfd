#!/usr/bin/env python3
"""Reads back with openpyxl the workbooks that workbook_host.exe wrote with
the Windows kit's C library under Wine (in the folder given): numbers as
numbers showing the decimals they were written with, codes with leading
zeros and 18-digit IDs as the same texts, dates as dates, a formula's text
as text, the bold and frozen header, the filter over the table, the widths;
typed cells as their kinds (a double exactly); and the options. Exits 77
when openpyxl is missing (the witness).

usage: check_workbook.py FOLDER
"""
import datetime
import os
import sys


def main():
    try:
        import openpyxl
    except ImportError:
        print("openpyxl is missing")
        return 77
    folder = sys.argv[1]
    failures = []

    def expect(book, sheet, cells):
        for ref, (value, kind, number_format) in cells.items():
            cell = sheet[ref]
            if cell.value != value or type(cell.value) is not kind:
                failures.append(f"{book} {ref}: {cell.value!r}, not {value!r}")
            if kind is str and cell.data_type != "s":
                failures.append(f"{book} {ref}: of data type {cell.data_type!r}, not a text")
            if number_format and cell.number_format != number_format:
                failures.append(f"{book} {ref}: the format {cell.number_format!r}, not {number_format!r}")

    def frame(book, sheet, name, frozen, bold, auto_filter, rows, columns):
        if sheet.title != name:
            failures.append(f"{book}: the sheet is {sheet.title!r}, not {name!r}")
        if sheet.freeze_panes != frozen:
            failures.append(f"{book}: the frozen pane is {sheet.freeze_panes!r}, not {frozen!r}")
        if sheet.auto_filter.ref != auto_filter:
            failures.append(f"{book}: the filter is {sheet.auto_filter.ref!r}, not {auto_filter!r}")
        header = [bool(sheet.cell(1, c).font.b) for c in range(1, columns + 1)]
        if header != [bold] * columns:
            failures.append(f"{book}: the header's bold {header}")
        if (sheet.max_row, sheet.max_column) != (rows, columns):
            failures.append(f"{book}: {sheet.max_row} rows of {sheet.max_column} columns")

    day = datetime.datetime
    path = os.path.join(folder, "table.xlsx")
    book = openpyxl.load_workbook(path)
    if len(book.worksheets) != 1:
        failures.append(f"table.xlsx: sheets {book.sheetnames}")
    sheet = book.worksheets[0]
    frame("table.xlsx", sheet, "Sheet1", "A2", True, "A1:E4", 4, 5)
    expect("table.xlsx", sheet, {
        "A1": ("编号", str, None), "E1": ("身份证号", str, None),
        "A2": ("00123", str, None), "A3": ("04567", str, None), "A4": ("10000", str, None),
        "B2": (1.5, float, "0.00"), "B3": (1234.5, float, "0.0"), "B4": (0.25, float, "0.00"),
        "C2": (day(2024, 2, 29), day, None), "C3": (day(1999, 12, 31), day, None),
        "D2": ("张伟", str, None), "D4": ("=1+1", str, None),
        "E2": ("110101199003070011", str, None), "E4": ("440301200001010033", str, None),
    })
    widths = {c: sheet.column_dimensions[c].width for c in "AE"}
    if not widths["E"] > widths["A"]:
        failures.append(f"table.xlsx: the 18-digit column is no wider than the 5-digit one: {widths}")

    sheet = openpyxl.load_workbook(os.path.join(folder, "typed.xlsx")).worksheets[0]
    frame("typed.xlsx", sheet, "Sheet1", "A2", True, "A1:D3", 3, 4)
    expect("typed.xlsx", sheet, {
        "A2": (0.1 + 0.2, float, "General"), "B2": (True, bool, None), "C2": (day(2024, 2, 29), day, None),
        "D2": ("007", str, None), "A3": (2.5, float, "0.00"), "B3": (False, bool, None),
        "D3": ("中文", str, None),
    })
    if sheet["C3"].value is not None:
        failures.append(f"typed.xlsx C3: {sheet['C3'].value!r}, not an empty cell")

    sheet = openpyxl.load_workbook(os.path.join(folder, "options.xlsx")).worksheets[0]
    frame("options.xlsx", sheet, "数据", None, False, None, 4, 5)
    expect("options.xlsx", sheet, {"B2": ("1.50", str, None), "A2": ("00123", str, None),
                                   "C2": (day(2024, 2, 29), day, None)})

    if failures:
        print("\n".join(failures))
        return 1
    print("table.xlsx, typed.xlsx and options.xlsx read back as written")
    return 0


if __name__ == "__main__":
    sys.exit(main())
