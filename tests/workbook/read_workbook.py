#!/usr/bin/python3
"""Reads a workbook of the workbook writer back, for its tests.

    read_workbook.py cells FILE
        openpyxl's view: for each sheet a line "sheet TITLE freeze=PANE
        filter=RANGE", a line "width COLUMN WIDTH" for each column width
        set, then a line for each cell that holds a value: its reference,
        its type (s text, n number, d date, b boolean), the value as JSON
        (a date in ISO form, a text with the format's escapes _xHHHH_
        decoded), its number format, and "bold" for a bold font
    read_workbook.py names FILE
        the workbook part's defined names, as a plain XML parse reads them:
        "NAME SHEET HIDDEN TEXT" a line
    read_workbook.py summary FILE
        without openpyxl, streaming each sheet part (for tables of a million
        rows): "sheet PART ROWS LAST" (the count of rows, the last row's
        number), then the first row's and the last row's cells as
        "REF VALUE-XML"
    read_workbook.py calc FILE
        LibreOffice's view (headless, converting every sheet to CSV twice,
        contents as stored and as shown): for each sheet "sheet NAME", then
        "REF STORED SHOWN" (both JSON) for each cell that is not empty.
        Exits 77 when LibreOffice is not installed.
    read_workbook.py calc-xlsx FILE
        what LibreOffice read of the workbook's cells, formats, fonts and
        filters: the workbook as LibreOffice (headless) saves it again,
        read as "cells" reads it. (A headless LibreOffice keeps no sheet
        view, so the frozen pane does not come through.) Exits 77 when
        LibreOffice is not installed.
"""
import csv
import datetime
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile

MAIN = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
# The format's escape of a character XML cannot hold, which openpyxl leaves
# in the text it reads.
ESCAPE = re.compile("_x([0-9A-Fa-f]{4})_")


def column_name(n):
    name = ""
    while n:
        n, r = divmod(n - 1, 26)
        name = chr(ord("A") + r) + name
    return name


def cells(path):
    import openpyxl
    book = openpyxl.load_workbook(path)
    for sheet in book.worksheets:
        print("sheet %s freeze=%s filter=%s" % (sheet.title, sheet.freeze_panes, sheet.auto_filter.ref))
        for key in sorted(sheet.column_dimensions, key=lambda k: (len(k), k)):
            d = sheet.column_dimensions[key]
            if d.customWidth:
                print("width %s %r" % (key, d.width))
        for row in sheet.iter_rows():
            for cell in row:
                v = cell.value
                if v is None:
                    continue
                if isinstance(v, bool):
                    kind, shown = "b", json.dumps(v)
                elif isinstance(v, (int, float)):
                    kind, shown = "n", repr(v)
                elif isinstance(v, (datetime.datetime, datetime.date)):
                    kind, shown = "d", v.isoformat()
                else:
                    text = ESCAPE.sub(lambda m: chr(int(m.group(1), 16)), v)
                    kind, shown = "s", json.dumps(text, ensure_ascii=False)
                line = "%s %s %s %s" % (cell.coordinate, kind, shown, cell.number_format)
                if cell.font is not None and cell.font.b:
                    line += " bold"
                print(line)


def names(path):
    with zipfile.ZipFile(path) as z:
        root = ET.fromstring(z.read("xl/workbook.xml"))
    for d in root.iter(MAIN + "definedName"):
        print(d.get("name"), d.get("localSheetId"), d.get("hidden"), d.text)


ROW = re.compile(rb'<row r="(\d+)"')
# A cell names its place (r="B7") unless it stands right after the one
# before it, or first in its row.
CELL = re.compile(rb'<c(?: r="([A-Z]+)\d+")?(?=[ >])[^>]*>(.*?)</c>')


def column_number(name):
    n = 0
    for ch in name:
        n = n * 26 + ord(ch) - ord("A") + 1
    return n


