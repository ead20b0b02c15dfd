"""kesto.write_xlsx, read back with openpyxl: each Python type as the cell it
becomes (numbers as numbers with their look, identifiers as the same text,
dates as dates, None and NaN empty), the texts by their column's rule, the
column kinds, the header, filter, widths and sheet name, rows as mappings
and data frames, the refusals with nothing written; and the extension
kesto._cells and the module's ctypes path giving the same cells."""
import ctypes
import datetime
import decimal
import enum
import errno
import fcntl
import math
import pathlib
import threading

import openpyxl
import pytest

import kesto

D = decimal.Decimal


class Colour(enum.IntEnum):
    RED = 3


class Price(float):
    pass


class Name(str):
    pass


# label, value, what openpyxl reads, the cell's number format (None: a text
# or boolean cell, whose format is not looked at).
VALUES = [
    ("int", 42, 42, "0"),
    ("negative int", -7, -7, "0"),
    ("13-digit code", 4012345678901, 4012345678901, "0"),
    ("15 digits", 999999999999999, 999999999999999, "0"),
    ("16 digits", 1234567890123456, "1234567890123456", None),
    ("18-digit ID", 110101199001011234, "110101199001011234", None),
    ("10**15, trailing zeros counted", 10 ** 15, "1000000000000000", None),
    ("float", 1.5, 1.5, "General"),
    ("float as it is", 0.1 + 0.2, 0.30000000000000004, "General"),
    ("tiny float", 5e-324, 5e-324, "General"),
    ("float subclass", Price(2.25), 2.25, "General"),
    ("IntEnum", Colour.RED, 3, "0"),
    ("Decimal 1.50", D("1.50"), 1.5, "0.00"),
    ("Decimal integer", D("12"), 12, "0"),
    ("Decimal exponent", D("1E+3"), 1000, "0"),
    ("Decimal of 16 digits", D("1234567890.123456"), "1234567890.123456", None),
    ("bool", True, True, None),
    ("false", False, False, None),
    ("date", datetime.date(2024, 2, 29), datetime.datetime(2024, 2, 29), "yyyy-mm-dd"),
    ("datetime", datetime.datetime(2024, 2, 29, 13, 45, 30), datetime.datetime(2024, 2, 29, 13, 45, 30),
     "yyyy-mm-dd hh:mm:ss"),
    ("first date", datetime.date(1900, 3, 1), datetime.datetime(1900, 3, 1), "yyyy-mm-dd"),
    ("None", None, None, None),
    ("NaN", math.nan, None, None),
    ("Decimal NaN", D("NaN"), None, None),
    ("a value not equal to itself", type("NaT", (), {"__ne__": lambda a, b: True, "__eq__": lambda a, b: False,
                                                    "__hash__": object.__hash__})(), None, None),
    ("empty text", "", None, None),
    ("leading zeros", "00123", "00123", None),
    ("a formula's text", "=1+1", "=1+1", None),
    ("an exponent", "12E3", "12E3", None),
    ("Chinese", "北京市朝阳区", "北京市朝阳区", None),
    ("str subclass", Name("Zhang"), "Zhang", None),
    ("other object", pathlib.PurePosixPath("a/b"), "a/b", None),
    ("bytes", b"x", "b'x'", None),
]
FIELDS = [label for label, *_ in VALUES]


def read(path, sheet=None):
    book = openpyxl.load_workbook(path)
    return book[sheet] if sheet else book.worksheets[0]


def cells_of(sheet):
    """Every cell as (value, data type, number format), row by row."""
    return [[(c.value, c.data_type, c.number_format) for c in row] for row in sheet.iter_rows()]


def test_each_python_type_is_the_cell_it_should_be(tmp_path):
    path = tmp_path / "types.xlsx"
    kesto.write_xlsx(path, FIELDS, [[v for _, v, _, _ in VALUES]])
    sheet = read(path)
    assert [c.value for c in sheet[1]] == FIELDS
    for (label, value, expected, number_format), cell in zip(VALUES, sheet[2]):
        assert cell.value == expected and type(cell.value) is type(expected), label
        if number_format is not None:
            assert cell.number_format.lower() == number_format.lower(), label
        if isinstance(expected, str):
            assert cell.data_type == "s", label  # a text, never a formula


# Texts by their column's rule: each column's texts, and what is read back.
COLUMNS = [
    ("plain decimals", ["1.50", "-2", "0.125"], [1.5, -2, 0.125]),
    ("leading zeros", ["00123", "7"], ["00123", "7"]),
    ("16 digits", ["1234567890123456", "1"], ["1234567890123456", "1"]),
    ("ISO dates", ["2024-01-02", "2024-01-03 10:00"],
     [datetime.datetime(2024, 1, 2), datetime.datetime(2024, 1, 3, 10)]),
    ("an impossible date", ["2024-01-02", "2024-02-30"], ["2024-01-02", "2024-02-30"]),
    ("mixed", ["1", "a"], ["1", "a"]),
    ("a leading plus", ["+1", "2"], ["+1", "2"]),
]


