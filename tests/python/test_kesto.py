"""The Python module kesto, imported from an installed tree (tests/capi/run.cmake
puts it on PYTHONPATH): its four exports against the golden file, iconv and
openpyxl; each cause of a failure as the exception of its class, with the
report's facts, nothing written and nothing printed; the message handler
changed while threads export; the module's namespace, version and hints."""
import contextlib
import ctypes
import errno
import fcntl
import json
import locale
import os
import pathlib
import re
import subprocess
import sys
import textwrap
import typing

import openpyxl
import pytest

import kesto

SOURCE = pathlib.Path(os.environ.get("KESTO_TEST_SOURCE", pathlib.Path(__file__).resolve().parents[2]))
GOLDEN = (SOURCE / "tests/text/golden/worked_titled_framed.txt").read_text(encoding="utf-8")
FIELDS = ["A", "BB"]
ROWS = [[1, 22], [333, 4]]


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
    # None and NaN are empty texts: "1.5" is the longest, so the column is
    # 3 + 4 wide, rounded up to 8, with the unframed separators' two blanks
    # on either side.
    assert kesto.draw_list(["N"], [[None], [1.5], [float("nan")]], frame=False) == [
        "     N      ", "            ", "    1.5     ", "            "]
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
    kesto.export_html(str(page), ["名称", "B"], [["北京", "<b>x</b>"]], title="报表", lines=["align=left", "说明"],
                      markup=True)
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


# ---- failures ---------------------------------------------------------------

# Win32's codes, which the library's reports carry on every system.
ERROR_PATH_NOT_FOUND = 3
ERROR_SHARING_VIOLATION = 32


@contextlib.contextmanager
def no_server():
    """No automation server under "Excel.Application": the registry of
    program ids (platform/posix/dispatch.cpp) loses its entry for the time
    being, as tests/excel's RecorderScope does it."""
    core = ctypes.CDLL("libKestoRudezoDoro18.so.2")
    register = core._Z29KestoRegisterAutomationServerPKDsPFiPP9IDispatchPvES4_PS6_PS4_
    register.restype = None
    register.argtypes = [ctypes.c_char_p, ctypes.c_void_p, ctypes.c_void_p, ctypes.POINTER(ctypes.c_void_p),
                         ctypes.POINTER(ctypes.c_void_p)]
    name = "Excel.Application\0".encode("utf-16-le")
    factory, context = ctypes.c_void_p(), ctypes.c_void_p()
    register(name, None, None, ctypes.byref(factory), ctypes.byref(context))
    assert factory.value, "no built-in server was registered"
    try:
        yield
    finally:
        register(name, factory, context, None, None)


@pytest.fixture
def scene(tmp_path):
    """A folder with a regular file, a folder, and two files that another
    open holds with the lock every writer of the library takes."""
    (tmp_path / "file").write_text("a file")
    (tmp_path / "folder").mkdir()
    with contextlib.ExitStack() as stack:
        for name in ("held.txt", "held.xlsx"):
            holder = stack.enter_context(open(tmp_path / name, "w"))
            holder.write("the holder's text")
            holder.flush()
            fcntl.flock(holder, fcntl.LOCK_EX | fcntl.LOCK_NB)
        yield tmp_path


def txt(path, rows=(["x"],)):
    return kesto.export_txt(path, ["A"], rows)


def xlsx(path, fields=("A",), rows=(["x"],)):
    return kesto.export_excel(path, list(fields), rows)


