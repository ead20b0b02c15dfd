"""kesto xlsx, seen from outside: the workbooks it writes read back by
independent readers (openpyxl, Debian's python3-openpyxl, for every case;
LibreOffice headless for one file), its options, its refusals, its progress
line on a terminal and never in a pipe, and the file that stood at the
target kept on every failure.
Usage: xlsx_test.py PATH_TO_KESTO SOURCE_DIR"""
import datetime
import fcntl
import os
import pty
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest
import zipfile

import openpyxl

KESTO = os.path.abspath(sys.argv[1])
SOURCE = sys.argv[2]
# Where CI is set, a missing witness fails the test instead of skipping it.
STRICT = bool(os.environ.get("CI"))
D = datetime.datetime

# A table as people export it: identifiers that look like numbers (postal
# codes and order IDs with leading zeros, phone numbers with a "+", 18-digit
# IDs), prices with their decimals, quantities with a gap, ISO dates and
# date-times (with a space or a T), Chinese names, a formula-like text and
# empty values.
REAL = (
    "postal,phone,order,id18,price,qty,date,time,name,note\n"
    "01234,+86 138 0013 8000,000123,110101199003071234,12.50,3,2024-03-01,2024-03-01 08:30:00,张伟,\n"
    "100080,+86 10 6275 1234,000124,440306198512310021,1999.9,,2024-02-29,2024-02-29T23:59:59,欧阳娜娜,=1+1\n"
    "200000,+86 21 5555 0000,001000,310101200001011234,0.05,12,1900-03-01,2024-12-31 00:00,李四,见附件\n"
)
REAL_ROWS = [
    ["postal", "phone", "order", "id18", "price", "qty", "date", "time", "name", "note"],
    ["01234", "+86 138 0013 8000", "000123", "110101199003071234", 12.5, 3, D(2024, 3, 1),
     D(2024, 3, 1, 8, 30), "张伟", None],
    ["100080", "+86 10 6275 1234", "000124", "440306198512310021", 1999.9, None, D(2024, 2, 29),
     D(2024, 2, 29, 23, 59, 59), "欧阳娜娜", "=1+1"],
    ["200000", "+86 21 5555 0000", "001000", "310101200001011234", 0.05, 12, D(1900, 3, 1),
     D(2024, 12, 31), "李四", "见附件"],
]
# Each number cell shows as many decimals as its text had.
REAL_FORMATS = {"E2": "0.00", "E3": "0.0", "E4": "0.00", "F2": "0", "F4": "0"}
# Columns that hold a value one kind would take but another it would not.
MIXED = "code,qty,when,amount\n007,3,2024-03-01,1.5\n008,n/a,unknown,2\n"


def run(args, stdin=None, env=None, preexec=None):
    e = dict(os.environ, LC_ALL="C.UTF-8")
    e.update(env or {})
    p = subprocess.run([KESTO] + args, input=stdin, capture_output=True, env=e, timeout=120,
                       preexec_fn=preexec)
    return p.returncode, p.stdout, p.stderr.decode("utf-8", "replace")


def run_with_terminal_stderr(args, preexec=None):
    """Runs kesto with its standard error on a pseudo-terminal; returns its
    exit status and the bytes it wrote there."""
    master, slave = pty.openpty()
    p = subprocess.Popen([KESTO] + args, stdout=subprocess.DEVNULL, stderr=slave, preexec_fn=preexec,
                         env=dict(os.environ, LC_ALL="C.UTF-8"))
    os.close(slave)
    out = b""
    while True:
        try:
            chunk = os.read(master, 65536)
        except OSError:
            break
        if not chunk:
            break
        out += chunk
    os.close(master)
    return p.wait(timeout=120), out


