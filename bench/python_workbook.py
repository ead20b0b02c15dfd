#!/usr/bin/python3
"""The Python module's workbooks beside openpyxl and XlsxWriter.

    bench/python_workbook.py [--build DIR] [--rows 64000] [--columns 20] [--runs 3] [--case text|typed|both]

Writes the same table from the same Python lists with the module and with
openpyxl's write-only workbook (append per row) and XlsxWriter in its
constant-memory mode, one after the other in each run, and prints each
one's best time and the others' ratios to the module's:

  text   text cells "r<row>c<column>" with kesto.export_excel; openpyxl and
         XlsxWriter (write_string per cell) are each held to at least 10
         times its time;
  typed  the values of a table of orders (numbers: ints and floats; dates
         and date-times; identifiers: order numbers, 18-digit IDs, phone
         numbers and postal codes with their leading zeros; Chinese names
         and addresses) with kesto.write_xlsx, every value's conversion
         included, the header frozen and a filter on it; openpyxl and
         XlsxWriter write the same values with the same pane and filter
         (write_number, write_string and write_datetime per cell, the
         dates in a date format), and each is held to at least 20 times
         its time.

The module, its extension kesto._cells and the C interface's library are the
build's (DIR/python, by default build/). Needs Debian's python3-openpyxl and
python3-xlsxwriter (scripts/install-deps).
"""
import argparse
import datetime
import os
import pathlib
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]

NAMES = ["张伟", "王芳", "李娜", "刘洋", "陈静", "杨磊", "赵敏", "黄勇", "周杰", "吴霞"]
CITIES = ["北京市朝阳区", "上海市浦东新区", "广州市天河区", "深圳市南山区", "成都市武侯区"]


def typed_table(rows, columns):
    """A table of orders, `columns` wide (its twenty kinds of column repeated
    when wider): what each kind is, and the rows."""
    start = datetime.date(2020, 1, 1)
    moment = datetime.datetime(2021, 5, 1, 8, 30)
    kinds = [
        ("order", lambda r: "%08d" % r),                          # identifier, leading zeros
        ("quantity", lambda r: r % 97 + 1),                       # int
        ("price", lambda r: (r % 1000) / 8 + 0.99),               # float
        ("ordered", lambda r: start + datetime.timedelta(days=r % 1500)),
        ("paid", lambda r: moment + datetime.timedelta(minutes=r)),
        ("customer", lambda r: NAMES[r % 10]),                    # Chinese text
        ("id", lambda r: "1101011990%08d" % r),                   # 18-digit identifier
        ("phone", lambda r: "138%08d" % r),
        ("postcode", lambda r: "%06d" % (r * 7 % 1000000)),
        ("amount", lambda r: r * 1.25),
        ("line", lambda r: r),
        ("address", lambda r: CITIES[r % 5] + "建国路%d号" % (r % 300)),
        ("sku", lambda r: "SKU-%05d" % (r % 50000)),
        ("weight", lambda r: (r % 77) / 3),
        ("shipped", lambda r: start + datetime.timedelta(days=r % 1500 + 2)),
        ("company", lambda r: NAMES[r * 3 % 10] + "贸易有限公司"),
        ("store", lambda r: r % 13),
        ("branch", lambda r: "%04d" % (r % 10000)),
        ("ratio", lambda r: r / 7),
        ("city", lambda r: CITIES[r * 7 % 5][:3]),
    ]
    chosen = [kinds[c % len(kinds)] for c in range(columns)]
    fields = ["%s %d" % (name, c) if c >= len(kinds) else name for c, (name, _) in enumerate(chosen)]
    makers = [make for _, make in chosen]
    return fields, [[make(r) for make in makers] for r in range(rows)]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=str(ROOT / "build"))
    parser.add_argument("--rows", type=int, default=64000)
    parser.add_argument("--columns", type=int, default=20)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--case", choices=["text", "typed", "both"], default="both")
    args = parser.parse_args()

    sys.path.insert(0, str(pathlib.Path(args.build) / "python"))
    import kesto
    try:
        import openpyxl
        import xlsxwriter
    except ImportError as missing:
        print("python_workbook.py: %s; scripts/install-deps installs python3-openpyxl and "
              "python3-xlsxwriter" % missing)
        return 0

    ok = True
    if args.case in ("text", "both"):
        ok &= text_case(args, kesto, openpyxl, xlsxwriter)
    if args.case in ("typed", "both"):
        ok &= typed_case(args, kesto, openpyxl, xlsxwriter)
    return 0 if ok else 1