def summary(path):
    with zipfile.ZipFile(path) as z:
        parts = sorted((n for n in z.namelist() if n.startswith("xl/worksheets/sheet")),
                       key=lambda n: int(re.search(r"(\d+)\.xml$", n).group(1)))
        for part in parts:
            count, last, first_row, last_row = 0, 0, b"", b""
            tail = b""
            with z.open(part) as f:
                while True:
                    chunk = f.read(1 << 22)
                    if not chunk:
                        break
                    data = tail + chunk
                    # Rows whole within the data; the rest waits for the next chunk.
                    end = data.rfind(b"</row>")
                    whole, tail = (data[:end + 6], data[end + 6:]) if end >= 0 else (b"", data)
                    rows = whole.split(b"</row>")
                    for row in rows:
                        m = ROW.search(row)
                        if not m:
                            continue
                        count += 1
                        last = int(m.group(1))
                        if count == 1:
                            first_row = row
                        last_row = row
            print("sheet %s %d %d" % (part, count, last))
            for row in (first_row, last_row):
                number, column = ROW.search(row).group(1).decode(), 0
                for name, body in CELL.findall(row):
                    column = column_number(name.decode()) if name else column + 1
                    print(column_name(column) + number, body.decode("utf-8"))


def soffice_or_skip():
    soffice = shutil.which("soffice") or shutil.which("libreoffice")
    if not soffice:
        print("LibreOffice is not installed", file=sys.stderr)
        sys.exit(77)
    return soffice


def calc_xlsx(path):
    soffice = soffice_or_skip()
    work = tempfile.mkdtemp(prefix="kesto-calc-")
    try:
        profile = "file://" + os.path.join(work, "profile")
        out = os.path.join(work, "out")
        command = [soffice, "-env:UserInstallation=" + profile, "--headless", "--norestore", "--nologo",
                   "--convert-to", "xlsx:Calc MS Excel 2007 XML", "--outdir", out, path]
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300,
                              env=dict(os.environ, HOME=work))
        made = os.path.join(out, os.path.basename(path))
        if not os.path.exists(made):
            print("LibreOffice made no workbook:", done.stdout.decode("utf-8", "replace"), file=sys.stderr)
            sys.exit(1)
        cells(made)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def calc(path):
    soffice = soffice_or_skip()
    work = tempfile.mkdtemp(prefix="kesto-calc-")
    try:
        sheets = {}
        for shown in ("false", "true"):
            out = os.path.join(work, shown)
            os.mkdir(out)
            profile = "file://" + os.path.join(work, "profile")
            # Comma, double quote, UTF-8 (76), every text cell quoted,
            # contents as stored or as shown, every sheet to a file of its own.
            target = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,true,false,%s,false,false,-1" % shown
            command = [soffice, "-env:UserInstallation=" + profile, "--headless", "--norestore", "--nologo",
                       "--convert-to", target, "--outdir", out, path]
            done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300,
                                  env=dict(os.environ, HOME=work))
            made = sorted(glob.glob(os.path.join(out, "*.csv")))
            if not made:
                print("LibreOffice made no CSV:", done.stdout.decode("utf-8", "replace"), file=sys.stderr)
                sys.exit(1)
            base = os.path.splitext(os.path.basename(path))[0]
            for file in made:
                name = os.path.splitext(os.path.basename(file))[0]
                name = name[len(base) + 1:] if name.startswith(base + "-") else name
                with open(file, newline="", encoding="utf-8") as f:
                    sheets.setdefault(name, []).append(list(csv.reader(f)))
        # The sheets in the workbook's order.
        with zipfile.ZipFile(path) as z:
            order = [s.get("name") for s in ET.fromstring(z.read("xl/workbook.xml")).iter(MAIN + "sheet")]
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for name in order:
        stored, shown = sheets.get(name, [[], []])
        print("sheet", name)
        for r, row in enumerate(stored):
            for c, text in enumerate(row):
                other = shown[r][c] if r < len(shown) and c < len(shown[r]) else ""
                if text or other:
                    print("%s%d %s %s" % (column_name(c + 1), r + 1, json.dumps(text, ensure_ascii=False),
                                          json.dumps(other, ensure_ascii=False)))


{"cells": cells, "names": names, "summary": summary, "calc": calc, "calc-xlsx": calc_xlsx}[sys.argv[1]](sys.argv[2])