def test_texts_go_by_their_columns_rule(tmp_path):
    path = tmp_path / "rule.xlsx"
    width = max(len(texts) for _, texts, _ in COLUMNS)
    rows = [[texts[r] if r < len(texts) else None for _, texts, _ in COLUMNS] for r in range(width)]
    kesto.write_xlsx(path, [label for label, _, _ in COLUMNS], rows)
    sheet = read(path)
    for c, (label, _, expected) in enumerate(COLUMNS):
        got = [sheet.cell(row=2 + r, column=1 + c).value for r in range(len(expected))]
        assert got == expected, label


def test_the_column_kinds(tmp_path):
    fields = ["code", "n", "when"]
    rows = [["00123", 42, datetime.date(2024, 1, 2)], ["12345678901234567890", None, "2024-01-03"]]
    cases = [
        ("text", [["00123", "42", "2024-01-02"], ["12345678901234567890", None, "2024-01-03"]]),
        ({"n": "text"}, [["00123", "42", datetime.datetime(2024, 1, 2)],
                         ["12345678901234567890", None, datetime.datetime(2024, 1, 3)]]),
        (["number", "auto", "text"], [["00123", 42, "2024-01-02"], [12345678901234567890, None, "2024-01-03"]]),
    ]
    for types, expected in cases:
        path = tmp_path / "kinds.xlsx"
        kesto.write_xlsx(path, fields, rows, types=types)
        got = [[c.value for c in row] for row in read(path).iter_rows(min_row=2)]
        assert [[pytest.approx(v) if isinstance(v, int) and v > 10 ** 15 else v for v in row] for row in expected] \
            == got, types
    for types, error in (("numbers", ValueError), ({"x": "text"}, ValueError), (["text"], ValueError),
                         (["auto", "auto", "time"], ValueError)):
        with pytest.raises(error):
            kesto.write_xlsx(tmp_path / "never.xlsx", fields, rows, types=types)
    assert not (tmp_path / "never.xlsx").exists()


def test_header_filter_widths_and_sheet_name(tmp_path):
    rows = [["北京市朝阳区建国路88号", 1], ["x", 2]]
    path = tmp_path / "ready.xlsx"
    kesto.write_xlsx(path, ["地址", "n"], rows, sheet_name="数据 2024")
    sheet = read(path, "数据 2024")
    assert sheet.freeze_panes == "A2" and sheet["A1"].font.b
    assert sheet.auto_filter.ref == "A1:B3"
    # Eleven ideographs are 22 columns wide; the one-digit column is narrow.
    assert sheet.column_dimensions["A"].width >= 22 > sheet.column_dimensions["B"].width

    bare = tmp_path / "bare.xlsx"
    kesto.write_xlsx(bare, ["地址", "n"], rows, freeze=False, autofilter=False, autofit=False)
    sheet = read(bare)
    assert sheet.title == "Sheet1" and sheet.freeze_panes is None and not sheet["A1"].font.b
    assert sheet.auto_filter.ref is None
    assert sheet.column_dimensions["A"].width == sheet.column_dimensions["B"].width
    assert cells_of(sheet)[1:] == cells_of(read(path, "数据 2024"))[1:]


class Frame:
    def __init__(self, columns, rows):
        self.columns, self._rows = columns, rows

    def itertuples(self, index=True, name="Pandas"):
        assert (index, name) == (False, None)
        return iter(self._rows)


def test_mappings_and_frames(tmp_path):
    lists = [[1, "a", datetime.date(2024, 5, 6)], [2.5, None, None]]
    fields = ["n", "s", "d"]
    kesto.write_xlsx(tmp_path / "lists.xlsx", fields, lists)
    kesto.write_xlsx(tmp_path / "maps.xlsx", None, [dict(zip(fields, row)) for row in lists])
    kesto.write_xlsx(tmp_path / "frame.xlsx", None, Frame(fields, [tuple(row) for row in lists]))
    kesto.write_xlsx(tmp_path / "some.xlsx", ["d", "n"], [dict(zip(fields, row), extra=0) for row in lists])
    expected = cells_of(read(tmp_path / "lists.xlsx"))
    assert cells_of(read(tmp_path / "maps.xlsx")) == expected == cells_of(read(tmp_path / "frame.xlsx"))
    assert cells_of(read(tmp_path / "some.xlsx")) == [[row[2], row[0]] for row in expected]
    with pytest.raises(KeyError, match="row 1 has no key 's'"):
        kesto.write_xlsx(tmp_path / "never.xlsx", ["n", "s"], [{"n": 1, "s": 2}, {"n": 3}])
    assert not (tmp_path / "never.xlsx").exists()


