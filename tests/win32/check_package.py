#!/usr/bin/env python3
"""Reads back what package_host.exe wrote with the Windows build's package
writer (in the folder given): the parts of parts.zip and parts64.zip with
Python's zipfile, compared with the same parts made here, and book.xlsx with
openpyxl. Exits 77 when openpyxl is missing (the witness).

usage: check_package.py FOLDER
"""
import os
import struct
import sys
import zipfile


def repetitive():
    return "".join(f'<c r="A{i}"><v>{i * 7 % 1000}</v></c>' for i in range(250000)).encode()


def noise():
    out = bytearray(3 << 20)
    x = 1
    for i in range(len(out)):
        x = (x * 1103515245 + 12345) & 0xFFFFFFFF
        out[i] = (x >> 16) & 0xFF
    return bytes(out)


PARTS = [("a.xml", repetitive()), ("dir/noise.bin", noise()), ("empty", b""), ("small.txt", b"small\n")]


def zip64_extra(extra):
    """Whether an extra field holds the Zip64 record (header id 1)."""
    at = 0
    while at + 4 <= len(extra):
        tag, size = struct.unpack_from("<HH", extra, at)
        if tag == 1:
            return True
        at += 4 + size
    return False


def check_zip(path, forced):
    failures = []
    with zipfile.ZipFile(path) as z:
        bad = z.testzip()
        if bad:
            failures.append(f"{path}: {bad} fails its check sum")
        names = [i.filename for i in z.infolist()]
        if names != [n for n, _ in PARTS]:
            failures.append(f"{path}: parts {names}")
        for name, content in PARTS:
            if name in names and z.read(name) != content:
                failures.append(f"{path}: {name} does not read back as written")
        for info in z.infolist():
            if info.compress_type != zipfile.ZIP_DEFLATED:
                failures.append(f"{path}: {info.filename} is not deflated")
            if forced != zip64_extra(info.extra):
                failures.append(f"{path}: {info.filename} {'lacks' if forced else 'has'} a Zip64 record")
    with open(path, "rb") as f:
        data = f.read()
    if forced != (data.find(b"PK\x06\x06") >= 0):
        failures.append(f"{path}: the Zip64 end record is {'missing' if forced else 'there'}")
    return failures


def check_book(path):
    try:
        import openpyxl
    except ImportError:
        print("openpyxl is missing")
        sys.exit(77)
    failures = []
    book = openpyxl.load_workbook(path)
    if book.sheetnames != ["表一"]:
        failures.append(f"{path}: sheets {book.sheetnames}")
    sheet = book.worksheets[0]
    want = {"A1": "编号", "B1": "price", "A2": "00123", "B2": 1.5, "A3": "00003", "B40001": 20000.5}
    for cell, value in want.items():
        got = sheet[cell].value
        if got != value or type(got) is not type(value):
            failures.append(f"{path}: {cell} is {got!r}, not {value!r}")
    if sheet.max_row != 40001 or sheet.max_column != 2:
        failures.append(f"{path}: {sheet.max_row} rows of {sheet.max_column} columns")
    if sheet.freeze_panes != "A2":
        failures.append(f"{path}: the frozen pane is {sheet.freeze_panes!r}")
    return failures


def main():
    folder = sys.argv[1]
    failures = check_zip(os.path.join(folder, "parts.zip"), False)
    failures += check_zip(os.path.join(folder, "parts64.zip"), True)
    failures += check_book(os.path.join(folder, "book.xlsx"))
    leftovers = sorted(set(os.listdir(folder)) - {"parts.zip", "parts64.zip", "book.xlsx"})
    if leftovers:
        failures.append(f"left beside them: {leftovers}")
    if failures:
        print("\n".join(failures))
        return 1
    print("parts.zip, parts64.zip and book.xlsx read back as written")
    return 0


if __name__ == "__main__":
    sys.exit(main())
