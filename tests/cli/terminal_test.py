"""What kesto draw and kesto txt - write to a terminal: control characters
in a table shown, not obeyed; the width rule chosen by the output and the
options; frames that line up in terminal columns, as an independent count
(Python's unicodedata) measures them. Usage: terminal_test.py PATH_TO_KESTO"""
import os
import pty
import subprocess
import sys
import tempfile
import unicodedata
import unittest

KESTO = os.path.abspath(sys.argv[1])
FRAME = set("┌┬┐├┼┤└┴┘─│")


def env_for(lang):
    e = dict(os.environ)
    e.pop("LC_ALL", None)
    e.pop("LC_CTYPE", None)
    e["LANG"] = lang
    return e


def run(args, lang="C.UTF-8"):
    p = subprocess.run([KESTO] + args, capture_output=True, env=env_for(lang), timeout=60)
    return p.returncode, p.stdout, p.stderr


def run_on_terminal(args, lang="C.UTF-8"):
    """Runs kesto with its standard output on a pseudo-terminal; returns its
    exit status and what it wrote there (the terminal's CR LF made LF)."""
    master, slave = pty.openpty()
    p = subprocess.Popen([KESTO] + args, stdout=slave, stderr=subprocess.DEVNULL, env=env_for(lang))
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
    return p.wait(timeout=60), out.replace(b"\r\n", b"\n")


def columns(text, ambiguous_wide):
    """The terminal columns of `text`, counted without the library's table:
    a code point joins the cluster before it when it is a mark, a variation
    selector, a ZWJ, an emoji modifier, follows a ZWJ, or is the second of a
    pair of regional indicators; a cluster is as wide as its widest code
    point (wide and fullwidth 2, ambiguous 1 or 2, marks and format
    characters 0, others 1), a flag pair and a pictograph with U+FE0F 2."""
    def cp_width(ch):
        if unicodedata.category(ch) in ("Mn", "Me", "Cf"):
            return 0
        eaw = unicodedata.east_asian_width(ch)
        if eaw in ("W", "F"):
            return 2
        if eaw == "A":
            return 2 if ambiguous_wide else 1
        return 1

    clusters = []
    for ch in text:
        o = ord(ch)
        joins = clusters and (
            unicodedata.category(ch) in ("Mn", "Me", "Mc") or 0xFE00 <= o <= 0xFE0F or o == 0x200D
            or 0x1F3FB <= o <= 0x1F3FF or clusters[-1][-1] == "\u200d"
            or (0x1F1E6 <= o <= 0x1F1FF and len(clusters[-1]) == 1 and 0x1F1E6 <= ord(clusters[-1]) <= 0x1F1FF))
        if joins:
            clusters[-1] += ch
        else:
            clusters.append(ch)
    total = 0
    for c in clusters:
        w = max(cp_width(ch) for ch in c)
        if len(c) == 2 and all(0x1F1E6 <= ord(ch) <= 0x1F1FF for ch in c):
            w = 2
        if "\ufe0f" in c:
            w = 2
        total += w
    return total


def frame_columns(line, ambiguous_wide):
    """The column at which each frame character of `line` starts."""
    return [columns(line[:i], ambiguous_wide) for i, ch in enumerate(line) if ch in FRAME and ch != "─"]


# Hostile cells: what each would do to a terminal, and the mark it shows as.
HOSTILE = [
    ("OSC window title", "\x1b]0;owned\x07", "^[]0;owned^G"),
    ("CSI clear screen", "\x1b[2J", "^[[2J"),
    ("CSI cursor home", "x\x1b[Hy", "x^[[Hy"),
    ("C1 CSI", "\u009b31m", "<U+009B>31m"),
    ("C1 next line", "a\u0085b", "a<U+0085>b"),
    ("C1 OSC", "\u009d0;t\u009c", "<U+009D>0;t<U+009C>"),
    ("DEL", "a\x7fb", "a^?b"),
    ("BEL and BS", "\x07\x08", "^G^H"),
    ("vertical tab and form feed", "\x0b\x0c", "^K^L"),
    ("right-to-left override", "\u202etxt.exe", "<U+202E>txt.exe"),
    ("embeddings and pop", "\u202a\u202b\u202c\u202d", "<U+202A><U+202B><U+202C><U+202D>"),
    ("isolates", "\u2066\u2067\u2068x\u2069", "<U+2066><U+2067><U+2068>x<U+2069>"),
]


