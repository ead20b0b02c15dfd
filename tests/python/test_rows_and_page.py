"""The rows the module takes besides sequences (mappings, data frames, None
and NaN as empty texts), the same for each of the four exports; and the
page of export_html: escaped unless markup=True, in GBK whatever the
process's locale, with references for what GBK cannot hold, the process's
locale untouched, and a clear error where the system has no GBK locale."""
import decimal
import locale
import os
import subprocess
import sys
import textwrap

import openpyxl
import pytest

import kesto


class Frame:
    """The least a data frame is to the module: its columns and its rows
    from itertuples(index=False, name=None), which is all it may ask."""

    def __init__(self, columns, rows):
        self.columns = columns
        self._rows = rows
        self.asked = []

    def itertuples(self, index=True, name="Pandas"):
        self.asked.append((index, name))
        return iter([tuple(row) for row in self._rows])


LINES_AB = kesto.draw_list(["a", "b"], [[1, 2], [3, 4]], frame=False)
LINES_BA = kesto.draw_list(["b", "a"], [[2, 1], [4, 3]], frame=False)

SAME_TABLE = [
    ("mappings, fields given", ["a", "b"], [{"b": 2, "a": 1}, {"a": 3, "b": 4}], LINES_AB),
    ("mappings, fields in another order", ["b", "a"], [{"a": 1, "b": 2}, {"a": 3, "b": 4}], LINES_BA),
    ("mappings, the first row's keys", None, [{"a": 1, "b": 2}, {"b": 4, "a": 3}], LINES_AB),
    ("mappings, other keys left out", ["a", "b"], [{"a": 1, "b": 2, "c": 0}, {"a": 3, "b": 4, "z": 9}], LINES_AB),
    ("a data frame, its columns", None, Frame(["a", "b"], [[1, 2], [3, 4]]), LINES_AB),
    ("a data frame, the fields taken", ["b", "a"], Frame(["a", "c", "b"], [[1, 0, 2], [3, 0, 4]]), LINES_BA),
    ("a data frame without rows", None, Frame(["a", "b"], []), LINES_AB[:1]),
    ("a generator of generators", ["a", "b"], ((x for x in row) for row in [[1, 2], [3, 4]]), LINES_AB),
]


@pytest.mark.parametrize("what,fields,rows,lines", SAME_TABLE, ids=[c[0] for c in SAME_TABLE])
def test_mappings_and_frames_give_the_table_of_their_values(what, fields, rows, lines):
    assert kesto.draw_list(fields, rows, frame=False) == lines
    if isinstance(rows, Frame):
        assert set(rows.asked) == {(False, None)}


REFUSED = [
    ("a row without a field's key", ["a", "b"], [{"a": 1, "b": 2}, {"a": 3}], KeyError, "row 1 has no key 'b'"),
    ("a later row with keys the first lacks", None, [{"a": 1}, {"a": 2, "c": 3}], ValueError, "row 1 has keys"),
    ("a later row with fewer keys", None, [{"a": 1, "b": 2}, {"a": 2}], KeyError, "row 1 has no key 'b'"),
    ("a sequence among mappings", None, [{"a": 1}, [2]], TypeError, "row 1 is a list"),
    ("a mapping among sequences", ["a"], [[1], {"a": 2}], TypeError, "row 1 is a mapping"),
    ("no fields for sequences", None, [[1, 2]], TypeError, "fields=None"),
    ("a field the frame lacks", ["x"], Frame(["a"], [[1]]), KeyError, "no column 'x'"),
    ("a row that is no sequence", ["a"], [[1], 5], TypeError, "row 1 is no sequence of values (int)"),
]


@pytest.mark.parametrize("what,fields,rows,error,words", REFUSED, ids=[c[0] for c in REFUSED])
def test_rows_that_do_not_fit_are_refused_naming_the_row(tmp_path, what, fields, rows, error, words):
    for call in (lambda: kesto.draw_list(fields, rows), lambda: kesto.export_txt(tmp_path / "t.txt", fields, rows)):
        with pytest.raises(error) as caught:
            call()
        assert words in str(caught.value) and not isinstance(caught.value, kesto.Error)
    assert list(tmp_path.iterdir()) == []


class NotATime:
    """A missing value as data frames have them (NaT): not equal to itself."""

    def __eq__(self, other):
        return False

    def __ne__(self, other):
        return True

    def __str__(self):
        return "NaT"


def test_none_and_nan_are_empty_texts_in_every_export(tmp_path):
    nothing = [None, float("nan"), decimal.Decimal("NaN"), NotATime()]
    fields, rows = ["A", "B"], [["x", value] for value in nothing]
    assert kesto.draw_list(fields, rows, frame=False) == kesto.draw_list(fields, [["x", ""]] * 4, frame=False)
    kesto.export_txt(tmp_path / "t.txt", fields, rows)
    kesto.export_txt(tmp_path / "e.txt", fields, [["x", ""]] * 4)
    assert (tmp_path / "t.txt").read_bytes() == (tmp_path / "e.txt").read_bytes()
    kesto.export_html(tmp_path / "t.htm", fields, rows)
    kesto.export_html(tmp_path / "e.htm", fields, [["x", ""]] * 4)
    assert (tmp_path / "t.htm").read_bytes() == (tmp_path / "e.htm").read_bytes()
    kesto.export_excel(tmp_path / "t.xlsx", fields, rows)
    cells = [row[1] for row in openpyxl.load_workbook(tmp_path / "t.xlsx").active.iter_rows(values_only=True)]
    assert cells[0] == "B" and all(c in (None, "") for c in cells[1:]) and len(cells) == 5