def race(args, writers, floor, title):
    """Runs each writer `args.runs` times, in turns, prints the best times
    and holds the others to `floor` times the first one's."""
    best = {name: float("inf") for name, _ in writers}
    with tempfile.TemporaryDirectory(prefix="kesto-pybench-") as folder:
        for _ in range(args.runs):
            for name, write in writers:
                path = os.path.join(folder, "%s.xlsx" % name.split()[0])
                start = time.perf_counter()
                write(path)
                best[name] = min(best[name], time.perf_counter() - start)
    print("%s, best of %d runs" % (title, args.runs))
    ours = writers[0][0]
    ok = True
    for name, _ in writers:
        line = "  %-28s %8.3f s" % (name, best[name])
        if name != ours:
            ratio = best[name] / best[ours]
            line += "   %6.1f x %s's time" % (ratio, ours)
            if ratio < floor:
                line += "   (below %g x)" % floor
                ok = False
        print(line)
    return ok


def text_case(args, kesto, openpyxl, xlsxwriter):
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

    return race(args, [("kesto export_excel", with_kesto), ("openpyxl write-only", with_openpyxl),
                       ("XlsxWriter constant-memory", with_xlsxwriter)], 10,
                "%d x %d text cells" % (args.rows, args.columns))


def typed_case(args, kesto, openpyxl, xlsxwriter):
    fields, rows = typed_table(args.rows, args.columns)
    last = "%s%d" % (xlsxwriter.utility.xl_col_to_name(args.columns - 1), args.rows + 1)

    def with_kesto(path):
        kesto.write_xlsx(path, fields, rows)

    def with_openpyxl(path):
        book = openpyxl.Workbook(write_only=True)
        sheet = book.create_sheet("Sheet1")
        sheet.freeze_panes = "A2"
        sheet.auto_filter.ref = "A1:" + last
        sheet.append(fields)
        for row in rows:
            sheet.append(row)
        book.save(path)

    def with_xlsxwriter(path):
        book = xlsxwriter.Workbook(path, {"constant_memory": True})
        sheet = book.add_worksheet("Sheet1")
        day = book.add_format({"num_format": "yyyy-mm-dd"})
        moment = book.add_format({"num_format": "yyyy-mm-dd hh:mm:ss"})
        sheet.freeze_panes(1, 0)
        sheet.autofilter(0, 0, args.rows, args.columns - 1)
        for c, text in enumerate(fields):
            sheet.write_string(0, c, text)
        number, string, when = sheet.write_number, sheet.write_string, sheet.write_datetime
        for r, row in enumerate(rows, 1):
            for c, value in enumerate(row):
                kind = type(value)
                if kind is str:
                    string(r, c, value)
                elif kind is datetime.datetime:
                    when(r, c, value, moment)
                elif kind is datetime.date:
                    when(r, c, value, day)
                else:
                    number(r, c, value)
        book.close()

    extension = "with kesto._cells" if kesto._cells is not None else "without kesto._cells (ctypes)"
    return race(args, [("kesto write_xlsx", with_kesto), ("openpyxl write-only", with_openpyxl),
                       ("XlsxWriter constant-memory", with_xlsxwriter)], 20,
                "%d x %d typed values (numbers, dates, identifiers, Chinese), header frozen, filter; %s"
                % (args.rows, args.columns, extension))


if __name__ == "__main__":
    sys.exit(main())