# Each cause: the call (given the scene's folder), the context it runs in,
# the class raised and the attributes it carries. "path" is relative to the
# scene's folder.
CAUSES = [
    ("a missing folder", lambda d: txt(d / "missing" / "t.txt"), None, kesto.FileError,
     dict(result=0, id=2, path="missing/t.txt", code=ERROR_PATH_NOT_FOUND)),
    ("a missing folder, workbook", lambda d: xlsx(d / "missing" / "t.xlsx"), None, kesto.FileError,
     dict(result=-100, id=8, path="missing/t.xlsx", errno=errno.ENOENT, step=2)),
    ("a folder that is a file", lambda d: txt(d / "file" / "t.txt"), None, kesto.FileError,
     dict(result=0, id=2, path="file/t.txt", code=ERROR_PATH_NOT_FOUND)),
    ("a folder that is a file, workbook", lambda d: xlsx(d / "file" / "t.xlsx"), None, kesto.FileError,
     dict(result=-100, id=8, path="file/t.xlsx", errno=errno.ENOTDIR, step=2)),
    ("a folder at the path, workbook", lambda d: xlsx(d / "folder"), None, kesto.FileError,
     dict(result=-100, id=8, path="folder", errno=0, step=4)),
    ("a full device", lambda d: txt("/dev/full"), None, kesto.FileError,
     dict(result=kesto.FILE_ERROR, id=0, path="/dev/full", errno=errno.ENOSPC)),
    ("a target held by another program", lambda d: txt(d / "held.txt"), None, kesto.TargetInUseError,
     dict(result=0, id=2, path="held.txt", code=ERROR_SHARING_VIOLATION)),
    ("a target held by another program, workbook", lambda d: xlsx(d / "held.xlsx"), None,
     kesto.TargetInUseError,
     dict(result=-100, id=7, path="held.xlsx", original="文件%s可能正被其它程序使用。保存失败！")),
    ("too wide", lambda d: kesto.draw_list(["A"], [["x"]], widths=[2000000]), None, kesto.TooWideError,
     dict(result=0, id=1, original="???")),
    ("too wide, to a file", lambda d: txt(d / "t.txt", [["x" * 1048576]]), None, kesto.TooWideError,
     dict(result=0, id=1, original="???")),
    ("513 fields", lambda d: xlsx(d / "t.xlsx", ["F"] * 513, []), None, kesto.TableTooLargeError,
     dict(result=-2, id=4, original="列数必须小于512,行数必须小于64000")),
    ("100,000 records", lambda d: xlsx(d / "t.xlsx", ["F"], [["v"]] * 100000), None, kesto.TableTooLargeError,
     dict(result=-2, id=4, original="列数必须小于512,行数必须小于64000")),
    ("no fields", lambda d: xlsx(d / "t.xlsx", [], []), None, kesto.FieldMismatchError,
     dict(result=-1, id=3, original="字段数与值数目不是一一对应!")),
    ("no fields for the page", lambda d: kesto.export_html(d / "r.htm", [], []), None, kesto.FieldMismatchError,
     dict(result=0, id=10)),
    ("a server that cannot start", lambda d: xlsx(d / "t.xlsx"), no_server, kesto.SpreadsheetError,
     dict(result=-4, id=6, original="创建Excel服务失败!")),
    ("a lone surrogate", lambda d: txt(d / "t.txt", [["\udc80"]]), None, kesto.TextEncodingError,
     dict(result=kesto.INVALID_UTF8, id=0, original="KestoCExportToTxt: values[0] is not valid UTF-8 (byte 0)")),
    ("a path that is no UTF-8", lambda d: txt(os.fsdecode(bytes(d / "t") + b"\xff")), None,
     kesto.TextEncodingError, dict(result=kesto.INVALID_UTF8, id=0)),
]


def listing(folder):
    return sorted((p.name, p.read_bytes() if p.is_file() else None) for p in folder.iterdir())


@pytest.mark.parametrize("what,call,context,cls,facts", CAUSES, ids=[c[0] for c in CAUSES])
def test_each_cause_raises_its_class_with_the_reports_facts(scene, capfd, what, call, context, cls, facts):
    before = listing(scene)
    with (context or contextlib.nullcontext)():
        with pytest.raises(kesto.Error) as caught:
            call(scene)
    e = caught.value
    assert type(e) is cls
    facts = dict(facts)
    if "path" in facts and not facts["path"].startswith("/"):
        facts["path"] = str(scene / facts["path"])
    if "original" in facts and "%s" in facts["original"]:
        facts["original"] %= facts["path"]
    assert {name: getattr(e, name) for name in facts} == facts
    # The English sentence leads str(), which holds no box's text.
    assert e.message and str(e).startswith(e.message.rstrip(".")) and str(e).isascii()
    if isinstance(e, OSError):
        assert (e.filename, e.errno) == (e.path, facts.get("errno", e.errno))
        assert e.strerror and e.filename in str(e)
    # Nothing written, nothing printed.
    assert listing(scene) == before
    assert capfd.readouterr() == ("", "")


def test_the_exception_tree():
    tree = {
        kesto.TooWideError: ValueError, kesto.FieldMismatchError: ValueError,
        kesto.TableTooLargeError: ValueError, kesto.FileError: OSError,
        kesto.TargetInUseError: kesto.FileError, kesto.SpreadsheetError: kesto.Error,
        kesto.TextEncodingError: UnicodeError, kesto.InvalidOptionError: ValueError,
        kesto.NoLocaleError: kesto.Error,
    }
    for cls, base in tree.items():
        assert issubclass(cls, kesto.Error) and issubclass(cls, base), cls
    assert kesto.KestoError is kesto.Error and not issubclass(kesto.SpreadsheetError, OSError)