def hostile_csv(directory):
    path = os.path.join(directory, "hostile.csv")
    rows = ["case,cell"] + ['"%s","%s"' % (name, cell.replace('"', '""')) for name, cell, _ in HOSTILE]
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write("\n".join(rows) + "\n")
    return path


def control_bytes(data, encoding, line_end):
    """The control characters of `data` decoded, other than the line end."""
    text = data.decode(encoding)
    text = text.replace(line_end, "")
    return [ch for ch in text if ord(ch) < 0x20 or 0x7F <= ord(ch) <= 0x9F
            or 0x202A <= ord(ch) <= 0x202E or 0x2066 <= ord(ch) <= 0x2069]


class Controls(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.table = hostile_csv(self.tmp.name)

    def tearDown(self):
        self.tmp.cleanup()

    def test_no_control_reaches_the_output(self):
        for lang, encoding in (("C.UTF-8", "utf-8"), ("zh_CN.GBK", "gbk")):
            for args, end in ((["draw", self.table], "\n"), (["txt", self.table, "-"], "\r\n"),
                              (["draw", "--no-frame", self.table], "\n"),
                              (["draw", "--display-width", self.table], "\n")):
                with self.subTest(lang=lang, args=args[:-1]):
                    code, out, err = run(args + ([] if args[0] == "draw" else []), lang)
                    self.assertEqual(code, 0, err)
                    self.assertEqual(control_bytes(out, encoding, end), [])
                    self.assertNotIn(b"\x1b", out)
                    lines = out.decode(encoding).split(end)[:-1]
                    # Every line of the table is whole: as long as the others.
                    self.assertEqual(len({len(line) for line in lines}), 1, lines)

    def test_each_control_shows_as_its_mark(self):
        code, out, err = run(["draw", self.table])
        self.assertEqual(code, 0)
        text = out.decode("utf-8")
        for name, _, mark in HOSTILE:
            with self.subTest(name):
                self.assertIn(mark, text)
        self.assertIn(b"control characters are shown as a mark", err)
        self.assertNotIn(b"\x1b", err)

    def test_golden_marks_by_hand(self):
        # A caption "A" and the value x ESC [ 2 J y, unframed: the value is 7
        # units once marked, the width 7 + 4 made even, 12.
        path = os.path.join(self.tmp.name, "one.csv")
        with open(path, "wb") as f:
            f.write(b'A\n"x\x1b[2Jy"\n')
        code, out, err = run(["draw", "--no-frame", path])
        self.assertEqual(code, 0)
        self.assertEqual(out, b"       A        \n    x^[[2Jy     \n")
        code, out, err = run(["txt", "--no-frame", path, "-"])
        self.assertEqual(out, b"       A        \r\n    x^[[2Jy     \r\n")

    def test_every_place_in_ascii_texts_of_every_length(self):
        # An ASCII table (the reader's fast case): a control at each place of
        # texts of 1 to 40 characters (past the reader's blocks of sixteen
        # bytes and eight), ESC, DEL, US and BEL among them, in quoted
        # fields and plain ones; the texts without one stay as they are.
        rows, marked = [], []
        for length in list(range(1, 12)) + [15, 16, 17, 23, 24, 25, 33, 40]:
            for at in range(length):
                for control, mark in (("\x1b", "^["), ("\x7f", "^?"), ("\x1f", "^_"), ("\x07", "^G")):
                    text = "a" * at + control + "b" * (length - at - 1)
                    rows.append(text)
                    marked.append("a" * at + mark + "b" * (length - at - 1))
        rows += [" ~" * n for n in range(1, 8)]
        marked += [" ~" * n for n in range(1, 8)]
        for quoted in (True, False):
            with self.subTest(quoted=quoted):
                path = os.path.join(self.tmp.name, "ascii.csv")
                with open(path, "w", encoding="ascii", newline="") as f:
                    f.write("A\n" + "".join(('"%s"\n' if quoted else "%s\n") % r for r in rows))
                code, out, err = run(["draw", "--no-frame", path])
                self.assertEqual(code, 0)
                self.assertNotIn(b"\x1b", out)
                self.assertNotIn(b"\x7f", out)
                shown = [line.strip() for line in out.decode("ascii").split("\n")[1:-1]]
                self.assertEqual(shown, [m.strip() for m in marked])
                self.assertIn("{:,} control characters are shown".format(len(marked) - 7).encode(), err)

    def test_one_control_in_a_table_of_plain_texts(self):
        # The reader tells whether a table holds any control at all: one, at
        # any place of a plain field among many without, is still marked,
        # and so is one of the other controls (C1, a bidirectional override)
        # among ASCII texts.
        plain = ["v%dc%d" % (r, c) for r in range(40) for c in range(3)]
        for control, mark in (("\x1b", "^["), ("\x7f", "^?"), ("\u009b", "<U+009B>"), ("\u202e", "<U+202E>")):
            for length, at in ((1, 0), (16, 15), (17, 16), (24, 23), (30, 9)):
                with self.subTest(control=control, length=length, at=at):
                    values = list(plain)
                    values[77] = "a" * at + control + "b" * (length - at - 1)
                    path = os.path.join(self.tmp.name, "one.csv")
                    with open(path, "w", encoding="utf-8", newline="") as f:
                        f.write("A,B,C\n" + "".join(",".join(values[k:k + 3]) + "\n" for k in range(0, 120, 3)))
                    code, out, err = run(["txt", path, "-"])
                    self.assertEqual(code, 0)
                    self.assertEqual(control_bytes(out, "utf-8", "\r\n"), [])
                    self.assertIn(("a" * at + mark + "b" * (length - at - 1)).encode(), out)
                    self.assertIn(b"1 control character is shown", err)

    def test_keep_controls_passes_them(self):
        path = os.path.join(self.tmp.name, "one.csv")
        with open(path, "wb") as f:
            f.write(b'A\n"x\x1b[2Jy"\n')
        code, out, err = run(["draw", "--no-frame", "--keep-controls", path])
        self.assertEqual(code, 0)
        self.assertEqual(out, b"      A       \n    x\x1b[2Jy    \n")
        self.assertEqual(err, b"")

    def test_breaks_keep_their_arrows(self):
        path = os.path.join(self.tmp.name, "one.csv")
        with open(path, "wb") as f:
            f.write(b'A\n"a\nb\x1bc"\n')
        code, out, err = run(["draw", "--no-frame", path])
        self.assertEqual(out.decode("utf-8").split("\n")[1].strip(), "a\u2193b^[c")
        code, out, err = run(["draw", "--no-frame", "--keep-breaks", path])
        self.assertIn(b"a\nb^[c", out)

    def test_messages_escape_paths_and_values(self):
        for lang in ("C.UTF-8", "zh_CN.GBK"):
            for name, raw, shown in (("esc", "no\x1b[2Jsuch.csv", "no^[[2Jsuch.csv"),
                                     ("bidi", "no\u202esuch.csv", "no<U+202E>such.csv"),
                                     ("c1", "no\u009bsuch.csv", "no<U+009B>such.csv")):
                if lang != "C.UTF-8" and name != "esc":
                    continue
                with self.subTest(lang=lang, case=name):
                    path = os.path.join(self.tmp.name, raw)
                    code, out, err = run(["draw", path], lang)
                    self.assertEqual(code, 2)
                    self.assertNotIn(b"\x1b", err)
                    self.assertEqual(control_bytes(err, "utf-8" if lang == "C.UTF-8" else "gbk", "\n"), [])
                    self.assertIn(shown.encode(), err)
        # A value quoted in a message: the widest column's caption.
        path = os.path.join(self.tmp.name, "wide.csv")
        with open(path, "wb") as f:
            f.write(b'"\x1b]0;t\x07"\n' + b"x" * 1100000 + b"\n")
        code, out, err = run(["draw", "--keep-controls", path])
        self.assertEqual(code, 1)
        self.assertIn(b'"^[]0;t^G"', err)
        self.assertNotIn(b"\x1b", err)

    def test_an_option_s_value_is_escaped(self):
        code, out, err = run(["draw", "--widths", "1\x1b[2J", self.table])
        self.assertEqual(code, 2)
        self.assertNotIn(b"\x1b", err)
        self.assertIn(b"^[[2J", err)
        code, out, err = run(["dr\x1baw"])
        self.assertNotIn(b"\x1b", err)


WIDE = [
    ("Chinese", "中文表格"),
    ("kana", "かなカナ"),
    ("emoji", "😀🎉"),
    ("ZWJ family", "\U0001F468\u200d\U0001F469\u200d\U0001F467\u200d\U0001F466"),
    ("skin tone", "\U0001F44D\U0001F3FD"),
    ("flags", "\U0001F1EF\U0001F1F5\U0001F1EB\U0001F1F7"),
    ("combining", "e\u0301a\u0300o\u0308"),
    ("pictograph VS16", "\u2764\ufe0f"),
    ("ambiguous", "±°§"),
    ("mixed", "a中😀b"),
]


class DisplayWidth(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.table = os.path.join(self.tmp.name, "wide.csv")
        with open(self.table, "w", encoding="utf-8") as f:
            f.write("what,text,更多\n" + "".join("%s,%s,x%s\n" % (n, t, t) for n, t in WIDE))

    def tearDown(self):
        self.tmp.cleanup()

    def assertAligned(self, lines, ambiguous_wide):
        widths = {columns(line, ambiguous_wide) for line in lines}
        self.assertEqual(len(widths), 1, [(columns(l, ambiguous_wide), l) for l in lines])
        # The bars of every row stand where the borders' corners and tees do.
        at = {tuple(frame_columns(line, ambiguous_wide)) for line in lines}
        self.assertEqual(len(at), 1, lines)

    def test_frames_line_up_in_columns(self):
        for extra, ambiguous in (([], False), (["--ambiguous-wide"], True)):
            for command in (["draw"], ["txt"]):
                with self.subTest(extra=extra, command=command):
                    args = command + ["--display-width"] + extra + [self.table] + (["-"] if command == ["txt"] else [])
                    code, out, err = run(args)
                    self.assertEqual(code, 0, err)
                    end = "\r\n" if command == ["txt"] else "\n"
                    self.assertAligned(out.decode("utf-8").split(end)[:-1], ambiguous)

    def test_given_widths_are_columns(self):
        for extra, ambiguous in (([], False), (["--ambiguous-wide"], True)):
            with self.subTest(extra=extra):
                code, out, err = run(["draw", "--display-width", "--widths", "17,13,21"] + extra + [self.table])
                self.assertEqual(code, 0, err)
                lines = out.decode("utf-8").split("\n")[:-1]
                self.assertAligned(lines, ambiguous)
                bar = 2 if ambiguous else 1
                # Odd widths become even when the frame's lines are 2 wide.
                expected = [17, 13, 21] if not ambiguous else [18, 14, 22]
                self.assertEqual(columns(lines[0], ambiguous), bar + sum(w + bar for w in expected))

    def test_unframed_lines_line_up(self):
        code, out, err = run(["draw", "--display-width", "--no-frame", self.table])
        lines = out.decode("utf-8").split("\n")[:-1]
        self.assertEqual(len({columns(line, False) for line in lines}), 1)

    def test_piped_output_counts_units(self):
        code, piped, _ = run(["draw", self.table])
        code, units, _ = run(["draw", "--code-units", self.table])
        code, cols, _ = run(["draw", "--display-width", self.table])
        self.assertEqual(piped, units)
        self.assertNotEqual(piped, cols)
        lines = piped.decode("utf-8").split("\n")[:-1]
        self.assertEqual(len({len(line.encode("utf-16-le")) for line in lines}), 1)

    def test_a_terminal_gets_columns_under_utf8(self):
        code, out = run_on_terminal(["draw", self.table])
        self.assertEqual(code, 0)
        self.assertEqual(out, run(["draw", "--display-width", self.table])[1])
        code, out = run_on_terminal(["draw", "--code-units", self.table])
        self.assertEqual(out, run(["draw", self.table])[1])
        # Under GBK the terminal is no UTF-8 one: code units.
        code, out = run_on_terminal(["draw", self.table], "zh_CN.GBK")
        self.assertEqual(out, run(["draw", self.table], "zh_CN.GBK")[1])

    def test_the_two_rules_exclude_each_other(self):
        code, out, err = run(["draw", "--display-width", "--code-units", self.table])
        self.assertEqual(code, 2)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
