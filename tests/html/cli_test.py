"""kesto html, run as a user runs it: description lines from --line and
--lines-file in the order given, the page's locale and the locales refused,
the texts escaped (or passed as markup), characters outside the page's
encoding as references, exit statuses, and a bare report name.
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
            # A CR alone ends a line too (a file with CR-only line ends).
            (b"lone\rcr\r", ["--lines-file", "{f}"], [b"lone", b"cr"]),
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
        # A locale named whose encoding a browser would not read as gb2312:
        # refused when there is text outside ASCII, nothing written.
        code, _, err = run(["html", "--locale", "C.UTF-8", table, os.path.join(self.dir, "u.htm")])
        self.assertEqual(code, 2)
        self.assertIn("C.UTF-8", err)
        self.assertIn("gb2312", err)
        self.assertFalse(os.path.exists(os.path.join(self.dir, "u.htm")))
        ascii_table = self.file("a.csv", "A\nx\n")
        for locale in ("C.UTF-8", "C", "zh_CN.GBK"):
            code, _, err = run(["html", "--locale", locale, ascii_table, os.path.join(self.dir, "a.htm")])
            self.assertEqual((code, err), (0, ""), locale)

    def test_page_without_the_gbk_locale(self):
        # With no locale files to be found, the page is plain ASCII: every
        # other character is a reference, which shows under gb2312 too; the
        # tool says so.
        nowhere = {"LOCPATH": os.path.join(self.dir, "no locales")}
        code, _, err = run(["html", "--title", "标题", "--line", "说明", self.file("c.csv", TABLE),
                            os.path.join(self.dir, "w.htm")], env=nowhere)
        self.assertEqual((code, err), (0, "kesto: the locale zh_CN.GBK cannot be loaded, so the page is written in "
                                          "ASCII, each other character as a character reference (--locale names "
                                          "another GBK locale)\n"))
        page = self.read("w.htm")
        self.assertTrue(all(b < 0x80 for b in page))
        for text in ("标题", "说明", "张伟"):
            self.assertIn("".join("&#x%X;" % ord(c) for c in text).encode(), page, text)

    def test_texts_escaped_unless_markup(self):
        table = self.file("t.csv", 'A & B,"<i>x</i>"\n"say ""hi"" <script>alert(1)</script>",5 > 3\n'
                                   "\U0001F600 \u0151 \u1EA0 \u5f20,100% %s\n")
        args = ["html", "--title", "<b>T</b> & co", "--line", "align=left", "--line", "a <br> b", table]
        expected = {
            False: [b"<TITLE>&lt;b&gt;T&lt;/b&gt; &amp; co</TITLE>", b">A &amp; B<", b">&lt;i&gt;x&lt;/i&gt;<",
                    b">say &quot;hi&quot; &lt;script&gt;alert(1)&lt;/script&gt;<", b">5 &gt; 3<",
                    b"<TD align=left vAlign=top", b">a &lt;br&gt; b<"],
            True: [b"<TITLE><b>T</b> & co</TITLE>", b">A & B<", b"><i>x</i><",
                   b'>say "hi" <script>alert(1)</script><', b">5 > 3<", b"<TD align=left vAlign=top", b">a <br> b<"],
        }
        for markup, pieces in expected.items():
            out = os.path.join(self.dir, "m.htm" if markup else "e.htm")
            code, _, err = run(args[:1] + (["--markup"] if markup else []) + args[1:] + [out])
            self.assertEqual((code, err), (0, ""), markup)
            page = open(out, "rb").read()
            for piece in pieces:
                self.assertIn(piece, page, (markup, piece))
            # In both modes a character outside GBK is a reference and one
            # inside it is GBK; nothing became "?".
            self.assertIn(b">&#x1F600; &#x151; &#x1EA0; " + "张".encode("gbk") + b"<", page, markup)
            self.assertIn(b">100% %s<", page, markup)
            self.assertNotIn(b"?", page, markup)
            self.assertEqual(description_lines(page), [pieces[-1][1:-1]], markup)

    def test_markup_in_an_ascii_table(self):
        # The reader tells whether an ASCII table holds any of & < > " at
        # all: one, at any place of a plain field among many without (or
        # quoted), is still escaped; with --markup it stands as it is.
        plain = ["v%dc%d" % (r, c) for r in range(40) for c in range(3)]
        escaped = {"&": b"&amp;", "<": b"&lt;", ">": b"&gt;", '"': b"&quot;"}
        for ch, reference in escaped.items():
            for length, at, quoted in ((1, 0, False), (16, 15, False), (17, 16, False), (24, 23, False),
                                       (30, 9, False), (30, 9, True)):
                if ch == '"' and at == 0 and not quoted:
                    continue  # a quote at a plain field's start opens a quoted field
                with self.subTest(ch=ch, length=length, at=at, quoted=quoted):
                    values = list(plain)
                    text = "a" * at + ch + "b" * (length - at - 1)
                    values[77] = '"%s"' % text.replace('"', '""') if quoted else text
                    table = self.file("one.csv", "A,B,C\n" + "".join(",".join(values[k:k + 3]) + "\n"
                                                                     for k in range(0, 120, 3)))
                    for markup in (False, True):
                        out = os.path.join(self.dir, "one.htm")
                        code, _, err = run(["html"] + (["--markup"] if markup else []) + [table, out])
                        self.assertEqual((code, err), (0, ""))
                        cell = text.encode().replace(ch.encode(), ch.encode() if markup else reference)
                        self.assertIn(b">" + cell + b"<", self.read("one.htm"), markup)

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
