#!/usr/bin/python3
"""Prints the cells of a workbook's first sheet as LibreOffice reads them.

    read_calc.py FILE ROWS COLUMNS
    read_calc.py FILE --texts

LibreOffice (headless, with a profile of its own that is removed again)
converts the workbook to CSV in UTF-8; each cell of the ROWS x COLUMNS block
is printed as one line "A1 <text as JSON>" (a cell missing from the CSV is
""), or with --texts each cell that is not empty, row by row. Exits 77 when
LibreOffice is not installed.
"""
import csv
import json
import os
import shutil
import subprocess
import sys
import tempfile

TIMEOUT = 180


def column_name(n):
    name = ""
    while n:
        n, r = divmod(n - 1, 26)
        name = chr(ord("A") + r) + name
    return name


def main():
    path = sys.argv[1]
    only_texts = sys.argv[2] == "--texts"
    soffice = shutil.which("soffice") or shutil.which("libreoffice")
    if not soffice:
        print("LibreOffice is not installed", file=sys.stderr)
        sys.exit(77)
    work = tempfile.mkdtemp(prefix="kesto-calc-")
    try:
        profile = "file://" + os.path.join(work, "profile")
        # Comma, double quote, UTF-8 (76), from line 1, every text cell
        # quoted, contents as stored rather than as shown.
        target = 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,true,false,false'
        command = [soffice, "-env:UserInstallation=" + profile, "--headless", "--norestore", "--nologo",
                   "--convert-to", target, "--outdir", work, path]
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=TIMEOUT,
                              env=dict(os.environ, HOME=work))
        out = os.path.join(work, os.path.splitext(os.path.basename(path))[0] + ".csv")
        if not os.path.exists(out):
            print("LibreOffice made no CSV:", done.stdout.decode("utf-8", "replace"), file=sys.stderr)
            sys.exit(1)
        with open(out, newline="", encoding="utf-8") as f:
            table = list(csv.reader(f))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if only_texts:
        print("\n".join("%s%d %s" % (column_name(c + 1), r + 1, json.dumps(text))
                        for r, row in enumerate(table) for c, text in enumerate(row) if text))
        return
    rows, columns = int(sys.argv[2]), int(sys.argv[3])
    for r in range(rows):
        for c in range(columns):
            text = table[r][c] if r < len(table) and c < len(table[r]) else ""
            print("%s%d %s" % (column_name(c + 1), r + 1, json.dumps(text)))


main()