def test_an_empty_table_is_its_header(tmp_path):
    kesto.write_xlsx(tmp_path / "e.xlsx", ["A", "B"], [])
    assert [[c.value for c in row] for row in read(tmp_path / "e.xlsx").iter_rows()] == [["A", "B"]]


# ---- refusals -------------------------------------------------------------------

REFUSALS = [
    ("a sheet name with a slash", dict(sheet_name="a/b"), [[1]], kesto.InvalidOptionError, dict(result=-207, id=12)),
    ("a sheet name of 32 characters", dict(sheet_name="x" * 32), [[1]], kesto.InvalidOptionError,
     dict(result=-207)),
    ("an infinite number", {}, [[math.inf]], kesto.InvalidOptionError, dict(result=-207)),
    ("an infinite Decimal", {}, [[D("-Infinity")]], kesto.InvalidOptionError, dict(result=-207)),
    ("a date before 1900-03-01", {}, [[datetime.date(1900, 2, 28)]], kesto.InvalidOptionError, dict(result=-207)),
    ("a datetime with a time zone", {}, [[datetime.datetime(2024, 1, 1, tzinfo=datetime.timezone.utc)]],
     ValueError, {}),
    ("a short row", {}, [[1], []], ValueError, {}),
    ("a lone surrogate", {}, [["\udc80"]], kesto.TextEncodingError, dict(result=kesto.INVALID_UTF8)),
    ("a mapping among sequences", {}, [[1], {"A": 2}], TypeError, {}),
]


@pytest.mark.parametrize("what,options,rows,error,facts", REFUSALS, ids=[c[0] for c in REFUSALS])
def test_refusals_leave_the_old_file_as_it_was(tmp_path, what, options, rows, error, facts):
    path = tmp_path / "kept.xlsx"
    path.write_bytes(b"the old file")
    with pytest.raises(error) as caught:
        kesto.write_xlsx(path, ["A"], rows, **options)
    assert {name: getattr(caught.value, name) for name in facts} == facts
    assert path.read_bytes() == b"the old file"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["kept.xlsx"]


def test_file_failures(tmp_path):
    with pytest.raises(kesto.FileError) as caught:
        kesto.write_xlsx(tmp_path / "missing" / "t.xlsx", ["A"], [[1]])
    e = caught.value
    assert isinstance(e, OSError) and e.errno == errno.ENOENT and e.filename == str(tmp_path / "missing" / "t.xlsx")
    with pytest.raises(kesto.FieldMismatchError):
        kesto.write_xlsx(tmp_path / "t.xlsx", [], [])
    assert list(tmp_path.iterdir()) == []
    # A file another program holds, with the lock every writer of the
    # library takes, is left to it.
    held = tmp_path / "held.xlsx"
    with open(held, "w") as holder:
        holder.write("the holder's text")
        holder.flush()
        fcntl.flock(holder, fcntl.LOCK_EX | fcntl.LOCK_NB)
        with pytest.raises(kesto.TargetInUseError) as caught:
            kesto.write_xlsx(held, ["A"], [[1]])
    assert caught.value.filename == str(held) and caught.value.result == -100
    assert held.read_text() == "the holder's text" and sorted(p.name for p in tmp_path.iterdir()) == ["held.xlsx"]


def test_threads_write_at_once(tmp_path):
    # The library writes with the interpreter's lock released: each thread's
    # cells are its own.
    rows = [[r, "名%d" % r, datetime.date(2024, 1, 1 + r % 28), r / 3] for r in range(3000)]
    paths = [tmp_path / ("t%d.xlsx" % n) for n in range(6)]
    errors = []

    def write(path):
        try:
            kesto.write_xlsx(path, ["n", "name", "day", "third"], rows)
        except Exception as e:  # reported below, in the test's thread
            errors.append(e)

    threads = [threading.Thread(target=write, args=(path,)) for path in paths]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert errors == []
    first = cells_of(read(paths[0]))
    assert len(first) == 3001 and first[5][1][0] == "名4"
    assert all(cells_of(read(path)) == first for path in paths[1:])


# ---- the extension and the ctypes path ------------------------------------------

def test_the_extension_is_there_where_it_was_built():
    from kesto import _location
    assert getattr(_location, "CELLS", False) is False or kesto._cells is not None


def raw_cells(packed):
    """The cells a packing made, as tuples, their texts read from where they
    point."""
    cells = (kesto._Cell * packed.count).from_address(packed.address) if packed.count else []
    return [(c.kind, c.decimals, c.number, ctypes.string_at(c.text, c.length) if c.text else None) for c in cells]