def test_each_export_takes_a_frame_and_mappings_as_their_lists(tmp_path):
    fields, lists = ["名", "n"], [["北京", 1], ["上海", None]]
    frame = Frame(fields, lists)
    mappings = [dict(zip(fields, row)) for row in lists]
    for name, export in (("txt", kesto.export_txt), ("htm", kesto.export_html), ("xlsx", kesto.export_excel)):
        export(tmp_path / ("lists." + name), fields, lists)
        export(tmp_path / ("frame." + name), None, frame)
        export(tmp_path / ("maps." + name), None, mappings)
        if name == "xlsx":
            read = [list(openpyxl.load_workbook(tmp_path / (kind + ".xlsx")).active.values)
                    for kind in ("lists", "frame", "maps")]
            assert read[0] == read[1] == read[2] and read[0][1] == ("北京", "1")
        else:
            data = [(tmp_path / (kind + "." + name)).read_bytes() for kind in ("lists", "frame", "maps")]
            assert data[0] == data[1] == data[2]


# ---- the page -----------------------------------------------------------------

# Each text once as a value of the page: what the page holds for it, by
# default and with markup=True. GBK lacks the emoji, U+20000 (an ideograph
# past the Basic Multilingual Plane) and U+0100.
PAGE_TEXTS = [
    ("<script>alert(1)</script>", b"&lt;script&gt;alert(1)&lt;/script&gt;", b"<script>alert(1)</script>"),
    ('a & b "q"', b"a &amp; b &quot;q&quot;", b'a & b "q"'),
    ("<b>中文</b>", b"&lt;b&gt;" + "中文".encode("gbk") + b"&lt;/b&gt;", b"<b>" + "中文".encode("gbk") + b"</b>"),
    ("\U0001F600", b"&#x1F600;", b"&#x1F600;"),
    ("\U00020000", b"&#x20000;", b"&#x20000;"),
    ("\u0100", b"&#x100;", b"&#x100;"),
    ("&#x41;", b"&amp;#x41;", b"&#x41;"),
]


@pytest.mark.parametrize("markup", [False, True], ids=["escaped", "markup"])
def test_the_page_is_gbk_with_its_texts_escaped_under_a_utf8_locale(tmp_path, in_locale, markup):
    in_locale("C.UTF-8")
    before = locale.setlocale(locale.LC_CTYPE)
    page = tmp_path / "report.htm"
    kesto.export_html(page, ["<A>", "B"], [[text, "x"] for text, _, _ in PAGE_TEXTS], title="<报表> & co",
                      lines=["align=left", "<i>说明</i>"], markup=markup)
    assert locale.setlocale(locale.LC_CTYPE) == before
    data = page.read_bytes()
    data.decode("gbk")  # every byte GBK, none of UTF-8 beyond ASCII
    assert "中文".encode("utf-8") not in data and "charset=gb2312".encode() in data
    for text, escaped, passed in PAGE_TEXTS:
        assert (passed if markup else escaped) in data, text
    if markup:
        assert b"<A>" in data and b"<i>" + "说明".encode("gbk") + b"</i>" in data
        assert "<报表> & co".encode("gbk") in data
    else:
        assert b"&lt;A&gt;" in data and b"&lt;i&gt;" + "说明".encode("gbk") + b"&lt;/i&gt;" in data
        assert "&lt;报表&gt; &amp; co".encode("gbk") in data
        assert b"<script>" not in data
    # The directive still aligns the line after it, and is not shown.
    row = data[data.rindex(b"<TR>", 0, data.index("说明".encode("gbk"))):data.index("说明".encode("gbk"))]
    assert b"align=left vAlign=top" in row and b">align=left<" not in data


def test_the_page_is_the_same_under_every_process_locale(tmp_path, in_locale):
    pages = []
    for name in ("C.UTF-8", "zh_CN.GBK", "C"):
        in_locale(name)
        page = tmp_path / ("%s.htm" % name)
        kesto.export_html(page, ["名"], [["北京\U0001F600<x>"]], title="表")
        assert locale.setlocale(locale.LC_CTYPE) == name
        pages.append(page.read_bytes())
    assert pages[0] == pages[1] == pages[2]
    assert "北京".encode("gbk") + b"&#x1F600;&lt;x&gt;" in pages[0]


NO_GBK = textwrap.dedent("""
    import json, os, sys, kesto
    try:
        kesto.export_html(os.path.join(sys.argv[1], "r.htm"), ["A"], [["x"]])
    except kesto.Error as e:
        print(json.dumps([type(e).__name__, e.result, e.function, str(e)]))
""")


def test_without_a_gbk_locale_the_page_is_refused_and_nothing_is_written(tmp_path):
    # LOCPATH names a folder with no locale in it: the system's are not
    # found, as on a system where no GBK locale was generated.
    empty = tmp_path / "locales"
    empty.mkdir()
    out = tmp_path / "out"
    out.mkdir()
    env = dict(os.environ, LOCPATH=str(empty), LC_ALL="C")
    run = subprocess.run([sys.executable, "-c", NO_GBK, str(out)], capture_output=True, text=True, env=env)
    assert (run.returncode, run.stderr) == (0, "")
    name, result, function, text = __import__("json").loads(run.stdout)
    assert (name, result, function) == ("NoLocaleError", kesto.NO_LOCALE, "KestoCExportToHtmlEx")
    assert "GBK" in text and "zh_CN.GBK" in text
    assert list(out.iterdir()) == []
