"""The kesto tool, run as a user runs it: options, CSV input, exit status,
output bytes. Usage: cli_test.py PATH_TO_KESTO SOURCE_DIR"""
import fcntl
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

KESTO = os.path.abspath(sys.argv[1])
SOURCE = sys.argv[2]
GOLDEN = open(os.path.join(SOURCE, "tests/text/golden/worked_titled_framed.txt"), "rb").read()
WORKED = "A,BB\n1,22\n333,4\n"
# A sanitizer's runtime needs /proc and much address space.
with open(KESTO, "rb") as _binary:
    SANITIZED = b"AddressSanitizer" in _binary.read()
NOT_UTF8 = ("the text is not valid UTF-8 (for a file in another encoding, name it with --encoding: "
            "-e GBK, -e GB18030, -e CP1252, -e LATIN1...)")


def run(args, stdin=None, env=None, prefix=()):
    e = dict(os.environ)
    e.pop("LC_ALL", None)
    e["LANG"] = "C.UTF-8"
    e.update(env or {})
    p = subprocess.run(list(prefix) + [KESTO] + args, input=stdin, capture_output=True, env=e, timeout=60)
    return p.returncode, p.stdout, p.stderr.decode("utf-8", "replace")


class Tool(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def csv(self, text, name="t.csv", raw=None):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.write(raw if raw is not None else text.encode("utf-8"))
        return path

    def test_draw_and_txt_give_the_worked_example(self):
        table = self.csv(WORKED)
        code, out, err = run(["draw", "--title", "T", table])
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(out, GOLDEN)  # a terminal's bare "\n" after each line
        target = os.path.join(self.dir, "t.txt")
        code, out, err = run(["txt", "--title", "T", table, target])
        self.assertEqual((code, out, err), (0, b"", ""))
        self.assertEqual(open(target, "rb").read(), GOLDEN.replace(b"\n", b"\r\n"))

    def test_excel_results_and_exit_status(self):
        table = self.csv(WORKED)
        target = os.path.join(self.dir, "t.xlsx")
        code, out, err = run(["excel", "--border", "--widths=5,-1", table, target])
        self.assertEqual((code, out, err), (0, b"", ""))
        self.assertEqual(open(target, "rb").read(2), b"PK")
        # A target that another program holds: nothing saved, and a failure.
        with open(target, "rb") as held:
            fcntl.flock(held, fcntl.LOCK_EX)
            code, _, err = run(["excel", table, target])
        self.assertEqual((code, err), (1, "kesto: cannot save the workbook (result -100): %s: another program holds "
                                          "the file open\n" % target))

    def test_plain_ascii_environment_still_draws_boxes(self):
        code, out, _ = run(["draw", self.csv(WORKED)], env={"LANG": "C"})
        self.assertEqual(code, 0)
        self.assertTrue(out.startswith("┌".encode("utf-8")))

    def test_locale_option(self):
        code, out, _ = run(["draw", "--locale", "zh_CN.GBK", self.csv(WORKED)])
        self.assertEqual(code, 0)
        self.assertTrue(out.startswith(b"\xa9\xb0"))
        code, _, err = run(["draw", "--locale", "xx_NOWHERE", self.csv(WORKED)])
        self.assertEqual(code, 2)
        self.assertIn("xx_NOWHERE", err)

    def test_titles_frames_and_widths(self):
        table = self.csv("A\nx\n")
        cases = [
            (["draw", table], [b"\xe2\x94\x8c" + "─" .encode() * 6 + "┐".encode()]),
            (["draw", "--no-frame", table], [b"    A     ", b"    x     "]),
            (["draw", "--no-frame", "--title", "", table], [b" " * 8] * 3 + [b"    A     ", b"    x     "]),
            (["draw", "--no-frame", "--widths=3", table], [b"   A   ", b"   x   "]),
            (["draw", "--no-frame", "--widths", "-1", table], [b"  A  ", b"  x  "]),
        ]
        for args, first_lines in cases:
            code, out, err = run(args)
            self.assertEqual((code, err), (0, ""), args)
            self.assertEqual(out.split(b"\n")[: len(first_lines)], first_lines, args)

    def test_csv_reading(self):
        cases = [
            # BOM, CR LF, quotes with commas, doubled quotes and line ends,
            # blank lines skipped, short records padded.
            ('\ufeffA,B\r\n"x, y","say ""hi"""\r\n\r\n"two\nlines"\n\nz\n', "A,B",
             [["x, y", 'say "hi"'], ["two\nlines", ""], ["z", ""]]),
            ("A,B,C\n1\n", "A,B,C", [["1", "", ""]]),
            ("A,B\n,\n", "A,B", [["", ""]]),
        ]
        for text, captions, records in cases:
            code, out, err = run(["draw", "--no-frame", "--keep-breaks", "-"], stdin=text.encode("utf-8"))
            self.assertEqual((code, err), (0, ""), text)
            # Compare with the same table given as a flat, unambiguous CSV.
            flat = captions + "\n" + "\n".join(
                ",".join('"' + v.replace('"', '""') + '"' for v in r) for r in records) + "\n"
            _, expected, _ = run(["draw", "--no-frame", "--keep-breaks", self.csv(flat, "flat.csv")])
            self.assertEqual(out, expected, text)

    def test_records_as_files_have_them(self):
        sniffed = lambda what: "kesto: standard input: the fields are separated by %s, as its first lines show " \
                               "(-d names another delimiter)\n" % what
        cases = [
            # (options, text, captions, records, standard error)
            (["--comment", "#"], "# made by a logger, 2 columns\nA,B\n1,2\n# pause\n3,4\n#\n", "A,B",
             [["1", "2"], ["3", "4"]], ""),
            # A comment character inside a quoted field, or not first, is text.
            (["--comment", "#"], 'A,B\n"x\n# y",#2\n', "A,B", [["x\n# y", "#2"]], ""),
            (["--skip", "2"], "Sales report\n\nA,B\n1,2\n", "A,B", [["1", "2"]], ""),
            (["--skip=1", "--comment=;"], "title;x\n;note\nA,B\n1,2\n", "A,B", [["1", "2"]], ""),
            (["--no-header"], "1,2\n3,4\n", "1,2", [["1", "2"], ["3", "4"]], ""),
            (["--no-header", "--skip", "1"], "A,B\n3,4\n", "1,2", [["3", "4"]], ""),
            (["--flexible"], "A,B\n1,2,3\n4\n", "A,B,3", [["1", "2", "3"], ["4", "", ""]], ""),
            (["--flexible"], "A,B\n1,2\n", "A,B", [["1", "2"]], ""),
            (["--flexible", "--no-header"], "1\n1,2,3,4\n", "1,2,3,4", [["1", "", "", ""], ["1", "2", "3", "4"]],
             ""),
            (["--flexible=truncate"], "A,B\n1,2,3\n4\n", "A,B", [["1", "2"], ["4", ""]], ""),
            # No -d: a semicolon, a tab or a bar that cuts the first lines
            # evenly, quotes respected; a comma anywhere in the first record
            # outside quotes keeps the comma.
            ([], "A;B\n1;2\n", "A,B", [["1", "2"]], sniffed("semicolons")),
            ([], '"x;y";B\n"1;2";"a,b"\n', "x;y,B", [["1;2", "a,b"]], sniffed("semicolons")),
            ([], "A\tB\n1\t2\n", "A,B", [["1", "2"]], sniffed("tabs")),
            ([], "A|B|C\n1|2|3\n", "A,B,C", [["1", "2", "3"]], sniffed("bars (|)")),
            ([], 'A,B\n"x;y",2\n1;2;3,4\n', "A,B", [["x;y", "2"], ["1;2;3", "4"]], ""),
            ([], '"A,B";C\n1;2\n', ["A,B", "C"], [["1", "2"]], sniffed("semicolons")),
            ([], "A;B\n1;2;3\n", ["A;B"], [["1;2;3"]], ""),  # uneven: not sniffed
            ([], "A\n1;2\n", ["A"], [["1;2"]], ""),
            (["-d", ","], "A;B\n1;2\n", ["A;B"], [["1;2"]], ""),
            (["--skip", "1"], "Title\nA;B\n1;2\n", "A,B", [["1", "2"]], sniffed("semicolons")),
        ]
        for options, text, captions, records, message in cases:
            code, out, err = run(["draw", "--no-frame", "--keep-breaks"] + options + ["-"], stdin=text.encode())
            self.assertEqual((code, err), (0, message), (options, text))
            flat = "\n".join(",".join('"' + v.replace('"', '""') + '"' for v in r)
                             for r in [captions if isinstance(captions, list) else captions.split(",")] + records) + "\n"
            _, expected, _ = run(["draw", "--no-frame", "--keep-breaks", self.csv(flat, "flat.csv")])
            self.assertEqual(out, expected, (options, text))

    def test_refusals_name_the_line_and_the_option(self):
        flexible = "(--flexible keeps every field, --flexible=truncate cuts the record to the captions"
        cases = [
            ("A,B\n1,2\n1,2,3\n", [], "line 3: the record has 3 fields, but there are only 2 captions " + flexible + ")"),
            ("Report\n\nA,B\n1,2\n", [], "line 3: the record has 2 fields, but there is only 1 caption " + flexible +
             "; --skip 2 takes this line as the captions)"),
            ("Report, 2026\n\nA,B,C\n1,2\n", [], "line 3: the record has 3 fields, but there are only 2 captions " +
             flexible + "; --skip 2 takes this line as the captions)"),
            ("# note\nA,B\n1,2\n", [], "line 2: the record has 2 fields, but there is only 1 caption " + flexible +
             "; --comment '#' skips the lines that start with '#')"),
            ("A,B\n1,2\n# a, b, c\n", [], "line 3: the record has 3 fields, but there are only 2 captions "
             "(a comment line? --comment '#' skips the lines that start with '#')"),
            ('A,B\n#,"x" y\n', [], "line 2: text after a closing quote "
             "(a comment line? --comment '#' skips the lines that start with '#')"),
            ("Title\n", ["--skip", "1"], "the table has no caption record after the 1 line that --skip skips"),
        ]
        for text, options, message in cases:
            table = self.csv(text, "bad.csv")
            code, out, err = run(["draw"] + options + [table])
            self.assertEqual((code, out, err), (2, b"", "kesto: %s: %s\n" % (table, message)), text)
        table = self.csv(WORKED)
        for options, fragment in [
            (["--comment", "##"], "--comment: '##' is not one visible ASCII character"),
            (["--comment", ","], "--comment: ',' is not one visible ASCII character"),
            (["--comment", "\""], "is not one visible ASCII character"),
            (["--skip", "-1"], "--skip: '-1' is not a count of lines"),
            (["--skip", "x"], "--skip"),
            (["--flexible=wide"], "--flexible: 'wide' is none of widen (the default) and truncate"),
        ]:
            code, out, err = run(["draw"] + options + [table])
            self.assertEqual((code, out), (2, b""), options)
            self.assertIn(fragment, err, options)

    def test_standard_input_and_a_pipe_read_like_the_file(self):
        # Larger than one piece of a pipe read, with a multi-byte character
        # and a quoted field across the pieces' seams.
        text = "A,B\n" + "".join('%d,"中文 ""%d""\r\n."\n' % (i, i) for i in range(12000))
        table = self.csv(text, "big.csv")
        code, expected, err = run(["draw", "--keep-breaks", table])
        self.assertEqual((code, err), (0, ""))
        self.assertIn('中文 "11999"'.encode(), expected)
        code, out, err = run(["draw", "--keep-breaks", "-"], stdin=text.encode("utf-8"))
        self.assertEqual((code, err, out), (0, "", expected))
        code, out, err = run(["draw", "--keep-breaks", "/dev/stdin"], stdin=text.encode("utf-8"))
        self.assertEqual((code, err, out), (0, "", expected))

    def test_flat_values(self):
        # 2 captions, 5 values as they stand: 2 records, the fifth ignored.
        code, out, _ = run(["draw", "--no-frame", "--flat", self.csv("A,B\n1,2,3\n4,5\n")])
        self.assertEqual(code, 0)
        self.assertEqual(out.split(b"\n")[1:3], [b"    1       2     ", b"    3       4     "])

    def test_input_and_usage_errors(self):
        cases = [
            (["draw", self.csv("A,B\n1,2\n1,2,3\n", "long.csv")], "line 3"),
            (["draw", self.csv('A\n"open\n\n', "open.csv")], "line 2"),
            (["draw", self.csv('A\n"x"y\n', "after.csv")], "line 2"),
            (["draw", self.csv("", "bad.csv", raw=b"A\n\xff\xfe\n")], "UTF-8"),
            (["draw", self.csv("", "empty.csv")], "caption"),
            (["draw", os.path.join(self.dir, "absent.csv")], "absent.csv"),
            (["draw", "--widths=1,x", self.csv("A,B\n", "w1.csv")], "--widths"),
            (["draw", "--widths=3,4,", self.csv("A,B\n", "w4.csv")], "--widths: '3,4,' has an empty entry"),
            (["draw", "--widths=3,,4", self.csv("A,B,C\n", "w5.csv")], "--widths: '3,,4' has an empty entry"),
            (["draw", "--widths=1", self.csv("A,B\n", "w2.csv")],
             "--widths: 1 width given, but the table has 2 columns"),
            (["draw", "--widths=1,2", self.csv("A\n", "w3.csv")],
             "--widths: 2 widths given, but the table has 1 column"),
            (["txt", self.csv("A\n", "one.csv")], "OUT"),
            (["nosuch"], ""),
        ]
        for args, fragment in cases:
            code, out, err = run(args)
            self.assertEqual(code, 2, args)
            self.assertIn(fragment, err, args)

    def test_unreadable_inputs_exit_2_with_one_line_naming_the_file(self):
        folder = os.path.join(self.dir, "folder")
        os.mkdir(folder)
        good = self.csv(WORKED, "good.csv")
        absent = os.path.join(self.dir, "absent.csv")
        out = os.path.join(self.dir, "out")
        utf8 = self.csv("", "utf8.csv", raw=b"A,B\n1,2\n3,\xe4\xb8\n")
        quoted = self.csv("", "quoted.csv", raw=b'A\n"x\r\ny\r\n\xed\xa0\x80"\n')
        nul = self.csv("", "nul.csv", raw=b"A,B\n1,2\nx\x00y,z\n")
        nul_caption = self.csv("", "nulcap.csv", raw=b"A\x00,B\n")
        lines_utf8 = self.csv("", "lines.txt", raw=b"one\r\n\xc0\xaf\n")
        lines_nul = self.csv("", "linesnul.txt", raw=b"one\n\ntwo\x00\n")
        long_record = self.csv("A,B\n1,2\n\n1,2,3\n", "long.csv")
        one_caption = self.csv("A\n1,2\n", "one.csv")
        is_dir = "cannot read %s: Is a directory" % folder
        cases = [
            (["draw", folder], is_dir),
            (["txt", folder, out + ".txt"], is_dir),
            (["html", folder, out + ".htm"], is_dir),
            (["excel", folder, out + ".xlsx"], is_dir),
            (["html", "--lines-file", folder, good, out + ".htm"], is_dir),
            (["draw", absent], "cannot read %s: No such file or directory" % absent),
            (["html", "--lines-file", absent, good, out + ".htm"],
             "cannot read %s: No such file or directory" % absent),
            (["draw", utf8], utf8 + ": line 3: " + NOT_UTF8),
            # The line of the bad bytes, inside a quoted field of three lines.
            (["txt", quoted, out + ".txt"], quoted + ": line 4: " + NOT_UTF8),
            (["draw", "--flat", nul], nul + ": line 3: the text holds a NUL byte"),
            (["html", nul_caption, out + ".htm"], nul_caption + ": line 1: the text holds a NUL byte"),
            (["draw", "-"], "standard input: line 3: the text holds a NUL byte", b"A\n\nx\x00\n"),
            (["html", "--lines-file", lines_utf8, good, out + ".htm"], lines_utf8 + ": line 2: " + NOT_UTF8),
            (["html", "--lines-file", lines_nul, good, out + ".htm"],
             lines_nul + ": line 3: the text holds a NUL byte"),
            (["excel", long_record, out + ".xlsx"],
             long_record + ": line 4: the record has 3 fields, but there are only 2 captions "
             "(--flexible keeps every field, --flexible=truncate cuts the record to the captions)"),
            (["draw", one_caption], one_caption + ": line 2: the record has 2 fields, but there is only 1 caption "
             "(--flexible keeps every field, --flexible=truncate cuts the record to the captions; "
             "--skip 1 takes this line as the captions)"),
        ]
        for args, message, *stdin in cases:
            code, _, err = run(args, stdin=stdin[0] if stdin else None)
            self.assertEqual((code, err), (2, "kesto: " + message + "\n"), args)
        # Nothing was written for any of them.
        self.assertEqual(sorted(os.listdir(self.dir)), sorted(
            ["folder", "good.csv", "utf8.csv", "quoted.csv", "nul.csv", "nulcap.csv", "lines.txt",
             "linesnul.txt", "long.csv", "one.csv"]))

    def test_a_table_without_permission_to_read_it(self):
        table = self.csv(WORKED, "secret.csv")
        os.chmod(table, 0)
        os.chmod(self.dir, 0o755)
        args = ["draw", table]
        if os.geteuid() == 0:
            # Root reads any file: run the tool as nobody.
            if not shutil.which("setpriv"):
                self.skipTest("setpriv is not available")
            code, _, err = run(args, prefix=["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"])
        else:
            code, _, err = run(args)
        self.assertEqual((code, err), (2, "kesto: cannot read %s: Permission denied\n" % table))

    def test_quoting_and_line_ends_as_a_workbook_reader_sees_them(self):
        # Each value as the workbook holds it (openpyxl shows a CR as _x000D_
        # and an empty cell as None): the same values the tool has always read.
        cases = [
            # Doubled quotes and CR LF inside a quoted field, CR LF line ends,
            # a byte-order mark, an empty quoted field, a bare CR ending a
            # record, spaces kept, a last line without a line end.
            (b'\xef\xbb\xbfA,B,C\r\n"say ""hi""\r\nthere","",x\ry\r\n"a,b"\n\n  z ,"""",\n"last"',
             [("A", "B", "C"), ('say "hi"_x000D_\nthere', None, "x"), ("y", None, None), ("a,b", None, None),
              ("  z ", '"', None), ("last", None, None)]),
            # Only the first byte-order mark is dropped; one in a field stays.
            (b'\xef\xbb\xbfA\n\xef\xbb\xbfx\n\r\n\r\n', [("A",), ("\ufeffx",)]),
            # Non-ASCII text and a character outside the BMP, quoted and not;
            # a CR at the very end ends the record; one inside quotes stays.
            ('中文,"😀,é"\n"a\n",b\r"\r"\r'.encode(), [("中文", "😀,é"), ("a\n", "b"), ("_x000D_", None)]),
        ]
        import openpyxl
        for data, rows in cases:
            table = self.csv("", "q.csv", raw=data)
            target = os.path.join(self.dir, "q.xlsx")
            code, _, err = run(["excel", table, target])
            self.assertEqual((code, err), (0, ""), data)
            sheet = openpyxl.load_workbook(target).active
            self.assertEqual(list(sheet.iter_rows(values_only=True)), rows, data)

    def test_input_formats_and_encodings(self):
        """The files people have: other delimiters, other encodings (each
        fixture made by Python's codecs, the values read back from the
        workbook by openpyxl), CR-only line ends."""
        import openpyxl
        rows = [("名称", "Stadt"), ("张三", "Zürich"), ("x;y\tz", "a,b")]

        def csv_text(delimiter, end="\n"):
            quote = lambda v: '"%s"' % v if any(c in v for c in ';\t,') else v
            return "".join(delimiter.join(quote(v) for v in r) + end for r in rows)

        latin = [("Name", "Stadt"), ("José", "Zürich"), ("x;y\tz", "a,b")]
        latin_text = "".join(";".join('"%s"' % v for v in r) + "\r\n" for r in latin)
        cases = [
            # (options, file bytes, the rows read)
            ([], csv_text(",").encode(), rows),
            (["-d", ";"], csv_text(";").encode(), rows),
            (["--delimiter=;"], csv_text(";").encode(), rows),
            (["-t"], csv_text("\t").encode(), rows),
            (["--tabs"], csv_text("\t", "\r\n").encode(), rows),
            (["-d", "\\t"], csv_text("\t").encode(), rows),
            (["-d", "|"], csv_text("|").encode("gbk"), None),  # GBK without -e: refused, below
            (["-d", "|", "-e", "GBK"], csv_text("|").encode("gbk"), rows),
            (["-e", "gbk"], csv_text(",").encode("gbk"), rows),
            (["--encoding", "GB18030"], (csv_text(",") + "😀,€\n").encode("gb18030"), rows + [("😀", "€")]),
            (["-e", "LATIN1", "-d", ";"], latin_text.encode("latin-1"), latin),
            (["-e", "ISO-8859-1", "-d", ";"], latin_text.encode("latin-1"), latin),
            (["-e", "CP1252"], "A,B\n€,“x”\n".encode("cp1252"), [("A", "B"), ("€", "“x”")]),
            # UTF-16 with a byte-order mark needs no option, either way round;
            # -e names it too.
            (["-t"], ("\ufeff" + csv_text("\t", "\r\n") + "😀\t\n").encode("utf-16-le"), rows + [("😀", None)]),
            (["-t"], ("\ufeff" + csv_text("\t")).encode("utf-16-be"), rows),
            (["-t"], ("\ufeff" + csv_text("\t")).encode("utf-32-le"), rows),
            (["-t", "-e", "UTF-16"], csv_text("\t").encode("utf-16"), rows),
            (["-t", "-e", "UTF-16LE"], csv_text("\t").encode("utf-16-le"), rows),
            (["-e", "UTF-8"], b"\xef\xbb\xbf" + csv_text(",").encode(), rows),
            # CR-only line ends (blank lines skipped), and mixed with LF and
            # CR LF; a CR inside quotes stays in the value.
            ([], b"a,b\r1,2\r\r3,4\r", [("a", "b"), ("1", "2"), ("3", "4")]),
            ([], b'a,b\r1,"x\ry"\n3,4\r\n5\r', [("a", "b"), ("1", "x_x000D_y"), ("3", "4"), ("5", None)]),
            (["-e", "GBK"], "a,b\r中,文\r".encode("gbk"), [("a", "b"), ("中", "文")]),
        ]
        for options, data, expected in cases:
            table = self.csv("", "in.csv", raw=data)
            target = os.path.join(self.dir, "in.xlsx")
            code, _, err = run(["excel"] + options + [table, target])
            if expected is None:
                self.assertEqual(code, 2, options)
                self.assertIn("--encoding", err, options)
                continue
            self.assertEqual((code, err), (0, ""), (options, data))
            read = list(openpyxl.load_workbook(target).active.iter_rows(values_only=True))
            self.assertEqual(read, expected, (options, data))
        # Every command takes the options; draw shows what excel saved.
        table = self.csv("", "gbk.csv", raw="A;B\n中文;é\n".encode("gbk"))
        code, out, err = run(["draw", "--no-frame", "-e", "GBK", "-d", ";", table])
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(out, run(["draw", "--no-frame", self.csv("A,B\n中文,é\n", "utf8.csv")])[1])
        # The description lines in the table's encoding, CR-only line ends
        # among them; or in UTF-16 by their byte-order mark.
        lines = self.csv("", "lines.txt", raw="说明\r第二行\r".encode("gbk"))
        utf16_lines = self.csv("", "lines16.txt", raw="\ufeff说明\n第二行\n".encode("utf-16-le"))
        utf8_table = self.csv("A;B\n中文;é\n", "u.csv")
        target = os.path.join(self.dir, "gbk.out")
        for args, encoding, lines_shown in [
            (["txt", "-e", "GBK", "-d", ";", table, target], "utf-8", False),
            (["html", "-e", "GBK", "-d", ";", "--lines-file", lines, table, target], "gbk", True),
            (["html", "-d", ";", "--lines-file", utf16_lines, utf8_table, target], "gbk", True),
        ]:
            code, _, err = run(args)
            self.assertEqual((code, err), (0, ""), args)
            data = open(target, "rb").read()
            self.assertIn("中文".encode(encoding), data, args)
            if lines_shown:
                self.assertIn("<font size=\"2\">说明</font>".encode("gbk"), data)
                self.assertIn("<font size=\"2\">第二行</font>".encode("gbk"), data)

    def test_input_errors_name_the_line_and_the_option(self):
        utf16_lone = ("\ufeffA\nx\n").encode("utf-16-le") + b"\x00\xd8\n\x00"
        cases = [
            # (options, file bytes, the message after "kesto: FILE: " or "kesto: ")
            ([], "A\n中\n".encode("gbk"), "line 2: " + NOT_UTF8),
            ([], b"A\r1\r\xe9\r", "line 3: " + NOT_UTF8),
            ([], b'A\r"1\r2"\r\xe9\r', "line 4: " + NOT_UTF8),
            (["-e", "GBK"], b"A\n1\n\n\xa1\x20\n", "line 4: the text is not valid GBK"),
            (["-e", "GBK"], b"A\r\n1\r\n\xa1", "line 3: the text ends inside a character of GBK"),
            (["-e", "UTF-16LE"], b"A\x00\n\x00x", "line 2: the text ends inside a character of UTF-16LE"),
            ([], utf16_lone, "line 3: the text is not valid UTF-16LE (as its byte-order mark says)"),
            ([], ("\ufeffA\nx\x00\n").encode("utf-16-be"), "line 2: the text holds a NUL byte"),
            # UTF-16 without its byte-order mark, as some loggers write it.
            ([], "A,B\n1,2\n".encode("utf-16-le"),
             "line 1: the text holds a NUL byte; it looks like UTF-16LE without a byte-order mark (give -e UTF-16LE)"),
            ([], "中文\tB\n1\t2\n".encode("utf-16-be"),
             "line 1: the text is not valid UTF-8; it looks like UTF-16BE without a byte-order mark "
             "(give -e UTF-16BE)"),
            ([], b"A,B\n1,\x002\n", "line 2: the text holds a NUL byte"),
        ]
        for options, data, message in cases:
            table = self.csv("", "bad.csv", raw=data)
            code, out, err = run(["draw"] + options + [table])
            self.assertEqual((code, out, err), (2, b"", "kesto: %s: %s\n" % (table, message)), (options, data))
        table = self.csv(WORKED)
        usage = [
            (["-e", "NO-SUCH-CODE"], "--encoding: iconv knows no encoding 'NO-SUCH-CODE' (iconv -l lists"),
            (["-d", ""], "--delimiter: '' is not one ASCII character"),
            (["-d", ";;"], "--delimiter: ';;' is not one ASCII character"),
            (["-d", '"'], "--delimiter: '\"' is not one ASCII character"),
            (["-d", "é"], "--delimiter: 'é' is not one ASCII character"),
            (["-t", "-d", ";"], "excludes"),
        ]
        for options, fragment in usage:
            code, out, err = run(["draw"] + options + [table])
            self.assertEqual((code, out), (2, b""), options)
            self.assertIn(fragment, err, options)

    def test_line_breaks_and_tabs_in_text_tables(self):
        """Fields with line breaks, as in an IEEE registry export: the framed
        lines stay whole (each a mark in place of a CR, LF or tab), and the
        page and the workbook keep them."""
        fixture = ('Registry,Assignment,Organization Name,Organization Address\r\n'
                   'MA-L,002272,American Micro-Fuel Device Corp.,2181 Buchanan Loop Ferndale WA US 98248 \r\n'
                   'MA-L,00D0EF,IGT,"9295 Prototype Drive\r\nReno NV US 89511 "\r\n'
                   'MA-L,086195,"Rockwell\tAutomation","1 Allen-Bradley Dr.\nMayfield Heights OH US 44124"\r\n'
                   'MA-L,F4BD9E,"Cisco\rSystems, Inc",80 West Tasman Drive San Jose CA US 94568 \r\n')
        table = self.csv(fixture, "oui.csv")
        title = "Vendors\nby prefix"
        # The same table with an "x" for each break: the layout a whole table has.
        _, plain, _ = run(["draw", "--title", "Vendors_by prefix",
                           self.csv(fixture.replace('\r\n"', '"').replace("\r\nReno", "xxReno")
                                    .replace("\t", "x").replace(".\n", ".x").replace("\rS", "xS"), "x.csv")])
        plain_widths = [len(line) for line in plain.decode().split("\n")]
        warning = ('kesto: warning: 6 line breaks and tabs are shown as a mark '
                   '(LF as "↓", CR as "←", tab as "→") so that the lines of the table stay whole; the first, an LF, is in the title '
                   '(--keep-breaks passes them unchanged)\n')
        code, out, err = run(["draw", "--title", title, table])
        self.assertEqual((code, err), (0, warning))
        lines = out.decode().split("\n")
        self.assertEqual([len(line) for line in lines], plain_widths)
        self.assertEqual(len(set(len(line) for line in lines[3:-1])), 1, out.decode())
        self.assertIn("9295 Prototype Drive←↓Reno", out.decode())
        self.assertIn("Rockwell→Automation", out.decode())
        self.assertIn("Vendors↓by prefix", out.decode())
        # The first place in the table when the title holds none.
        code, _, err = run(["draw", "--no-frame", table])
        self.assertIn("5 line breaks and tabs", err)
        self.assertIn("the first, a CR, is in record 2, column 4", err)
        code, _, err = run(["draw", "--title", "a\tb", self.csv(WORKED, "w.csv")])
        self.assertIn("1 line break or tab is shown as a mark", err)
        self.assertIn("the first, a tab, is in the title", err)
        # GBK holds the marks: the text file under zh_CN.GBK has no "?".
        target = os.path.join(self.dir, "oui.txt")
        code, _, err = run(["txt", "--locale", "zh_CN.GBK", "--title", title, table, target])
        self.assertEqual((code, err), (0, warning))
        data = open(target, "rb").read()
        self.assertNotIn(b"?", data)
        text_lines = data.decode("gbk").split("\r\n")
        self.assertEqual([len(line) for line in text_lines], plain_widths)
        self.assertIn("Drive←↓Reno", data.decode("gbk"))
        # --keep-breaks hands them to the layout as they are.
        code, out, err = run(["draw", "--keep-breaks", table])
        self.assertEqual((code, err), (0, ""))
        self.assertIn(b"Drive\r\nReno", out)
        self.assertIn(b"Rockwell\tAutomation", out)
        # The page and the workbook keep them.
        page = os.path.join(self.dir, "oui.htm")
        self.assertEqual(run(["html", "--title", title, table, page])[0], 0)
        data = open(page, "rb").read()
        # (A text file's LF is CR LF on the disk.)
        self.assertIn(b"9295 Prototype Drive\r\nReno", data)
        self.assertIn(b"Rockwell\tAutomation", data)
        self.assertIn(b"Vendors\r\nby prefix", data)
        import openpyxl
        book = os.path.join(self.dir, "oui.xlsx")
        self.assertEqual(run(["excel", table, book])[:3:2], (0, ""))
        values = [v for row in openpyxl.load_workbook(book).active.iter_rows(values_only=True) for v in row]
        self.assertIn("9295 Prototype Drive_x000D_\nReno NV US 89511 ", values)
        self.assertIn("Rockwell\tAutomation", values)

    def test_txt_to_standard_output(self):
        """txt - gives the text file's very bytes (CR LF, the locale's
        encoding) on standard output, whatever standard output is."""
        table = self.csv(WORKED)
        file_form = GOLDEN.replace(b"\n", b"\r\n")
        p = subprocess.run([KESTO, "txt", "--title", "T", table, "-"], cwd=self.dir, capture_output=True, timeout=60)
        self.assertEqual((p.returncode, p.stdout, p.stderr), (0, file_form, b""))
        self.assertFalse(os.path.exists(os.path.join(self.dir, "-")))
        # Through a pipe into iconv, from GBK.
        chinese = self.csv("名称,值\n张三,1\n", "zh.csv")
        target = os.path.join(self.dir, "zh.txt")
        self.assertEqual(run(["txt", "--locale", "zh_CN.GBK", chinese, target])[0], 0)
        p = subprocess.run(["sh", "-c", '"$0" txt --locale zh_CN.GBK "$1" - | iconv -f GBK -t UTF-8', KESTO, chinese],
                           capture_output=True, timeout=60)
        self.assertEqual((p.returncode, p.stderr), (0, b""))
        self.assertEqual(p.stdout, open(target, "rb").read().decode("gbk").encode("utf-8"))
        self.assertIn("张三".encode(), p.stdout)
        # A file opened to append keeps what it held; a socket takes it too.
        log = os.path.join(self.dir, "log")
        p = subprocess.run(["sh", "-c", 'echo head >> "$2"; "$0" txt --title T "$1" - >> "$2"', KESTO, table, log],
                           capture_output=True, timeout=60)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(open(log, "rb").read(), b"head\n" + file_form)
        import socket
        a, b = socket.socketpair()
        with a, b:
            p = subprocess.Popen([KESTO, "txt", "--title", "T", table, "-"], stdout=b, stderr=subprocess.PIPE)
            b.close()
            got = b""
            while True:
                piece = a.recv(65536)
                if not piece:
                    break
                got += piece
            self.assertEqual((p.wait(timeout=60), p.stderr.read()), (0, b""))
            p.stderr.close()
        self.assertEqual(got, file_form)
        # A full or closed standard output fails the command.
        with open("/dev/full", "wb") as full:
            p = subprocess.run([KESTO, "txt", table, "-"], stdout=full, stderr=subprocess.PIPE, timeout=60)
        self.assertEqual((p.returncode, p.stderr.decode()),
                         (1, "kesto: cannot write the text file to standard output: No space left on device\n"))
        p = subprocess.run(["sh", "-c", 'exec "$@" >&-', "sh", KESTO, "txt", table, "-"], stderr=subprocess.PIPE,
                           timeout=60)
        self.assertEqual((p.returncode, p.stderr.decode()),
                         (1, "kesto: cannot write the text file to standard output: Bad file descriptor\n"))
        # Without memfd (a sandbox may refuse it) a file without a name in
        # $TMPDIR, which leaves nothing there; without /proc, a clear refusal.
        if shutil.which("strace"):
            no_memfd = ["strace", "-f", "-o", "/dev/null", "-e", "inject=memfd_create:error=ENOSYS"]
            # (A leak checker cannot run under ptrace.)
            traced = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")
            spare = os.path.join(self.dir, "tmp")
            os.mkdir(spare)
            p = subprocess.run(no_memfd + [KESTO, "txt", "--title", "T", table, "-"], capture_output=True,
                               timeout=60, env=dict(traced, TMPDIR=spare))
            self.assertEqual((p.returncode, p.stdout, p.stderr), (0, file_form, b""))
            self.assertEqual(os.listdir(spare), [])
            os.rmdir(spare)
            p = subprocess.run(no_memfd + [KESTO, "txt", table, "-"], capture_output=True, timeout=60,
                               env=dict(traced, TMPDIR=os.path.join(self.dir, "none")))
            self.assertEqual((p.returncode, p.stdout, p.stderr.decode()),
                             (1, b"", "kesto: cannot write the text file to standard output: No such file or "
                                      "directory\n"))
        if os.geteuid() == 0 and shutil.which("unshare") and not SANITIZED:
            p = subprocess.run(["unshare", "--mount", "sh", "-c", 'mount -t tmpfs none /proc && exec "$@"', "sh",
                                KESTO, "txt", table, "-"], capture_output=True, timeout=60)
            self.assertEqual(p.returncode, 1, p.stderr)
            self.assertRegex(p.stderr.decode(), r"^kesto: cannot write the text file to standard output: "
                                                 r"/proc/self/fd/\d+ cannot be opened \(No such file or directory; "
                                                 r"is /proc mounted\?\)\n$")
        # ./- names a file called "-".
        p = subprocess.run([KESTO, "txt", "--title", "T", table, "./-"], cwd=self.dir, capture_output=True,
                           timeout=60)
        self.assertEqual(p.returncode, 0)
        self.assertEqual(open(os.path.join(self.dir, "-"), "rb").read(), file_form)
        os.remove(os.path.join(self.dir, "-"))
        # html and excel write files beside each other or a package: no "-".
        for command, why in (("html", "a report is written with its ten images beside it"),
                             ("excel", "a workbook is a package of files saved as one file")):
            code, out, err = run([command, table, "-"])
            self.assertEqual((code, out), (2, b""), command)
            self.assertEqual(err, "kesto: %s cannot write to standard output (-): %s; give the name of a file "
                                  "(./- for a file called -)\n" % (command, why))
        self.assertEqual(sorted(os.listdir(self.dir)), ["log", "t.csv", "zh.csv", "zh.txt"])

    def test_html_through_a_symbolic_link_puts_the_images_beside_the_page(self):
        import re
        table = self.csv(WORKED)
        real = os.path.join(self.dir, "real")
        os.mkdir(real)
        for name, target in [("link.htm", "real/page.htm"), ("chain.htm", "link.htm")]:
            page = os.path.join(real, "page.htm")
            if os.path.exists(page):
                os.remove(page)
            open(page, "wb").close()
            link = os.path.join(self.dir, name)
            os.symlink(target, link)
            code, out, err = run(["html", table, link])
            self.assertEqual((code, out, err), (0, b"", ""), name)
            self.assertTrue(os.path.islink(link))
            data = open(page, "rb").read().decode("gbk")
            images = set(re.findall(r'(?:src|background)="([^"]+)"', data))
            self.assertGreaterEqual(len(images), 5)
            # Each image the page names stands beside the real page, none
            # beside the link. The page names one of them "Space.gif" and
            # another "space.gif", as a file system that ignores case takes
            # them, so names are compared without case here.
            beside = {n.lower() for n in os.listdir(real)}
            for image in images:
                self.assertIn(image.lower(), beside, (name, image))
            self.assertEqual(sorted(os.listdir(self.dir)), sorted(["real", "t.csv", "link.htm"] +
                                                                   (["chain.htm"] if name == "chain.htm" else [])))
        # A link that leads nowhere, or round in a loop: refused, its cause named.
        os.symlink("real/none.htm", os.path.join(self.dir, "dangling.htm"))
        os.symlink("loop.htm", os.path.join(self.dir, "loop.htm"))
        for name, cause in [("dangling.htm", "the symbolic link leads to %s/real/none.htm: No such file or directory"
                             % self.dir),
                            ("loop.htm", "the symbolic link cannot be followed: Too many levels of symbolic links")]:
            path = os.path.join(self.dir, name)
            code, out, err = run(["html", table, path])
            self.assertEqual((code, out, err), (1, b"", "kesto: cannot write the report: %s: %s\n" % (path, cause)))
            self.assertFalse(os.path.exists(os.path.join(real, "none.htm")))
            self.assertFalse(os.path.exists(os.path.join(self.dir, "space.gif")))

    def test_a_page_locale_that_cannot_be_loaded(self):
        # No locale but C and POSIX where LOCPATH names an empty folder.
        table = self.csv("A,B\n中,2\n")
        page = os.path.join(self.dir, "p.htm")
        empty = {"LOCPATH": os.path.join(self.dir, "none")}
        os.mkdir(empty["LOCPATH"])
        cases = [
            ([], empty, 0, "kesto: the locale zh_CN.GBK cannot be loaded, so the page is written in ASCII, each other "
                           "character as a character reference (--locale names another GBK locale)\n"),
            (["--locale", "zh_CN.GBK"], empty, 2,
             "kesto: --locale: the locale 'zh_CN.GBK' cannot be loaded (locale -a lists the installed ones)\n"),
            (["--locale", "xx_NOWHERE.GBK"], {}, 2,
             "kesto: --locale: the locale 'xx_NOWHERE.GBK' cannot be loaded (locale -a lists the installed ones)\n"),
        ]
        for options, env, status, message in cases:
            code, out, err = run(["html"] + options + [table, page], env=env)
            self.assertEqual((code, out, err), (status, b"", message), options)
        self.assertIn(b"&#x4E2D;", open(page, "rb").read())

    def test_html_refuses_a_device_or_a_fifo(self):
        table = self.csv(WORKED)
        fifo = os.path.join(self.dir, "pipe")
        os.mkfifo(fifo)
        images_in_dev = [n for n in os.listdir("/dev") if n.endswith((".gif", ".duz"))]
        for target, kind, folder in (("/dev/null", "a character device", "/dev"), (fifo, "a FIFO", self.dir)):
            code, out, err = run(["html", table, target])
            self.assertEqual((code, out), (1, b""), target)
            self.assertEqual(err, "kesto: cannot write the report: %s: it is %s, not a file, and the report's "
                                  "images would go beside it, into %s\n" % (target, kind, folder))
        self.assertEqual(sorted(os.listdir(self.dir)), ["pipe", "t.csv"])
        self.assertEqual([n for n in os.listdir("/dev") if n.endswith((".gif", ".duz"))], images_in_dev)

    def test_c1_controls_on_a_page(self):
        """U+0080 to U+009F: a browser reads their references as Windows-1252
        characters, so the page holds the replacement character instead, and
        the tool says so once."""
        table = self.csv("A,B\nplain,x\u0085y\n\u0080,\u009f\n")
        page = os.path.join(self.dir, "c1.htm")
        code, _, err = run(["html", "--title", "T", "--line", "ok", table, page])
        self.assertEqual(code, 0)
        self.assertEqual(err, "kesto: warning: 3 C1 control characters (U+0080 to U+009F), which no browser shows, "
                              "are written as U+FFFD, the replacement character; the first, U+0085, is in record 1, "
                              "column 2 (a Windows-1252 file read as Latin-1 gives them: --encoding CP1252 reads it "
                              "right)\n")
        data = open(page, "rb").read()
        self.assertIn(b"x&#xFFFD;y", data)
        self.assertNotIn(b"&#x8", data)
        self.assertNotIn(b"&#x9", data)
        for args, where in ((["--title", "\u0090"], "the title"), (["--line", "a", "--line", "\u0090"],
                                                                   "description line 2")):
            code, _, err = run(["html"] + args + [self.csv(WORKED, "w.csv"), page])
            self.assertEqual(code, 0)
            self.assertIn("1 C1 control character (U+0080 to U+009F), which no browser shows, is written as U+FFFD",
                          err)
            self.assertIn("U+0090, is in " + where, err)
        # Read as CP1252, the same bytes give the characters meant.
        data = "A\n\u20ac \u201cquoted\u201d\n".encode("cp1252")
        table = self.csv("", "w1252.csv", raw=data)
        code, _, err = run(["html", "-e", "LATIN1", table, page])
        self.assertIn("3 C1 control characters", err)
        code, _, err = run(["html", "-e", "CP1252", table, page])
        self.assertEqual((code, err), (0, ""))

    def test_a_small_table_with_many_blank_lines_fits(self):
        """The value array takes the room the values need, not room by the
        input's size: a table of one record among 30 million blank lines
        reads under a limit of address space that 8 bytes a line would pass."""
        import resource
        if SANITIZED:
            self.skipTest("a sanitizer's shadow memory takes more address space than the limit")
        table = os.path.join(self.dir, "blank.csv")
        with open(table, "wb") as f:
            f.write(b"A\n" + b"\n" * 30_000_000 + b"x\n")

        def limit():
            resource.setrlimit(resource.RLIMIT_AS, (200 << 20, 200 << 20))
        p = subprocess.run([KESTO, "draw", table], capture_output=True, timeout=60, preexec_fn=limit,
                           env=dict(os.environ, LANG="C.UTF-8"))
        self.assertEqual((p.returncode, p.stderr), (0, b""))
        self.assertEqual(p.stdout.count(b"x"), 1)

    def test_help_and_version(self):
        for args in (["--help"], ["--version"], ["-V"], ["draw", "--help"]):
            code, out, _ = run(args)
            self.assertEqual(code, 0, args)
            self.assertTrue(out, args)
        self.assertEqual(run(["-V"])[1], run(["--version"])[1])

    def test_unwritable_outputs(self):
        """Every output that cannot be written, and every refusal of the
        library's: exit 1 and one line saying what failed, where and why;
        nothing written anywhere else. (tests/cli/failures_test.py has the
        files that the system refuses.)"""
        table = self.csv(WORKED)
        folder = os.path.join(self.dir, "folder")
        os.mkdir(folder)
        long_text = self.csv("A\n" + "x" * 32768 + "\n", "long.csv")
        wide = self.csv("A,B\n" + "x" * 600000 + "," + "y" * 500000 + "\n", "wide.csv")
        many_columns = self.csv(",".join("C%d" % i for i in range(513)) + "\n", "cols.csv")
        sheet_columns = self.csv(",".join("C%d" % i for i in range(16385)) + "\n", "sheet.csv")
        many_records = self.csv("A\n" + "x\n" * 64001, "rows.csv")
        flat = self.csv("A,B\n1,2,3\n", "flat.csv")
        book = os.path.join(self.dir, "b.xlsx")
        save = "cannot save the workbook (result %d): " + book + ": "
        write = "cannot write the workbook: " + book + ": "
        at_most = ", but a workbook takes at most 512 columns and 64,000 records ("
        cases = [
            # (arguments, how standard output is given, status, the line)
            (["draw", table], "full", 1, "cannot write the table to standard output: No space left on device"),
            (["draw", table], "closed", 1, "cannot write the table to standard output: Bad file descriptor"),
            (["txt", table, "/dev/full"], None, 1, "cannot write the text file: /dev/full: No space left on device"),
            (["txt", table, folder], None, 1, "cannot write the text file: %s: it is a folder" % folder),
            (["html", table, folder], None, 1, "cannot write the report: %s: it is a folder" % folder),
            (["excel", table, folder], None, 1, "cannot write the workbook: %s: it is a folder" % folder),
            (["txt", wide, os.path.join(self.dir, "w.txt")], None, 1,
             "cannot write the text file: %s: the table is too wide to lay out: its 2 columns take 1,100,012 UTF-16 "
             "units a line (each column's width plus 2), and a line must stay below 1,048,576; the widest column is "
             "\"A\", whose longest text has 600,000 UTF-16 units" % os.path.join(self.dir, "w.txt")),
            (["draw", "--widths=1048574", self.csv("A\n", "a.csv")], None, 1,
             "cannot draw the table: it is too wide to lay out: its column takes 1,048,576 UTF-16 units a line "
             "(each column's width plus 2), and a line must stay below 1,048,576; give smaller --widths"),
            (["draw", "--no-frame", "--widths=2147483647,-2147483648", self.csv("A,B\n", "ab.csv")], None, 1,
             "cannot draw the table: it is too wide to lay out: its lines would be 2,147,483,651 UTF-16 units long "
             "(widths below 0 counting as 0), and a line must stay below 1,048,576; give smaller --widths"),
            (["excel", many_columns, book], None, 1, save % -2 + "the table has 513 columns and 0 records" +
             at_most + "513 columns are more than 512)"),
            (["excel", many_records, book], None, 1, save % -2 + "the table has 1 column and 64,001 records" +
             at_most + "64,001 records are more than 64,000)"),
            (["excel", "--flat", flat, book], None, 1,
             save % -1 + "3 values do not make whole records of 2 fields (1 left over)"),
            (["excel", "--widths=-2,3", table, book], None, 1, save % -100 +
             "the width -2 of column 1 is below 0 (a workbook's widths are 0 to 255; -1 leaves a column out)"),
            (["excel", long_text, book], None, 1, save % -100 +
             "the text in record 1, column 1 has 32,768 UTF-16 units, and a cell holds at most 32,767"),
            (["xlsx", table, folder], None, 1, "cannot write the workbook: %s: it is a folder" % folder),
            (["xlsx", sheet_columns, book], None, 1,
             write + "the table has 16,385 columns, but a sheet takes at most 16,384"),
            (["xlsx", "--flat", flat, book], None, 1,
             write + "3 values do not make whole records of 2 fields (1 left over)"),
            (["xlsx", long_text, book], None, 1,
             write + "the text in record 1, column 1 has 32,768 UTF-16 units, and a cell holds at most 32,767"),
            (["bogus"], None, 2, "there is no subcommand 'bogus' (the subcommands are draw, txt, html, excel, "
                                 "xlsx; kesto --help tells more)"),
            (["Draw", table], None, 2, "there is no subcommand 'Draw' (the subcommands are draw, txt, html, excel, "
                                       "xlsx; kesto --help tells more)"),
        ]
        for args, stdout, status, line in cases:
            if stdout == "closed":
                p = subprocess.run(["sh", "-c", 'exec "$@" >&-', "sh", KESTO] + args, capture_output=False,
                                   stderr=subprocess.PIPE, timeout=60, env=dict(os.environ, LANG="C.UTF-8"))
                code, err = p.returncode, p.stderr.decode()
            elif stdout == "full":
                with open("/dev/full", "wb") as full:
                    p = subprocess.run([KESTO] + args, stdout=full, stderr=subprocess.PIPE, timeout=60,
                                       env=dict(os.environ, LANG="C.UTF-8"))
                code, err = p.returncode, p.stderr.decode()
            else:
                code, _, err = run(args)
            self.assertEqual((code, err), (status, "kesto: " + line + "\n"), args)
        # Nothing was written: the folder targets were refused before.
        self.assertEqual(os.listdir(folder), [])
        self.assertEqual(sorted(n for n in os.listdir(self.dir) if not n.endswith(".csv")), ["folder"])

    def test_a_path_in_another_encoding(self):
        """The path in a line is the one given, in its bytes, whatever locale
        the export runs under (the page's is GBK)."""
        missing = os.path.join(self.dir, "无")
        code, _, err = run(["html", self.csv(WORKED), os.path.join(missing, "r.htm")])
        self.assertEqual(code, 1)
        self.assertTrue(err.startswith("kesto: cannot write the report's image, so no report was written: " +
                                       missing + "/archcorn.gif: "), err)

    def test_characters_lost_to_the_locale_are_counted(self):
        table = self.csv("A,B\nplain,x\n\U0001F600 and \u0151,\u5f20\n")
        target = os.path.join(self.dir, "t.txt")
        cases = [
            # (arguments, warning fragments or None)
            (["txt", "--locale", "zh_CN.GBK", table, target],
             ['2 characters cannot be written', "(GBK)", '"?"', "U+1F600", "record 2, column 1"]),
            (["draw", "--locale", "zh_CN.GBK", "--title", "\u0151", table], ["3 characters", "U+0151", "the title"]),
            (["draw", "--locale", "C", "--no-frame", table], ["3 characters", "U+1F600", "record 2, column 1"]),
            (["draw", "--locale", "C", self.csv("A\nx\n", "ascii.csv")], ["the frame's characters"]),
            # An ASCII table spares the pass over it, not over the title.
            (["draw", "--locale", "C", "--no-frame", "--title", "\u0151", self.csv("A\nx\n", "ascii.csv")],
             ["1 character cannot", "U+0151", "the title"]),
            (["txt", "--locale", "C", "--no-frame", self.csv("\u5f20\nx\n", "cap.csv"), target],
             ["1 character cannot", "the caption of column 1"]),
            (["draw", table], None),
            (["txt", "--locale", "zh_CN.GBK", self.csv("A\n\u5f20\n", "gbk.csv"), target], None),
        ]
        for args, fragments in cases:
            code, _, err = run(args)
            self.assertEqual(code, 0, args)
            if fragments is None:
                self.assertEqual(err, "", args)
                continue
            self.assertEqual(len(err.splitlines()), 1, (args, err))
            for fragment in fragments:
                self.assertIn(fragment, err, (args, err))
        # What the warning counts is what the file holds.
        run(["txt", "--locale", "zh_CN.GBK", table, target])
        self.assertEqual(open(target, "rb").read().count(b"?"), 2)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
