#!/usr/bin/python3
"""Reads a workbook package back for the package tests.

    read_package.py texts FILE
        one line a cell of the first sheet, in the sheet's order: its
        reference, then its text as UTF-16 code units in hex as openpyxl
        reads it, then as a plain XML parse of the sheet part reads it
        (both with the format's escapes _xHHHH_ decoded), "-" for no text
    read_package.py compare OURS THEIRS RANGE
        compares two packages part by part (see DIFFERENCES); RANGE is the
        used range OURS must name. Prints each difference; exit 1 if any.
    read_package.py zip FILE
        checks the container (every check sum), then one line a part:
        its name, its size and its bytes' SHA-256
"""
import hashlib
import re
import sys
import xml.etree.ElementTree as ET
import zipfile

ESCAPE = re.compile("_x([0-9A-Fa-f]{4})_")
MAIN = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"


def decoded(text):
    return ESCAPE.sub(lambda m: chr(int(m.group(1), 16)), text)


def units(text):
    if text is None:
        return "-"
    return decoded(text).encode("utf-16-le", "surrogatepass").hex()


def texts(path):
    import openpyxl
    sheet = openpyxl.load_workbook(path).worksheets[0]
    by_openpyxl = {}
    for row in sheet.iter_rows():
        for cell in row:
            if isinstance(cell.value, str):
                by_openpyxl[cell.coordinate] = cell.value
    with zipfile.ZipFile(path) as z:
        root = ET.fromstring(z.read("xl/worksheets/sheet1.xml"))
    for c in root.iter(MAIN + "c"):
        ref = c.get("r")
        t = c.find(MAIN + "is")
        raw = None if t is None else "".join(x.text or "" for x in t.iter(MAIN + "t"))
        print(ref, units(by_openpyxl.get(ref)), units(raw))


# What may differ between this server's package and libxlsxwriter's for the
# same workbook, and why:
# - docProps/core.xml: the creation and modification times are the clock's
#   at each save;
# - the sheet's dimension: this server names the used range of the cells
#   written; libxlsxwriter counts a column setting as used, so a format set
#   on whole columns reaches column XFD;
# - the container (deflate level and output, the parts' compressed sizes):
#   each writer deflates its own way; the parts' names, order and contents
#   are what is compared.
W3CDTF = "{http://purl.org/dc/terms/}"


def canonical(name, data, ours, used_range):
    root = ET.fromstring(data)
    problems = []
    if name == "docProps/core.xml":
        for tag in ("created", "modified"):
            for e in root.iter(W3CDTF + tag):
                if not re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", e.text or ""):
                    problems.append("%s: %s is %r" % (name, tag, e.text))
                e.text = "TIME"
    if name == "xl/worksheets/sheet1.xml":
        for e in root.iter(MAIN + "dimension"):
            if ours and e.get("ref") != used_range:
                problems.append("%s: dimension %s, not %s" % (name, e.get("ref"), used_range))
            e.set("ref", "RANGE")
    return ET.canonicalize(ET.tostring(root, encoding="unicode")), problems


def compare(ours_path, theirs_path, used_range):
    with zipfile.ZipFile(ours_path) as a, zipfile.ZipFile(theirs_path) as b:
        problems = []
        if a.namelist() != b.namelist():
            problems.append("parts %s, not %s" % (a.namelist(), b.namelist()))
        for name in b.namelist():
            if name not in a.namelist():
                continue
            mine, p1 = canonical(name, a.read(name), True, used_range)
            theirs, p2 = canonical(name, b.read(name), False, used_range)
            problems += p1 + p2
            if mine != theirs:
                at = next((i for i in range(min(len(mine), len(theirs))) if mine[i] != theirs[i]),
                          min(len(mine), len(theirs)))
                problems.append("%s differs at %d:\n  ours   %s\n  theirs %s" %
                                (name, at, mine[max(0, at - 80):at + 80], theirs[max(0, at - 80):at + 80]))
    for p in problems:
        print(p)
    return 1 if problems else 0


def check_zip(path):
    with zipfile.ZipFile(path) as z:
        bad = z.testzip()
        if bad is not None:
            print("bad check sum:", bad)
            return 1
        for info in z.infolist():
            data = z.read(info.filename)
            print(info.filename, len(data), hashlib.sha256(data).hexdigest())
    return 0


def main():
    mode = sys.argv[1]
    if mode == "texts":
        texts(sys.argv[2])
        return 0
    if mode == "compare":
        return compare(sys.argv[2], sys.argv[3], sys.argv[4])
    if mode == "zip":
        return check_zip(sys.argv[2])
    print("unknown mode", mode)
    return 2


sys.exit(main())