@pytest.mark.skipif(os.geteuid() != 0, reason="mounting a small disk takes root")
@pytest.mark.parametrize("export,step", [("export_txt", 0), ("export_excel", 8), ("write_xlsx", 8)])
def test_a_full_disk_is_a_file_error_with_enospc(tmp_path, export, step):
    # A 64 KiB tmpfs in a mount namespace of the child's own, filled up
    # before the export.
    disk = tmp_path / "disk"
    disk.mkdir()
    script = textwrap.dedent("""
        import json, sys, kesto
        disk = sys.argv[1]
        try:
            with open(disk + "/filler", "wb") as filler:
                filler.write(bytes(1 << 20))
        except OSError:
            pass
        try:
            getattr(kesto, sys.argv[2])(disk + "/t", ["A"], [["x" * 100]] * 100)
        except kesto.Error as e:
            print(json.dumps([type(e).__name__, e.errno, e.step, e.filename]))
    """)
    run = subprocess.run(["unshare", "--mount", "sh", "-c", 'mount -t tmpfs -o size=64k none "$1" && shift && exec "$@"',
                          "sh", str(disk), sys.executable, "-c", script, str(disk), export],
                         capture_output=True, text=True)
    if not run.stdout and run.stderr.startswith(("unshare:", "mount:")):
        pytest.skip("no mount namespace or tmpfs here: " + run.stderr.strip())
    assert (run.returncode, run.stderr) == (0, "")
    assert json.loads(run.stdout) == ["FileError", errno.ENOSPC, step, str(disk / "t")]


def test_the_handler_receives_the_boxes_and_the_failure_is_raised(capfd):
    seen = []
    assert kesto.set_message_handler(lambda caption, text: seen.append((caption, text))) is None
    try:
        with pytest.raises(kesto.TableTooLargeError):
            kesto.export_excel("never.xlsx", ["F"] * 513, [])
    finally:
        handler = kesto.set_message_handler(None)
    assert callable(handler)
    assert seen == [("KestoRudezoDoro18", "列数必须小于512,行数必须小于64000")]
    assert capfd.readouterr() == ("", "")
    with pytest.raises(TypeError):
        kesto.set_message_handler("not callable")


RACE = """
import sys, threading, kesto
counts = {"a": 0, "b": 0}
lock = threading.Lock()
def counter(name):
    def handler(caption, text):
        with lock:
            counts[name] += 1
    return handler
handlers = [counter("a"), counter("b")]
calls, failures = 200, []
def work():
    for _ in range(calls):
        try:
            kesto.draw_list(["A"], [["x"]], widths=[2000000])
        except kesto.TooWideError:
            continue
        failures.append("no TooWideError")
kesto.set_message_handler(handlers[0])
threads = [threading.Thread(target=work) for _ in range(8)]
for t in threads:
    t.start()
swaps = 0
while any(t.is_alive() for t in threads):
    kesto.set_message_handler(handlers[swaps % 2])
    swaps += 1
for t in threads:
    t.join()
kesto.set_message_handler(None)
print(counts["a"] + counts["b"], len(failures))
"""


def test_the_handler_changes_while_eight_threads_export():
    # Each run in a process of its own, which a crash would end: every
    # report reaches one of the two handlers, whichever was set.
    for _ in range(5):
        run = subprocess.run([sys.executable, "-c", RACE], capture_output=True, text=True)
        assert (run.returncode, run.stderr, run.stdout) == (0, "", "%d 0\n" % (8 * 200))


# ---- arguments --------------------------------------------------------------

@pytest.mark.parametrize("call,error", [
    (lambda: kesto.draw_list(["A", "B"], [["only one"]]), ValueError),
    (lambda: kesto.draw_list(["A"], [["x", "y"]]), ValueError),
    (lambda: kesto.draw_list(["A"], [["a\0b"]]), ValueError),
    (lambda: kesto.draw_list(["A"], [["中\0"]]), ValueError),
    (lambda: kesto.export_txt("never.txt", ["A"], [["x"]], title="a\0b"), ValueError),
    (lambda: kesto.draw_list(["A", "B"], [], widths=[1]), ValueError),
    (lambda: kesto.draw_list(["A"], [], widths=[2 ** 31]), OverflowError),
    (lambda: kesto.export_excel("never.xlsx", ["A", "B"], [], widths=[5, 2 ** 32 - 1]), OverflowError),
    (lambda: kesto.draw_list(["A"], [], widths=[-2 ** 31 - 1]), OverflowError),
    (lambda: kesto.draw_list(["A"], [], widths=[2.5]), TypeError),
], ids=["a short row", "a long row", "a NUL", "a NUL beside text outside ASCII", "a NUL in the title",
        "too few widths", "a width past INT_MAX", "a width that would wrap to -1", "a width below INT_MIN",
        "a width that is no integer"])
