"""The kesto tool, run as a user runs it: options, CSV input, exit status,
output bytes. Usage: cli_test.py PATH_TO_KESTO SOURCE_DIR"""
import os
import subprocess
import sys
import tempfile
import unittest

KESTO = sys.argv[1]
SOURCE = sys.argv[2]
GOLDEN = open(os.path.join(SOURCE, "tests/text/golden/worked_titled_framed.txt"), "rb").read()
WORKED = "A,BB\n1,22\n333,4\n"


def run(args, stdin=None, env=None):
    e = dict(os.environ)
    e.pop("LC_ALL", None)
    e["LANG"] = "C.UTF-8"
    e.update(env or {})
    p = subprocess.run([KESTO] + args, input=stdin, capture_output=True, env=e, timeout=60)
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
        # A width the program refuses ends the export with -100.
        code, _, err = run(["excel", "--widths=-2,3", table, os.path.join(self.dir, "u.xlsx")])
        self.assertEqual(code, 1)
        self.assertIn("the workbook export failed with result -100", err)
        self.assertFalse(os.path.exists(os.path.join(self.dir, "u.xlsx")))
        # A target in a missing folder: the in-use message, and success.
        code, _, err = run(["excel", table, os.path.join(self.dir, "none", "x.xlsx")])
        self.assertEqual(code, 0)
        self.assertIn("Kesto: ", err)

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
            code, out, err = run(["draw", "--no-frame", "-"], stdin=text.encode("utf-8"))
            self.assertEqual((code, err), (0, ""), text)
            # Compare with the same table given as a flat, unambiguous CSV.
            flat = captions + "\n" + "\n".join(
                ",".join('"' + v.replace('"', '""') + '"' for v in r) for r in records) + "\n"
            _, expected, _ = run(["draw", "--no-frame", self.csv(flat, "flat.csv")])
            self.assertEqual(out, expected, text)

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
            (["draw", "--widths=1", self.csv("A,B\n", "w2.csv")], "2 columns"),
            (["txt", self.csv("A\n", "one.csv")], "OUT"),
            (["nosuch"], ""),
        ]
        for args, fragment in cases:
            code, out, err = run(args)
            self.assertEqual(code, 2, args)
            self.assertIn(fragment, err, args)

    def test_export_failures_exit_1_with_the_message(self):
        target = os.path.join(self.dir, "no folder", "t.txt")
        code, _, err = run(["txt", self.csv(WORKED), target])
        self.assertEqual(code, 1)
        self.assertIn("KestoRudezoDoro18: ", err)
        self.assertIn(target, err)
        code, _, err = run(["txt", self.csv(WORKED), "/dev/full"])
        self.assertEqual(code, 1)
        self.assertIn("space", err)
        code, _, err = run(["draw", "--widths=1048574", self.csv("A\n")])
        self.assertEqual(code, 1)
        self.assertIn("???", err)

    def test_help_and_version(self):
        for args in (["--help"], ["--version"], ["draw", "--help"]):
            code, out, _ = run(args)
            self.assertEqual(code, 0, args)
            self.assertTrue(out, args)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
