"""The Python module kesto, imported from an installed tree (tests/capi/run.cmake
puts it on PYTHONPATH): its four exports against the golden file, iconv and
openpyxl, and each refusal as a KestoError carrying the result and the
library's message, with nothing written."""
import locale
import os
import pathlib
import subprocess

import openpyxl
import pytest

import kesto

SOURCE = pathlib.Path(os.environ.get("KESTO_TEST_SOURCE", pathlib.Path(__file__).resolve().parents[2]))
GOLDEN = (SOURCE / "tests/text/golden/worked_titled_framed.txt").read_text(encoding="utf-8")
FIELDS = ["A", "BB"]
ROWS = [[1, 22], [333, 4]]


@pytest.fixture
def in_locale():
    """Sets the process's locale for one test and puts the old one back."""
    saved = locale.setlocale(locale.LC_ALL)

    def use(name):
        try:
            locale.setlocale(locale.LC_ALL, name)
        except locale.Error:
            pytest.skip("the locale %s is not installed" % name)

    yield use
    locale.setlocale(locale.LC_ALL, saved)


def test_the_module_comes_from_the_installed_tree():
    path = os.environ.get("PYTHONPATH", "")
    if not path:
        pytest.skip("not run from an installed tree")
    assert pathlib.Path(kesto.__file__).resolve().is_relative_to(pathlib.Path(path).resolve())


def test_draw_list_gives_the_golden_lines():
    assert kesto.draw_list(FIELDS, ROWS, title="T") == GOLDEN.splitlines()


def test_rows_are_any_iterables_of_values_turned_into_text():
    rows = (iter((x, str(y))) for x, y in ROWS)
    assert kesto.draw_list(iter(FIELDS), rows, title="T") == GOLDEN.splitlines()
    # "None" is 4 long, so the column is 8 wide, with the unframed
    # separators' two blanks on either side.
    assert kesto.draw_list(["N"], [[None], [1.5]], frame=False) == [
        "     N      ", "    None    ", "    1.5     "]
    assert kesto.draw_list(["A"], [], widths=[3], frame=False) == ["   A   "]


def test_text_outside_ascii_comes_back_as_it_went_in():
    fields = ["名称", "\U0001F600"]
    lines = kesto.draw_list(fields, [["北京", "a\nb"]], frame=False)
    assert "名称" in lines[0] and "\U0001F600" in lines[0] and "北京" in lines[1] and "a\nb" in lines[1]


@pytest.mark.parametrize("name", ["C.UTF-8", "zh_CN.GBK"])
def test_export_txt_writes_the_lines_in_the_locales_encoding(tmp_path, in_locale, name):
    in_locale(name)
    target = tmp_path / "table.txt"
    kesto.export_txt(target, FIELDS, ROWS, title="T")
    # iconv is the witness of the encoding; the lines end in CR LF.
    charset = name.split(".")[1]
    expected = subprocess.run(["iconv", "-f", "UTF-8", "-t", charset], input=GOLDEN.encode(),
                              capture_output=True, check=True).stdout.replace(b"\n", b"\r\n")
    assert target.read_bytes() == expected


def test_export_html_writes_the_page_and_its_images(tmp_path, in_locale):
    in_locale("zh_CN.GBK")
    page = tmp_path / "report.htm"
    kesto.export_html(str(page), ["名称", "B"], [["北京", "<b>x</b>"]], title="报表", lines=["align=left", "说明"])
    html = page.read_bytes().decode("gbk")
    for text in ("charset=gb2312", "报表", "说明", "名称", "北京", "<b>x</b>"):
        assert text in html
    assert len(list(tmp_path.glob("*.gif"))) == 9 and (tmp_path / "dezuroda.duz").exists()