def calc_cells(path):
    """The cells of a flat OpenDocument spreadsheet: {sheet: rows}, each row
    its cells up to the last that is not empty, each cell (value type, value,
    shown text); and the ranges that show filter buttons."""
    import xml.etree.ElementTree as ET
    ns = {"table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
          "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
          "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0"}
    q = lambda prefix, name: "{%s}%s" % (ns[prefix], name)
    root = ET.parse(path).getroot()
    sheets = {}
    for sheet in root.iter(q("table", "table")):
        found = []
        for row in sheet.iter(q("table", "table-row")):
            cells = []
            for cell in row.findall("table:table-cell", ns):
                kind = cell.get(q("office", "value-type"))
                value = cell.get(q("office", "value")) or cell.get(q("office", "date-value"))
                shown = "\n".join("".join(p.itertext()) for p in cell.findall("text:p", ns))
                repeat = int(cell.get(q("table", "number-columns-repeated"), "1"))
                cells += [(kind, value, shown)] * (repeat if kind else min(repeat, 1))
            while cells and cells[-1] == (None, None, ""):
                cells.pop()
            if cells:
                found.append(cells)
        sheets[sheet.get(q("table", "name"))] = found
    filters = [r.get(q("table", "target-range-address")) for r in root.iter(q("table", "database-range"))
               if r.get(q("table", "display-filter-buttons")) == "true"]
    return sheets, filters


def rows(ws):
    return [list(r) for r in ws.iter_rows(values_only=True)]


def read(path):
    with open(path, "rb") as f:
        return f.read()