def test_what_the_library_cannot_take_is_refused_before_it_is_called(call, error):
    with pytest.raises(error) as caught:
        call()
    assert not isinstance(caught.value, kesto.Error)
    assert not os.path.exists("never.txt") and not os.path.exists("never.xlsx")


# ---- the module ---------------------------------------------------------------

def test_the_namespace_version_and_hints():
    public = {name for name in dir(kesto) if not name.startswith("_")}
    assert public == set(kesto.__all__) - {"__version__"}
    assert not {"ctypes", "os", "sys"} & set(dir(kesto))
    version = re.search(r"project\(KestoRudezoDoro18 VERSION ([0-9.]+)", (SOURCE / "CMakeLists.txt").read_text())
    assert kesto.__version__ == version.group(1)
    for name in ("draw_list", "export_txt", "export_html", "export_excel", "write_xlsx", "set_message_handler"):
        hints = typing.get_type_hints(getattr(kesto, name))
        assert "return" in hints and len(hints) > 1, name
    assert (pathlib.Path(kesto.__file__).parent / "py.typed").is_file()


def test_a_missing_library_is_an_import_error_naming_the_file(tmp_path):
    missing = tmp_path / "libKestoRudezoDoro18C.so.1"
    run = subprocess.run([sys.executable, "-c", "import kesto"], capture_output=True, text=True,
                         env=dict(os.environ, KESTO_C_LIBRARY=str(missing)))
    assert run.returncode != 0
    assert "ImportError: kesto cannot load the library of the C interface, %s:" % missing in run.stderr


# ---- the width rule -------------------------------------------------------------

def _columns(text, ambiguous_wide):
    """Terminal columns by an independent count (unicodedata): a code point
    after a ZWJ, a mark, a variation selector, a ZWJ or an emoji modifier
    joins its cluster; a cluster is as wide as its widest code point, a flag
    pair 2."""
    import unicodedata

    def width(ch):
        if unicodedata.category(ch) in ("Mn", "Me", "Cf"):
            return 0
        eaw = unicodedata.east_asian_width(ch)
        return 2 if eaw in "WF" or (eaw == "A" and ambiguous_wide) else 1

    clusters = []
    for ch in text:
        o = ord(ch)
        flag = 0x1F1E6 <= o <= 0x1F1FF
        if clusters and (unicodedata.category(ch) in ("Mn", "Me", "Mc") or 0xFE00 <= o <= 0xFE0F or o == 0x200D
                         or 0x1F3FB <= o <= 0x1F3FF or clusters[-1][-1] == "\u200d"
                         or (flag and len(clusters[-1]) == 1 and 0x1F1E6 <= ord(clusters[-1]) <= 0x1F1FF)):
            clusters[-1] += ch
        else:
            clusters.append(ch)
    return sum(2 if len(c) == 2 and all(0x1F1E6 <= ord(x) <= 0x1F1FF for x in c) else max(map(width, c))
               for c in clusters)


WIDE_ROWS = [["中文", "😀"], ["\U0001F468\u200d\U0001F469\u200d\U0001F467", "\U0001F1EF\U0001F1F5"],
             ["e\u0301", "±"], ["x", "かな"]]


@pytest.mark.parametrize("ambiguous_wide", [False, True])
@pytest.mark.parametrize("frame", [True, False])
def test_draw_list_display_width_lines_up(ambiguous_wide, frame):
    lines = kesto.draw_list(["名前", "B"], WIDE_ROWS, title="表", display_width=True, ambiguous_wide=ambiguous_wide,
                            frame=frame)
    body = lines[3:]
    assert len({_columns(line, ambiguous_wide) for line in body}) == 1, body
    # Code units, the default, do not line up these texts in columns.
    units = kesto.draw_list(["名前", "B"], WIDE_ROWS, title="表", frame=frame)
    assert units != lines
    assert len({len(line.encode("utf-16-le")) for line in units[3:]}) == 1


def test_draw_list_display_width_takes_widths_in_columns():
    lines = kesto.draw_list(["A"], [["中"]], widths=[6], display_width=True)
    assert lines[5] == "│  中  │"
    assert kesto.draw_list(["A"], [["中"]], widths=[6]) [5] == "│  中   │"
    # The frame's characters 2 columns: 5 is taken as 6, three horizontals.
    assert kesto.draw_list(["A"], [["中"]], widths=[5], display_width=True, ambiguous_wide=True)[0] == "┌───┐"


def test_draw_list_display_width_refuses_what_is_too_wide_in_columns():
    with pytest.raises(kesto.TooWideError):
        kesto.draw_list(["A"], [["中" * 600000]], display_width=True)
    # In units the same text fits.
    assert len(kesto.draw_list(["A"], [["中" * 600000]])) == 7