def test_export_excel_saves_a_workbook_openpyxl_reads(tmp_path):
    target = tmp_path / "table.xlsx"
    kesto.export_excel(target, ["A", "Left out", "C"], [["007", "x", "中文"], [1, 2, 3]], widths=[5, -1, 30],
                       border=True)
    sheet = openpyxl.load_workbook(target).active
    # The borders cover all three fields' columns, the one left out too.
    assert [list(row) for row in sheet.iter_rows(values_only=True)] == [
        ["A", "C", None], ["007", "中文", None], ["1", "3", None]]
    # Widths as the server stores them: the characters and a little padding.
    assert sheet.column_dimensions["A"].width == pytest.approx(5, abs=1)
    assert sheet.column_dimensions["B"].width == pytest.approx(20, abs=1)


# Each refusal: the call, the result and the start of the library's message.
REFUSALS = [
    ("too wide", lambda p: kesto.draw_list(["A"], [["x"]], widths=[2000000]), 0, "???"),
    ("too wide, to a file", lambda p: kesto.export_txt(p, ["A"], [["x" * 1048576]]), 0, "???"),
    ("513 fields", lambda p: kesto.export_excel(p, ["F"] * 513, []), -2, "列数必须小于512,行数必须小于64000"),
    ("64001 rows", lambda p: kesto.export_excel(p, ["F"], [["v"]] * 64001), -2, "列数必须小于512"),
    ("no fields", lambda p: kesto.export_excel(p, [], []), -1, "字段数与值数目不是一一对应!"),
    ("no fields for the page", lambda p: kesto.export_html(p, [], []), 0, ""),
    ("a lone surrogate", lambda p: kesto.export_txt(p, ["A"], [["\udc80"]]), kesto.INVALID_UTF8,
     "KestoCExportToTxt: values[0] is not valid UTF-8"),
    ("a path that is no UTF-8", lambda p: kesto.export_txt(os.fsdecode(bytes(p) + b"\xff"), ["A"], [["x"]]),
     kesto.INVALID_UTF8, "KestoCExportToTxt: the path is not valid UTF-8"),
    ("a folder that does not exist", lambda p: kesto.export_txt(p / "missing" / "t.txt", ["A"], [["x"]]), 0,
     'The file "'),
]


@pytest.mark.parametrize("what,call,result,message", REFUSALS, ids=[r[0] for r in REFUSALS])
def test_a_refusal_raises_kesto_error_and_writes_nothing(tmp_path, what, call, result, message):
    target = tmp_path / "out"
    with pytest.raises(kesto.KestoError) as caught:
        call(target)
    assert caught.value.result == result
    assert caught.value.message.startswith(message)
    assert list(tmp_path.iterdir()) == []


def test_a_failed_write_is_a_file_error_naming_the_file():
    with pytest.raises(kesto.KestoError) as caught:
        kesto.export_txt("/dev/full", FIELDS, ROWS, title="T")
    assert caught.value.result == kesto.FILE_ERROR
    assert caught.value.function == "KestoCExportToTxt"
    assert '"/dev/full"' in caught.value.message and "/dev/full" in str(caught.value)


@pytest.mark.parametrize("call", [
    lambda: kesto.draw_list(["A", "B"], [["only one"]]),
    lambda: kesto.draw_list(["A"], [["x", "y"]]),
    lambda: kesto.draw_list(["A"], [["a\0b"]]),
    lambda: kesto.draw_list(["A"], [["中\0"]]),
    lambda: kesto.export_txt("never.txt", ["A"], [["x"]], title="a\0b"),
    lambda: kesto.draw_list(["A", "B"], [], widths=[1]),
], ids=["a short row", "a long row", "a NUL", "a NUL beside text outside ASCII", "a NUL in the title",
        "too few widths"])
def test_what_a_table_cannot_be_is_a_value_error(call):
    with pytest.raises(ValueError):
        call()


def test_the_message_handler_receives_the_messages():
    seen = []
    kesto.set_message_handler(lambda caption, text: seen.append((caption, text)))
    try:
        with pytest.raises(kesto.KestoError):
            kesto.export_excel("never.xlsx", ["F"] * 513, [])
    finally:
        kesto.set_message_handler(None)
    assert seen == [("KestoRudezoDoro18", "列数必须小于512,行数必须小于64000")]