@pytest.mark.skipif(kesto._cells is None, reason="the extension is not built")
@pytest.mark.parametrize("text", [False, True], ids=["typed", "text columns"])
def test_both_paths_make_the_same_cells(text):
    row = [v for _, v, _, _ in VALUES] + [math.inf, -0.0, 2 ** 70, -10 ** 15 + 1, datetime.datetime(2024, 1, 1, 0, 0, 0, 1)]
    rows = [row, tuple(row), iter(row)]
    columns = len(row)
    mask = bytes([1 if text else 0]) * columns
    fast = kesto._cells.pack(rows[:2] + [list(row)], columns, mask, kesto._cell_of, kesto._row_values)
    slow = kesto._PackedCells([row, tuple(row), list(row)], columns, mask)
    assert raw_cells(fast) == raw_cells(slow)
    assert len(raw_cells(fast)) == 3 * columns
    # Rows of other kinds go through the module's own conversion.
    assert raw_cells(kesto._cells.pack([iter(row)], columns, mask, kesto._cell_of, kesto._row_values)) \
        == raw_cells(slow)[:columns]


@pytest.mark.skipif(kesto._cells is None, reason="the extension is not built")
@pytest.mark.parametrize("rows,error", [
    ([["\udc80"]], kesto.TextEncodingError),
    ([[datetime.datetime(2024, 1, 1, tzinfo=datetime.timezone.utc)]], ValueError),
    ([[1, 2]], ValueError),
    ([{"A": 1}], TypeError),
    ([5], TypeError),
])
def test_both_paths_refuse_alike(rows, error):
    def refusal(pack):
        with pytest.raises(error) as caught:
            pack()
        return type(caught.value), str(caught.value)
    assert refusal(lambda: kesto._cells.pack(rows, 1, b"\0", kesto._cell_of, kesto._row_values)) \
        == refusal(lambda: kesto._PackedCells(rows, 1, b"\0"))


@pytest.mark.skipif(kesto._cells is None, reason="the extension is not built")
def test_both_paths_write_the_same_workbook(tmp_path, monkeypatch):
    rows = [[v for _, v, _, _ in VALUES]] * 3
    kesto.write_xlsx(tmp_path / "fast.xlsx", FIELDS, rows)
    monkeypatch.setattr(kesto, "_cells", None)
    kesto.write_xlsx(tmp_path / "slow.xlsx", FIELDS, rows)
    assert cells_of(read(tmp_path / "fast.xlsx")) == cells_of(read(tmp_path / "slow.xlsx"))


@pytest.mark.skipif(kesto._cells is None, reason="the extension is not built")
def test_the_extension_holds_what_its_cells_point_into_and_nothing_longer():
    import gc
    import sys

    # Texts made as the rows are read, which nothing but the cells holds.
    made = (["t%d" % r, "中%d" % r, 2 ** 64 + r] for r in range(2000))
    packed = kesto._cells.pack(made, 3, b"\0\0\0", kesto._cell_of, kesto._row_values)
    gc.collect()
    cells = raw_cells(packed)
    assert cells[0::3] == [(1, 0, 0.0, b"t%d" % r) for r in range(2000)]
    assert cells[1::3] == [(1, 0, 0.0, ("中%d" % r).encode()) for r in range(2000)]
    assert cells[2::3] == [(1, 0, 0.0, str(2 ** 64 + r).encode()) for r in range(2000)]
    # Every reference taken is given back, after a success and after a
    # refusal half-way.
    text, big = "中文 text", 2 ** 70
    before = sys.getrefcount(text), sys.getrefcount(big)
    packed = kesto._cells.pack([[text, big]] * 100, 2, b"\0\0", kesto._cell_of, kesto._row_values)
    assert sys.getrefcount(text) > before[0]
    del packed
    with pytest.raises(ValueError, match="row 50 has 1 values"):
        kesto._cells.pack([[text, big]] * 50 + [[text]], 2, b"\0\0", kesto._cell_of, kesto._row_values)
    assert (sys.getrefcount(text), sys.getrefcount(big)) == before


def test_a_table_longer_than_a_sheet_goes_on_in_the_next(tmp_path):
    # One record more than a sheet holds below its header.
    rows = [[r] for r in range(1_048_576)]
    path = tmp_path / "long.xlsx"
    kesto.write_xlsx(path, ["n"], rows, sheet_name="Data")
    book = openpyxl.load_workbook(path, read_only=True)
    assert book.sheetnames == ["Data", "Data (2)"]
    assert [list(row) for row in book["Data (2)"].iter_rows(values_only=True)] == [["n"], [1_048_575]]
    book.close()
    path.write_bytes(b"the old file")
    with pytest.raises(kesto.TableTooLargeError) as caught:
        kesto.write_xlsx(path, ["n"], rows, spill=False)
    assert caught.value.result == -2 and path.read_bytes() == b"the old file"
