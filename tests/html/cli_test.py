"""kesto html, run as a user runs it: description lines from --line and
--lines-file in the order given, the page's locale, the warning when that
locale is missing, exit statuses, and a bare report name.
Usage: cli_test.py PATH_TO_KESTO"""
import os
import subprocess
import sys
import tempfile
import unittest

KESTO = os.path.abspath(sys.argv[1])
TABLE = "Code,Name\n001,张伟\n002,Bob\n"
IMAGES = ["archcorn.gif", "bot.gif", "btailtop.gif", "lend.gif", "dezuroda.duz", "rend.gif", "rhshadow.gif",
          "seperator.gif", "space.gif", "toparch.gif"]


def run(args, env=None, cwd=None):
    e = dict(os.environ)
    e.pop("LC_ALL", None)
    e["LANG"] = "C.UTF-8"
    e.update(env or {})
    p = subprocess.run([KESTO] + args, capture_output=True, env=e, cwd=cwd, timeout=60)
    return p.returncode, p.stdout, p.stderr.decode("utf-8", "replace")


def description_lines(page):
    """The texts of the description rows, in order."""
    start, end = b'<font size="2">', b"</font></b></font></P></TD></TR>"
    found, at = [], page.find(start)
    while at >= 0:
        stop = page.find(end, at)
        found.append(page[at + len(start):stop])
        at = page.find(start, stop)
    return found


class Html(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def file(self, name, data):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode("utf-8"))
        return path

    def read(self, name):
        with open(os.path.join(self.dir, name), "rb") as f:
            return f.read()

    def test_lines_in_the_order_given(self):
        table = self.file("t.csv", TABLE)
        cases = [
            # (lines file bytes, arguments around it, expected rows)
            (b"one\r\ntwo\n\n  three  \n", ["--line", "a", "--lines-file", "{f}", "--line", "b"],
             [b"a", b"one", b"two", b"&nbsp", b"  three", b"b"]),
            (b"\xef\xbb\xbflast, no line end", ["--lines-file", "{f}", "--line", "z"], [b"last, no line end", b"z"]),
            (b"", ["--line", "only"], [b"only"]),
            (b"lone\rcr\n", ["--lines-file", "{f}"], [b"lone\rcr"]),
            (b"align=left\nx\n", ["--lines-file", "{f}", "--line", "ALIGN=RIGHT", "--line", "y"], [b"x", b"y"]),
        ]
        for data, args, rows in cases:
            lines = self.file("lines.txt", data)
            args = [lines if a == "{f}" else a for a in args]
            out = os.path.join(self.dir, "r.htm")
            code, _, err = run(["html"] + args + [table, out])
            self.assertEqual((code, err), (0, ""), args)
            self.assertEqual(description_lines(self.read("r.htm")), rows, args)

    def test_page_written_under_gbk_by_default(self):
        table = self.file("t.csv", TABLE)
        code, _, err = run(["html", "--title", "报表", table, os.path.join(self.dir, "r.htm")])
        self.assertEqual((code, err), (0, ""))
        page = self.read("r.htm")
        self.assertIn("张伟".encode("gbk"), page)
        self.assertIn("<TITLE>报表</TITLE>".encode("gbk"), page)
        # An explicit locale is used as it stands, without a warning.
        code, _, err = run(["html", "--locale", "C.UTF-8", table, os.path.join(self.dir, "u.htm")])
        self.assertEqual((code, err), (0, ""))
        self.assertIn("张伟".encode("utf-8"), self.read("u.htm"))

    def test_warning_when_the_page_locale_is_missing(self):
        # With no locale files to be found, only the built-in C.UTF-8 is left.
        nowhere = {"LOCPATH": os.path.join(self.dir, "no locales")}
        cases = [
            (["html", self.file("c.csv", TABLE)], True),
            (["html", "--title", "标题", self.file("a.csv", "A\nx\n")], True),
            (["html", "--line", "说明", self.file("a.csv", "A\nx\n")], True),
            (["html", self.file("a.csv", "A\nx\n")], False),
        ]
        for args, warned in cases:
            code, _, err = run(args + [os.path.join(self.dir, "w.htm")], env=nowhere)
            self.assertEqual(code, 0, args)
            self.assertEqual("zh_CN.GBK" in err and "gb2312" in err, warned, (args, err))

    def test_exit_statuses(self):
        table = self.file("t.csv", TABLE)
        missing = os.path.join(self.dir, "no folder", "r.htm")
        cases = [
            (["html", table, missing], 1, "archcorn.gif"),
            (["html", "--lines-file", os.path.join(self.dir, "absent.txt"), table, "r.htm"], 2, "absent.txt"),
            (["html", "--lines-file", self.file("bad.txt", b"ok\n\xff\n"), table, "r.htm"], 2, "line 2"),
            (["html", "--locale", "xx_NOWHERE", table, "r.htm"], 2, "xx_NOWHERE"),
            (["html", table], 2, "OUT"),
        ]
        for args, status, fragment in cases:
            code, _, err = run(args, cwd=self.dir)
            self.assertEqual(code, status, args)
            self.assertIn(fragment, err, args)
        self.assertFalse(os.path.exists(os.path.dirname(missing)))

    def test_bare_report_name_writes_beside_it(self):
        table = self.file("t.csv", TABLE)
        code, _, err = run(["html", table, "page.htm"], cwd=self.dir)
        self.assertEqual((code, err), (0, ""))
        self.assertTrue(os.path.isfile(os.path.join(self.dir, "page.htm")))
        for name in IMAGES:
            self.assertTrue(self.read(name).startswith(b"GIF89a"), name)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