class Xlsx(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)

    def csv(self, text, name="t.csv"):
        path = self.path(name)
        with open(path, "wb") as f:
            f.write(text if isinstance(text, bytes) else text.encode("utf-8"))
        return path

    def write(self, args, table, name="t.xlsx"):
        """Writes `table` (CSV text or bytes) with `args`; the workbook."""
        target = self.path(name)
        code, out, err = run(["xlsx"] + args + [self.csv(table), target])
        self.assertEqual((code, out, err), (0, b"", ""), args)
        return openpyxl.load_workbook(target)

    def test_a_real_looking_table_reads_back_typed(self):
        ws = self.write([], REAL).active
        self.assertEqual(rows(ws), REAL_ROWS)
        # Each identifier a text cell, each number a number, each date a date.
        for column in "ABCDIJ":
            for cell in ws[column][1:]:
                self.assertIn(cell.data_type, ("s", "n") if cell.value is None else ("s",), cell.coordinate)
        for coordinate, shown in REAL_FORMATS.items():
            self.assertEqual(ws[coordinate].number_format, shown, coordinate)
            self.assertEqual(ws[coordinate].data_type, "n", coordinate)
        for cell in ws["G"][1:] + ws["H"][1:]:
            self.assertTrue(cell.is_date, cell.coordinate)
        self.assertEqual(ws["J3"].data_type, "s")  # "=1+1" is a text, never a formula
        self.assertEqual(ws.freeze_panes, "A2")
        self.assertEqual(ws.auto_filter.ref, "A1:J4")
        self.assertTrue(all(cell.font.b for cell in ws[1]))
        self.assertFalse(ws["A2"].font.b)

    def test_columns_are_as_wide_as_their_widest_text_in_terminal_columns(self):
        # Seven Chinese characters take 14 columns, seven letters 7; one long
        # value does not make its column screen-wide.
        ws = self.write([], "a,b,c\n中华人民共和国,abcdefg,%s\n" % ("x" * 300)).active
        widths = {c: ws.column_dimensions[c].width for c in "ABC"}
        self.assertGreaterEqual(widths["A"], 14)
        self.assertGreaterEqual(widths["B"], 7)
        self.assertGreater(widths["A"], widths["B"] + 5)
        self.assertLess(widths["C"], 80)
        self.assertGreater(widths["C"], widths["A"])

    def test_each_option_changes_what_it_says(self):
        def texts(ws):
            self.assertEqual(rows(ws)[1][4:8], ["12.50", "3", "2024-03-01", "2024-03-01 08:30:00"])
            self.assertEqual(ws["E2"].data_type, "s")

        def unfrozen(ws):
            self.assertIsNone(ws.freeze_panes)
            self.assertFalse(ws["A1"].font.b)
            self.assertEqual(ws.auto_filter.ref, "A1:J4")

        def unfiltered(ws):
            self.assertIsNone(ws.auto_filter.ref)
            self.assertEqual(ws.freeze_panes, "A2")

        def unfitted(ws):
            self.assertFalse(any(d.customWidth for d in ws.column_dimensions.values()))

        def named(name):
            def check(ws):
                self.assertEqual(ws.parent.sheetnames, [name])
                self.assertEqual(rows(ws), REAL_ROWS)
            return check

        cases = [
            (["--text"], texts),
            (["--no-freeze"], unfrozen),
            (["--no-filter"], unfiltered),
            (["--no-autofit"], unfitted),
            (["--sheet", "订单 2024"], named("订单 2024")),
            (["--no-spill"], lambda ws: self.assertEqual(rows(ws), REAL_ROWS)),
            ([], lambda ws: self.assertEqual(ws.parent.sheetnames, ["Sheet1"])),
        ]
        for args, check in cases:
            with self.subTest(args=args):
                check(self.write(args, REAL).active)

    def test_types_by_caption_and_by_number(self):
        auto = [["code", "qty", "when", "amount"], ["007", "3", "2024-03-01", 1.5], ["008", "n/a", "unknown", 2]]
        typed = [["code", "qty", "when", "amount"], ["007", 3, D(2024, 3, 1), 1.5], ["008", "n/a", "unknown", 2]]
        cases = [
            ([], auto),
            (["--types", "qty=number,when=date"], typed),
            (["--types", "2=number,3=date"], typed),
            (["--types", "qty=NUMBER", "--types", "3=Date"], typed),
            # The same column twice with the same kind, by caption and by number.
            (["--types", "qty=number,2=number,when=date"], typed),
            (["--types", "amount=text"], [r[:3] + [str(r[3]) if r[3] != "amount" else "amount"] for r in auto]),
            (["--types", "amount=auto"], auto),
            # A number's kind leaves an identifier with a leading zero a text.
            (["--types", "code=number"], auto),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                self.assertEqual(rows(self.write(args, MIXED).active), expected)
        # A caption comes before a number: with --no-header the captions are
        # the numbers, and where a caption is a number it names its column.
        self.assertEqual(rows(self.write(["--no-header", "--types", "2=text"], "1,2\n3,4\n").active),
                         [["1", "2"], [1, "2"], [3, "4"]])
        self.assertEqual(rows(self.write(["--types", "1=text"], "x,1\n5,6\n").active), [["x", "1"], [5, "6"]])

    def test_the_csv_options_of_the_other_commands(self):
        """Each reading option as the other commands take it; the texts the
        same as the workbook export writes them from the same file."""
        cases = [
            ([], '\ufeffA,B\r\n"x, y","say ""hi"""\r\n\r\n"two\nlines",\n', [["A", "B"], ["x, y", 'say "hi"'],
                                                                            ["two\nlines", None]]),
            (["-d", ";"], "a;b\n1;x\n", [["a", "b"], [1, "x"]]),
            (["-t"], "a\tb\n1\tx\n", [["a", "b"], [1, "x"]]),
            (["--no-header"], "5,x\n6,y\n", [["1", "2"], [5, "x"], [6, "y"]]),
            (["--skip", "2"], "Report\n\na,b\n1,2\n", [["a", "b"], [1, 2]]),
            (["--comment", "#"], "# made by a logger\na,b\n1,2\n# pause\n3,4\n", [["a", "b"], [1, 2], [3, 4]]),
            (["--flexible"], "a\n1,2\n3\n", [["a", "2"], [1, 2], [3, None]]),
            (["--flexible=truncate"], "a\n1,2\n3\n", [["a"], [1], [3]]),
            (["--flat"], "a,b\n1,2,3\n4\n", [["a", "b"], [1, 2], [3, 4]]),
            (["-e", "GBK"], "名字,数\n张伟,3\n".encode("gbk"), [["名字", "数"], ["张伟", 3]]),
            ([], b"\xff\xfe" + "a,b\n你,2\n".encode("utf-16-le"), [["a", "b"], ["你", 2]]),
        ]
        for args, table, expected in cases:
            with self.subTest(args=args, table=table):
                self.assertEqual(rows(self.write(args, table).active), expected)
                # The texts as the export writes them (every cell a text there).
                export = self.path("export.xlsx")
                code, _, err = run(["excel"] + args + [self.path("t.csv"), export])
                self.assertEqual((code, err), (0, ""))
                self.assertEqual(rows(openpyxl.load_workbook(export).active),
                                 rows(self.write(["--text"] + args, table, "text.xlsx").active))
        # A sniffed delimiter is said, as the other commands say it.
        code, _, err = run(["xlsx", self.csv("a;b\n1;2\n"), self.path("s.xlsx")])
        self.assertEqual((code, err), (0, "kesto: %s: the fields are separated by semicolons, as its first lines "
                                          "show (-d names another delimiter)\n" % self.path("t.csv")))

    def test_usage_errors_name_what_is_wrong_and_write_nothing(self):
        table = self.csv(MIXED)
        target = self.path("t.xlsx")
        kinds = "the kinds are auto, text, number and date"
        shape = " (each entry is COL=KIND: a column's caption or number, then auto, text, number or date)"
        cases = [
            (["--types", "qty=money"], "--types: 'money' (in 'qty=money') is no kind of column: " + kinds),
            (["--types", "Qty=text"], "--types: no column has the caption 'Qty' (a column is named by its caption, "
                                      "as the table's first record has it, or by its number, 1 to 4)"),
            (["--types", "5=text"], "--types: there is no column 5: the table has 4 columns"),
            (["--types", "0=text"], "--types: there is no column 0: the table has 4 columns"),
            (["--types", "qty"], "--types: 'qty' gives no kind" + shape),
            (["--types", "=text"], "--types: '=text' names no column" + shape),
            (["--types", "qty=text,"], "--types: 'qty=text,' has an empty entry" + shape),
            (["--types", "qty=text", "--types", "2=number"],
             "--types: column 2 (\"qty\") is given two kinds, text ('qty=...') and number ('2=...')"),
            # The command line's own refusals add a second line, as for
            # every command.
            (["--text", "--types", "qty=text"], "--text excludes --types\nRun with --help for more information."),
            (["--sheet", "a/b"], None),
            (["--sheet", "x" * 32], None),
            (["--sheet", "'x"], None),
            (["--sheet", ""], None),
        ]
        for args, line in cases:
            with self.subTest(args=args):
                code, out, err = run(["xlsx"] + args + [table, target])
                self.assertEqual(code, 2, err)
                self.assertEqual(err.count("\n"), line.count("\n") + 1 if line else 1, err)
                if line:
                    self.assertEqual(err, ("" if line.startswith("--text") else "kesto: ") + line + "\n")
                else:
                    self.assertTrue(err.startswith("kesto: --sheet: "), err)
                self.assertFalse(os.path.exists(target))
        # A duplicated caption is named by its number.
        code, _, err = run(["xlsx", "--types", "a=text", self.csv("a,b,a\n1,2,3\n", "dup.csv"), target])
        self.assertEqual((code, err), (2, "kesto: --types: the caption 'a' is that of columns 1 and 3; name the one "
                                          "meant by its number\n"))
        code, _, err = run(["xlsx", table, "-"])
        self.assertEqual((code, err), (2, "kesto: xlsx cannot write to standard output (-): a workbook is a package "
                                          "of files written as one file; give the name of a file (./- for a file "
                                          "called -)\n"))

    def test_the_sheet_names_refused_say_why(self):
        table = self.csv(MIXED)
        for name in ("a/b", "a:b", "[x]", "x?", "*", "a\\b", "x" * 32, "'x", "x'", ""):
            with self.subTest(name=name):
                code, _, err = run(["xlsx", "--sheet", name, table, self.path("t.xlsx")])
                self.assertEqual(code, 2, err)
                self.assertRegex(err, r"^kesto: --sheet: .*\n$")
        # 31 characters are taken, Chinese ones too.
        for name in ("x" * 31, "销售" * 15 + "额"):
            with self.subTest(name=name):
                self.assertEqual(self.write(["--sheet", name], MIXED).sheetnames, [name])

    def test_a_table_longer_than_a_sheet_goes_on_to_the_next(self):
        """1,048,576 records: one more than a sheet holds below its header."""
        records = 1048576
        table = "n\n" + "".join("%d\n" % i for i in range(records))
        target = self.path("long.xlsx")
        path = self.csv(table)
        code, _, err = run(["xlsx", "--sheet", "Data", path, target])
        self.assertEqual((code, err), (0, ""))
        book = openpyxl.load_workbook(target, read_only=True)
        self.assertEqual(book.sheetnames, ["Data", "Data (2)"])
        self.assertEqual(list(book["Data (2)"].iter_rows(values_only=True)), [("n",), (records - 1,)])
        first = book["Data"]
        self.assertEqual(first.max_row, 1048576)
        self.assertEqual(next(first.iter_rows(min_row=1048576, values_only=True)), (records - 2,))
        book.close()
        # --no-spill refuses it, and the file that stood is kept.
        code, _, err = run(["xlsx", "--no-spill", path, target])
        self.assertEqual((code, err), (1, "kesto: cannot write the workbook: %s: the table has 1,048,576 records, "
                                          "but a sheet takes at most 1,048,575 below its header, and --no-spill "
                                          "keeps the table to one sheet\n" % target))
        self.assertEqual(openpyxl.load_workbook(target, read_only=True).sheetnames, ["Data", "Data (2)"])

    def test_a_progress_line_on_a_terminal_only(self):
        """Over a million cells, with standard error a terminal: one line
        rewritten in place, wiped at the end; never in a pipe, never for a
        smaller table."""
        big = self.csv("".join(",".join("c%d" % c for c in range(10)) + "\n")
                       + "".join(",".join(str(r) for _ in range(10)) + "\n" for r in range(125000)), "big.csv")
        small = self.csv("a\n" + "".join("%d\n" % r for r in range(1000000)), "small.csv")
        target = self.path("p.xlsx")
        code, shown = run_with_terminal_stderr(["xlsx", big, target])
        self.assertEqual(code, 0, shown)
        self.assertNotIn(b"\n", shown)
        self.assertTrue(shown.startswith(b"\rkesto: writing the workbook: 0% (0 of 125,000 records)"), shown)
        self.assertIn(b"\rkesto: writing the workbook: 100% (125,000 of 125,000 records)", shown)
        # The last text wiped: spaces over it, the cursor back at the start.
        last = shown.rsplit(b"\r", 3)
        self.assertEqual(last[-1], b"")
        self.assertEqual(last[-2], b" " * len(b"kesto: writing the workbook: 100% (125,000 of 125,000 records)"))
        percents = [int(p) for p in re.findall(rb"workbook: (\d+)%", shown)]
        self.assertEqual(percents, sorted(set(percents)))
        self.assertEqual(openpyxl.load_workbook(target, read_only=True).active.max_row, 125001)
        # In a pipe, and for a million cells, nothing.
        self.assertEqual(run(["xlsx", big, target]), (0, b"", ""))
        self.assertEqual(run_with_terminal_stderr(["xlsx", small, target]), (0, b""))

    def test_a_failure_during_the_progress_line_starts_its_own_line(self):
        big = self.csv("".join(",".join("c%d" % c for c in range(10)) + "\n")
                       + "".join(",".join("v%d" % r for _ in range(10)) + "\n" for r in range(150000)), "big.csv")
        target = self.path("p.xlsx")

        def limit():
            resource.setrlimit(resource.RLIMIT_FSIZE, (1 << 20, 1 << 20))
            signal.signal(signal.SIGXFSZ, signal.SIG_DFL)

        code, shown = run_with_terminal_stderr(["xlsx", big, target], preexec=limit)
        self.assertEqual(code, 1, shown)
        # The terminal shows LF as CR LF.
        line = ("kesto: cannot write the workbook: %s: File too large (while writing the new file)\r\n"
                % target).encode()
        self.assertTrue(shown.endswith(line), shown)
        before = shown[: -len(line)]
        self.assertIn(b"% (", before)
        self.assertTrue(re.fullmatch(rb"(\r[^\r\n]*)*\r +\r", before), before)
        self.assertFalse(os.path.exists(target))

    def test_failures_are_one_line_and_keep_the_old_file(self):
        table = self.csv(REAL)
        target = self.path("t.xlsx")
        with open(target, "wb") as f:
            f.write(b"the old file")
        with open(target, "rb") as held:
            fcntl.flock(held, fcntl.LOCK_EX)
            code, _, err = run(["xlsx", table, target])
        self.assertEqual((code, err), (1, "kesto: cannot write the workbook: %s: another program holds the file "
                                          "open\n" % target))
        self.assertEqual(read(target), b"the old file")
        # A folder without permission to write, as an ordinary user sees it.
        if os.geteuid() == 0:
            locked = self.path("locked")
            os.mkdir(locked)
            kept = os.path.join(locked, "t.xlsx")
            with open(kept, "wb") as f:
                f.write(b"the old file")
            # The file may be written by all; its folder by none but root.
            os.chmod(kept, 0o666)
            os.chmod(locked, 0o555)
            os.chmod(self.dir, 0o755)
            code, _, err = run(["xlsx", table, kept], preexec=lambda: os.setresuid(65534, 65534, 65534))
            self.assertEqual((code, err), (1, "kesto: cannot write the workbook: %s: Permission denied (while "
                                              "making the new file)\n" % kept))
            self.assertEqual(read(kept), b"the old file")
            self.assertEqual(os.listdir(locked), ["t.xlsx"])
        # A folder at the target is refused before anything is written.
        os.mkdir(self.path("folder.xlsx"))
        code, _, err = run(["xlsx", table, self.path("folder.xlsx")])
        self.assertEqual((code, err), (1, "kesto: cannot write the workbook: %s: it is a folder\n"
                                          % self.path("folder.xlsx")))

    def test_libreoffice_reads_the_same_cells(self):
        """LibreOffice, headless, converts the workbook to a flat OpenDocument
        file, whose cells say their kind as LibreOffice took it, their value
        and their text as shown: the identifiers are strings, the numbers
        floats shown with their decimals, the dates dates; the filter covers
        the table."""
        soffice = shutil.which("soffice") or shutil.which("libreoffice")
        if not soffice:
            if STRICT:
                self.fail("LibreOffice is missing, and CI is set")
            self.skipTest("LibreOffice is not installed")
        target = self.path("real.xlsx")
        code, _, err = run(["xlsx", self.csv(REAL), target])
        self.assertEqual((code, err), (0, ""))
        done = subprocess.run([soffice, "-env:UserInstallation=file://" + self.path("profile"), "--headless",
                               "--norestore", "--nologo", "--convert-to", "fods", "--outdir", self.dir, target],
                              capture_output=True, timeout=180, env=dict(os.environ, HOME=self.dir))
        out = self.path("real.fods")
        self.assertTrue(os.path.exists(out), done.stdout + done.stderr)
        sheets, filters = calc_cells(out)
        self.assertEqual(list(sheets), ["Sheet1"])
        cells = sheets["Sheet1"]
        self.assertEqual(cells[0], [("string", None, c) for c in REAL_ROWS[0]])
        text = lambda t: ("string", None, t)
        self.assertEqual(cells[1], [
            text("01234"), text("+86 138 0013 8000"), text("000123"), text("110101199003071234"),
            ("float", "12.5", "12.50"), ("float", "3", "3"), ("date", "2024-03-01", "2024-03-01"),
            ("date", "2024-03-01T08:30:00", "2024-03-01 08:30:00"), text("张伟")])
        self.assertEqual(cells[2], [
            text("100080"), text("+86 10 6275 1234"), text("000124"), text("440306198512310021"),
            ("float", "1999.9", "1999.9"), (None, None, ""), ("date", "2024-02-29", "2024-02-29"),
            ("date", "2024-02-29T23:59:59", "2024-02-29 23:59:59"), text("欧阳娜娜"), text("=1+1")])
        self.assertEqual(cells[3][4:7], [("float", "0.05", "0.05"), ("float", "12", "12"),
                                         ("date", "1900-03-01", "1900-03-01")])
        self.assertEqual(len(cells), 4)
        self.assertEqual(filters, ["Sheet1.A1:Sheet1.J4"])

if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
