#!/usr/bin/python3
"""The Python module's workbook export beside openpyxl and XlsxWriter.

    bench/python_workbook.py [--build DIR] [--rows 64000] [--columns 20] [--runs 3]

Writes the same table (text cells "r<row>c<column>", the captions in the
first row) from the same Python lists three ways, one after the other in
each run: kesto.export_excel (the module from python/, the C interface's
library from DIR/capi, by default build/), openpyxl's write-only workbook
(append per row) and XlsxWriter in its constant-memory mode (write_string
per cell). Prints each one's best time and the others' ratios to kesto's;
each of openpyxl and XlsxWriter is held to at least 10 times kesto's time.
Needs Debian's python3-openpyxl and python3-xlsxwriter (scripts/install-deps).
"""
import argparse
import os
import pathlib
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=str(ROOT / "build"))
    parser.add_argument("--rows", type=int, default=64000)
    parser.add_argument("--columns", type=int, default=20)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()

    os.environ.setdefault("KESTO_C_LIBRARY", str(pathlib.Path(args.build) / "capi" / "libKestoRudezoDoro18C.so.1"))
    sys.path.insert(0, str(ROOT / "python"))
    import kesto
    try:
        import openpyxl
        import xlsxwriter
    except ImportError as missing:
        print("python_workbook.py: %s; scripts/install-deps installs python3-openpyxl and "
              "python3-xlsxwriter" % missing)
        return 0

    fields = ["Field %d" % c for c in range(args.columns)]
    rows = [["r%dc%d" % (r, c) for c in range(args.columns)] for r in range(args.rows)]

    def with_kesto(path):
        kesto.export_excel(path, fields, rows)

    def with_openpyxl(path):
        book = openpyxl.Workbook(write_only=True)
        sheet = book.create_sheet("sheet1")
        sheet.append(fields)
        for row in rows:
            sheet.append(row)
        book.save(path)

    def with_xlsxwriter(path):
        book = xlsxwriter.Workbook(path, {"constant_memory": True})
        sheet = book.add_worksheet("sheet1")
        for c, text in enumerate(fields):
            sheet.write_string(0, c, text)
        for r, row in enumerate(rows, 1):
            for c, text in enumerate(row):
                sheet.write_string(r, c, text)
        book.close()

    writers = [("kesto", with_kesto), ("openpyxl write-only", with_openpyxl),
               ("XlsxWriter constant-memory", with_xlsxwriter)]
    best = {name: float("inf") for name, _ in writers}
    with tempfile.TemporaryDirectory(prefix="kesto-pybench-") as folder:
        for run in range(args.runs):
            for name, write in writers:
                path = os.path.join(folder, "%s.xlsx" % name.split()[0])
                start = time.perf_counter()
                write(path)
                best[name] = min(best[name], time.perf_counter() - start)

    print("%d x %d text cells, best of %d runs" % (args.rows, args.columns, args.runs))
    ok = True
    for name, _ in writers:
        ratio = best[name] / best["kesto"]
        line = "  %-28s %8.3f s" % (name, best[name])
        if name != "kesto":
            line += "   %6.1f x kesto's time" % ratio
            if ratio < 10:
                line += "   (below 10 x)"
                ok = False
        print(line)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
