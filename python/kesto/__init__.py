"""Table exports for Python: KestoRudezoDoro18 through its C interface.

A table is a list of field captions and the rows below them::

    import kesto
    lines = kesto.draw_list(["A", "BB"], [[1, 22], [333, 4]], title="T")
    kesto.export_txt("table.txt", ["A", "BB"], [[1, 22], [333, 4]], title="T")
    kesto.export_excel("table.xlsx", ["A", "BB"], [[1, 22], [333, 4]])

``rows`` is any iterable of rows, each an iterable of exactly one value per
field; every value is turned into text with ``str``. Text files and pages
are written in the encoding of the process's current locale (its LC_CTYPE,
as ``locale.setlocale`` sets it; Python starts with the environment's), as
for every host of the library: a character the encoding cannot hold is
written as "?".

A refusal or failure of the library raises a :class:`kesto.Error` of the
class of its cause (:class:`FileError`, :class:`TooWideError`, ...) and
nothing is printed: the module takes the library's reports itself, and
passes its message boxes on only to a handler set with
:func:`set_message_handler`.

The module needs the library of the C interface (libKestoRudezoDoro18C.so,
KestoRudezoDoro18C.dll on Windows). It finds it where the package installed
it, relative to this folder, so a moved installed tree keeps working; the
environment variable KESTO_C_LIBRARY names another file.
"""

# Every module is imported under a private name, so that the package's
# namespace holds only what __all__ names.
import array as _array
import collections.abc as _abc
import ctypes as _ctypes
import errno as _errno
import itertools as _itertools
import operator as _operator
import os as _os
import sys as _sys
import threading as _threading
from typing import Optional as _Optional, Union as _Union

__all__ = [
    "__version__",
    "Error",
    "KestoError",
    "TooWideError",
    "FieldMismatchError",
    "TableTooLargeError",
    "FileError",
    "TargetInUseError",
    "SpreadsheetError",
    "TextEncodingError",
    "draw_list",
    "export_txt",
    "export_html",
    "export_excel",
    "set_message_handler",
    "INVALID_UTF8",
    "NULL_ARGUMENT",
    "NEGATIVE_COUNT",
    "FILE_ERROR",
    "NO_MEMORY",
    "FAILURE",
]

# The C interface's results of its own (capi/kesto_c.h, KestoCResult).
INVALID_UTF8 = -201
NULL_ARGUMENT = -202
NEGATIVE_COUNT = -203
FILE_ERROR = -204
NO_MEMORY = -205
FAILURE = -206

# The workbook export's results.
_FIELD_MISMATCH = -1
_TABLE_TOO_LARGE = -2
_NO_COM = -3
_NO_SERVER = -4
_NOT_SAVED = -100

# What a report is about (platform/report.h, KestoMessageId).
_TOO_WIDE = 1
_OPEN_FAILED = 2
_FIELD_MISMATCH_ID = 3
_TABLE_TOO_LARGE_ID = 4
_NO_COM_ID = 5
_NO_SERVER_ID = 6
_TARGET_IN_USE = 7
_AUTOMATION_FAILED = 8
_WRITE_FAILED = 9
_NO_FIELDS = 10

# The platform codes (Win32's, on every system) of a file that another
# program holds: a sharing and a lock violation.
_HELD_CODES = (32, 33)

# What each step of a failed save (KestoSaveStep) was doing.
_STEPS = {
    1: "following the symbolic links at the path",
    2: "opening the folder that receives the file",
    3: "reaching, opening or locking the file at the path",
    4: "what stands at the path is no regular file",
    5: "the file at the path is read-only",
    6: "making the new file",
    7: "giving the new file the replaced file's permissions",
    8: "writing the new file",
    9: "flushing the new file to the disk",
    10: "closing the new file",
    11: "putting the new file at the path",
    12: "another program replaced or removed the file meanwhile",
    13: "flushing the folder after the file was put in place",
}


# ---- the exceptions ---------------------------------------------------------

class Error(Exception):
    """The library refused a table or failed.

    Attributes (what the C interface's report of the call says):

    - ``result``: what the C function returned (0 for the layout, the text
      file and the page; -1, -2, -3, -4 or -100 for the workbook; or one of
      the interface's own, such as :data:`FILE_ERROR`);
    - ``id``: what the report is about (a KestoMessageId, 1 to 10; 0 for
      the interface's own results);
    - ``message``: a fixed English sentence for it;
    - ``original``: the library's own text, as its message box shows it
      (often Chinese), or the interface's or the server's description;
    - ``path``: the file it is about ("" when none), the path the export was
      given when the report names none;
    - ``errno``: errno of the failed operation, 0 when none is known;
    - ``step``: for a failed save, the step that failed (a KestoSaveStep),
      else 0;
    - ``code``: the platform's error code (a Win32 code, an HRESULT for the
      automation), or 0;
    - ``function``: the C function's name.

    ``str()`` is English: ``message`` and what the report adds to it (never
    the text of a message box, which is ``original``).
    """

    result: int
    id: int
    message: str
    original: str
    path: str
    errno: int
    step: int
    code: int
    function: str

    def __init__(self, message: str = "", *, result: int = 0, id: int = 0, original: str = "", path: str = "",
                 errno: int = 0, step: int = 0, code: int = 0, function: str = "", box: bool = False) -> None:
        super().__init__(message)
        self.result = result
        self.id = id
        self.message = message
        self.original = original
        self.path = path
        self.errno = errno
        self.step = step
        self.code = code
        self.function = function
        self._box = box

    def _lead(self) -> str:
        return self.message.rstrip(".") or "The library failed"

    def _detail(self) -> str:
        """What the report adds in English: its text unless it is a box's."""
        return "" if self._box or self.original == self.message else self.original

    def __str__(self) -> str:
        text = self._lead()
        detail = self._detail()
        if detail:
            text += ": " + detail
        if self.code and self.id == _AUTOMATION_FAILED:
            text += " (code 0x%08X)" % (self.code & 0xFFFFFFFF)
        return text


KestoError = Error


class TooWideError(Error, ValueError):
    """The table is too wide to lay out (a column wider than the library
    takes)."""


class FieldMismatchError(Error, ValueError):
    """The values do not fit the fields: the value count is no multiple of
    the field count, or there is no field at all."""


class TableTooLargeError(Error, ValueError):
    """More fields or records than a workbook takes (512 fields, 64,000
    records)."""


class FileError(Error, OSError):
    """A file could not be opened, written, closed or put in place.

    Also an :class:`OSError`: ``errno`` (0 when the library knows none),
    ``strerror`` (the system's text for errno, else the library's) and
    ``filename`` (the path) are set.
    """

    def __init__(self, message: str = "", **facts: object) -> None:
        Error.__init__(self, message, **facts)  # type: ignore[arg-type]
        self.filename = self.path
        if self.errno:
            self.strerror = _os.strerror(self.errno)
        else:
            self.strerror = _STEPS.get(self.step) or self.original or self.message

    def __str__(self) -> str:
        # As an OSError says it, after the English sentence.
        text = self._lead() + ": "
        if self.errno:
            text += "[Errno %d] %s: " % (self.errno, self.strerror)
        elif self.step in _STEPS or self._detail():
            text += self.strerror + ": "
        text += repr(self.filename)
        if self.errno and self.step in _STEPS:
            text += " (%s)" % _STEPS[self.step]
        return text


class TargetInUseError(FileError):
    """Another program holds the file, so nothing was written to it."""


class SpreadsheetError(Error):
    """The spreadsheet automation cannot work: COM cannot be initialised,
    the server cannot be started, or the automation failed for a cause of
    its own (``original`` is the server's description, ``code`` its
    error code). A save that failed in the file system is a
    :class:`FileError`."""


class TextEncodingError(Error, UnicodeError):
    """A text cannot pass to the library as UTF-8 (a lone surrogate, or a
    path that is no UTF-8); ``original`` names the string."""


def _error_class(result: int, id: int, errno: int, step: int, code: int) -> type:
    """The class of a failure, by the report's identity, its errno and the
    call's result."""
    if id == _TOO_WIDE:
        return TooWideError
    if id in (_FIELD_MISMATCH_ID, _NO_FIELDS):
        return FieldMismatchError
    if id == _TABLE_TOO_LARGE_ID:
        return TableTooLargeError
    if id == _TARGET_IN_USE:
        return TargetInUseError
    if id in (_OPEN_FAILED, _WRITE_FAILED):
        held = code in _HELD_CODES or errno in (_errno.EWOULDBLOCK, _errno.EAGAIN)
        return TargetInUseError if held else FileError
    if id == _AUTOMATION_FAILED:
        # The built-in server's failed save names its step, and errno
        # where the step has one; any other failure is the server's.
        return FileError if errno or step else SpreadsheetError
    if id in (_NO_COM_ID, _NO_SERVER_ID):
        return SpreadsheetError
    return {
        _FIELD_MISMATCH: FieldMismatchError,
        _TABLE_TOO_LARGE: TableTooLargeError,
        _NO_COM: SpreadsheetError,
        _NO_SERVER: SpreadsheetError,
        _NOT_SAVED: SpreadsheetError,
        INVALID_UTF8: TextEncodingError,
        FILE_ERROR: FileError,
    }.get(result, Error)


# ---- the library --------------------------------------------------------------

class _Report(_ctypes.Structure):
    """KestoCReport (capi/kesto_c.h): members are only ever added at its
    end, so these stay where they are."""

    _fields_ = [
        ("result", _ctypes.c_int),
        ("id", _ctypes.c_int),
        ("text", _ctypes.c_char_p),
        ("english", _ctypes.c_char_p),
        ("path", _ctypes.c_char_p),
        ("code", _ctypes.c_long),
        ("error", _ctypes.c_int),
        ("step", _ctypes.c_int),
        ("box", _ctypes.c_int),
        ("caption", _ctypes.c_char_p),
        ("style", _ctypes.c_uint),
    ]


_REPORT_HANDLER = _ctypes.CFUNCTYPE(_ctypes.c_int, _ctypes.POINTER(_Report), _ctypes.c_void_p)


def _library_path() -> str:
    named = _os.environ.get("KESTO_C_LIBRARY")
    if named:
        return named
    name = "KestoRudezoDoro18C.dll" if _sys.platform == "win32" else "libKestoRudezoDoro18C.so.1"
    try:
        from . import _location
    except ImportError:
        return name  # the system's search path
    return _os.path.join(_os.path.dirname(_os.path.abspath(__file__)), _location.LIBRARY_DIR, name)


def _load() -> _ctypes.CDLL:
    path = _library_path()
    try:
        lib = _ctypes.CDLL(path)
    except OSError as e:
        raise ImportError("kesto cannot load the library of the C interface, %s: %s" % (path, e),
                          name=__name__, path=path) from None
    c = _ctypes
    strings = c.POINTER(c.c_char_p)
    count = c.c_ssize_t
    ints = c.POINTER(c.c_int)
    lines = c.c_void_p
    lib.KestoCDrawList.argtypes = [c.c_char_p, strings, count, strings, count, ints, c.c_int, c.POINTER(lines)]
    lib.KestoCDrawListEx.argtypes = [c.c_char_p, strings, count, strings, count, ints, c.c_int, c.c_uint,
                                     c.POINTER(lines)]
    lib.KestoCExportToTxt.argtypes = [c.c_char_p, c.c_char_p, strings, count, strings, count, c.c_int]
    lib.KestoCExportToHtml.argtypes = [c.c_char_p, c.c_char_p, strings, count, strings, count, strings, count]
    lib.KestoCExportToExcel.argtypes = [c.c_char_p, strings, count, strings, count, ints, c.c_int, c.c_int]
    for function in ("KestoCDrawList", "KestoCDrawListEx", "KestoCExportToTxt", "KestoCExportToHtml", "KestoCExportToExcel"):
        getattr(lib, function).restype = c.c_int
    lib.KestoCLinesData.argtypes = [lines, c.POINTER(c.c_size_t)]
    lib.KestoCLinesData.restype = c.c_void_p
    lib.KestoCLinesFree.argtypes = [lines]
    lib.KestoCLinesFree.restype = None
    lib.KestoCLastReport.argtypes = []
    lib.KestoCLastReport.restype = c.POINTER(_Report)
    lib.KestoCResultText.argtypes = [c.c_int]
    lib.KestoCResultText.restype = c.c_char_p
    lib.KestoCVersion.argtypes = []
    lib.KestoCVersion.restype = c.c_char_p
    lib.KestoCSetReportHandler.argtypes = [_REPORT_HANDLER, c.c_void_p]
    lib.KestoCSetReportHandler.restype = c.c_void_p
    return lib


_lib = _load()

__version__: str = _lib.KestoCVersion().decode("ascii")


def _text(data: _Optional[bytes]) -> str:
    return data.decode("utf-8", "replace") if data else ""


# ---- the reports --------------------------------------------------------------
#
# The module's one report handler is installed as it is imported and never
# replaced or freed: the C interface may still call a handler it has just
# been told to drop (a thread that took it before the change), so the
# function C calls must live as long as the process. It takes every report,
# so that nothing reaches standard error (the failure is raised instead),
# and hands each message box to the Python handler of the moment, which
# set_message_handler changes under a lock.

# A Python message handler: handler(caption, text).
_Handler = _Optional[_abc.Callable[[str, str], object]]

_handler_lock = _threading.Lock()
_handler: _Handler = None


def _receive(report: "_ctypes._Pointer[_Report]", context: "int | None") -> int:
    try:
        r = report.contents
        if r.box:
            with _handler_lock:
                handler = _handler
            if handler is not None:
                handler(_text(r.caption), _text(r.text))
    except BaseException:
        # Nothing can cross the library: what the handler raised is shown
        # as an uncaught exception would be, and the export goes on.
        try:
            _sys.excepthook(*_sys.exc_info())
        except BaseException:
            pass
    return 1  # OK: the box is answered, and nothing else shows it


_RECEIVER = _REPORT_HANDLER(_receive)
# One reference more than the module holds: the function stays valid while
# the interpreter tears the module down around a thread still exporting.
_ctypes.pythonapi.Py_IncRef(_ctypes.py_object(_RECEIVER))
_lib.KestoCSetReportHandler(_RECEIVER, None)


def _fail(function: str, result: int, path: str = "") -> "Error":
    """The exception for a call that returned `result`, from the thread's
    last report (read at once, before anything else calls the library)."""
    r = _lib.KestoCLastReport().contents
    message = _text(r.english) or _text(_lib.KestoCResultText(result))
    cls = _error_class(result, r.id, r.error, r.step, r.code)
    return cls(message, result=result, id=r.id, original=_text(r.text), path=_text(r.path) or path,
               errno=r.error, step=r.step, code=r.code, function=function, box=bool(r.box))


# ---- the arguments ------------------------------------------------------------

_Path = _Union[str, bytes, _os.PathLike[str], _os.PathLike[bytes]]


def _encode(text: object) -> bytes:
    """The UTF-8 bytes of a title or path, for a C string.

    A lone surrogate is passed on, so that the library refuses it as text
    that is not UTF-8; a NUL character, which a C string cannot carry, is
    refused here.
    """
    data = str(text).encode("utf-8", "surrogatepass")
    if b"\0" in data:
        raise ValueError("a text holds a NUL character, which the library cannot take: %r" % (text,))
    return data


_POINTER_CODE = "Q" if _ctypes.sizeof(_ctypes.c_void_p) == 8 else "L"


class _Strings:
    """Texts as a C array of UTF-8 strings: one buffer holding them all, each
    followed by a NUL, and an array of pointers into it. Built with the
    interpreter's bulk operations rather than one ctypes object a string,
    which would cost more than the export itself on a large table."""

    def __init__(self, texts: _abc.Iterable[object]) -> None:
        texts = texts if type(texts) is list else list(texts)
        self.count = len(texts)
        if not texts:
            self.data = self.pointers = None
            self.array = None
            return
        try:
            joined = "\0".join(texts)
        except TypeError:  # not all of them are str yet
            texts = [t if type(t) is str else str(t) for t in texts]
            joined = "\0".join(texts)
        if joined.isascii():
            data = joined.encode("ascii") + b"\0"
            lengths = map(len, texts)
        else:
            encoded = [t.encode("utf-8", "surrogatepass") for t in texts]
            data = b"\0".join(encoded) + b"\0"
            lengths = map(len, encoded)
        if data.count(0) != len(texts):
            bad = next(t for t in texts if "\0" in t)
            raise ValueError("a text holds a NUL character, which the library cannot take: %r" % (bad,))
        self.data = data  # kept alive as long as the pointers into it
        base = _ctypes.cast(_ctypes.c_char_p(data), _ctypes.c_void_p).value
        self.pointers = _array.array(_POINTER_CODE, _itertools.accumulate(
            map(_operator.add, lengths, _itertools.repeat(1)), initial=base))
        self.pointers.pop()
        address = self.pointers.buffer_info()[0]
        self.array = _ctypes.cast(_ctypes.c_void_p(address), _ctypes.POINTER(_ctypes.c_char_p))


def _table(fields: _abc.Iterable[object], rows: _abc.Iterable[_abc.Iterable[object]]) -> "tuple[_Strings, _Strings]":
    """The field list and the row-major value list as C string arrays."""
    fields = _Strings(fields)
    columns = fields.count
    values: list[object] = []
    for number, row in enumerate(rows):
        before = len(values)
        values.extend(row)
        if len(values) - before != columns:
            raise ValueError("row %d has %d values for %d fields" % (number, len(values) - before, columns))
    return fields, _Strings(values)


_INT_BITS = 8 * _ctypes.sizeof(_ctypes.c_int)
_INT_MIN = -(1 << (_INT_BITS - 1))
_INT_MAX = (1 << (_INT_BITS - 1)) - 1


def _widths(widths: _Optional[_abc.Iterable[int]], columns: int) -> "_ctypes.Array[_ctypes.c_int] | None":
    """The widths as a C int array. A width must be an integer that a C int
    holds: ctypes would wrap a larger one (2**32 - 1 becoming -1, which
    leaves a field out)."""
    if widths is None:
        return None
    widths = [_operator.index(w) for w in widths]
    if len(widths) != columns:
        raise ValueError("%d widths for %d fields" % (len(widths), columns))
    for number, width in enumerate(widths):
        if not _INT_MIN <= width <= _INT_MAX:
            raise OverflowError("width %d of field %d is outside the range of a C int (%d to %d)"
                                % (width, number, _INT_MIN, _INT_MAX))
    return (_ctypes.c_int * columns)(*widths)


def _optional(text: _Optional[str]) -> _Optional[bytes]:
    return None if text is None else _encode(text)


def _path(path: _Path) -> str:
    return _os.fsdecode(_os.fspath(path))


# ---- the exports --------------------------------------------------------------

def draw_list(fields: _abc.Iterable[object], rows: _abc.Iterable[_abc.Iterable[object]], title: _Optional[str] = None,
              widths: _Optional[_abc.Iterable[int]] = None, frame: bool = True, display_width: bool = False,
              ambiguous_wide: bool = False) -> list[str]:
    """Returns the table's text lines, a list of str without line ends.

    ``title`` None gives no title block. ``widths`` gives one width per
    field (None: each column as wide as its longest text plus 4, rounded up
    to even); a width beyond a C int raises OverflowError. ``frame`` False
    draws the lines without the frame. Raises TooWideError when the table
    is too wide.

    The texts are measured in UTF-16 code units, as the exports count them;
    ``display_width`` measures them in terminal columns instead (per
    grapheme cluster: East Asian wide characters and emoji 2, combining
    marks 0, the others 1), so that the lines line up in a terminal, and
    the widths and the limit are then columns. ``ambiguous_wide`` (with
    ``display_width``) counts East Asian ambiguous characters, the frame's
    among them, as 2, as a terminal set to show them wide does. Control
    characters stay as they are.
    """
    f, v = _table(fields, rows)
    w = _widths(widths, f.count)
    out = _ctypes.c_void_p()
    if display_width:
        flags = 1 | (2 if ambiguous_wide else 0)
        function = "KestoCDrawListEx"
        result = _lib.KestoCDrawListEx(_optional(title), f.array, f.count, v.array, v.count, w, 1 if frame else 0,
                                       flags, _ctypes.byref(out))
    else:
        function = "KestoCDrawList"
        result = _lib.KestoCDrawList(_optional(title), f.array, f.count, v.array, v.count, w, 1 if frame else 0,
                                     _ctypes.byref(out))
    if result != 1:
        raise _fail(function, result)
    try:
        size = _ctypes.c_size_t()
        data = _lib.KestoCLinesData(out, _ctypes.byref(size))
        text = _ctypes.string_at(data, size.value).decode("utf-8") if size.value else ""
    finally:
        _lib.KestoCLinesFree(out)
    return text.split("\0")[:-1]


def export_txt(path: _Path, fields: _abc.Iterable[object], rows: _abc.Iterable[_abc.Iterable[object]],
               title: _Optional[str] = None, frame: bool = True) -> None:
    """Writes the table's text lines to the file ``path`` (created or emptied).

    Each line ends in CR LF. The file is encoded in the process's current
    locale (LC_CTYPE; see ``locale.setlocale``): in a UTF-8 locale the frame
    is UTF-8, under zh_CN.GBK it is GBK, and a character the encoding cannot
    hold becomes "?". Raises TooWideError when the table is too wide,
    FileError when the file cannot be opened or written (the file keeps what
    had been written), TargetInUseError when another program holds it.
    """
    f, v = _table(fields, rows)
    p = _path(path)
    result = _lib.KestoCExportToTxt(_encode(p), _optional(title), f.array, f.count, v.array, v.count,
                                    1 if frame else 0)
    if result != 1:
        raise _fail("KestoCExportToTxt", result, p)


def export_html(path: _Path, fields: _abc.Iterable[object], rows: _abc.Iterable[_abc.Iterable[object]],
                title: _Optional[str] = None, lines: _abc.Iterable[object] = ()) -> None:
    """Writes an HTML report to ``path`` and its ten images beside it.

    ``lines`` are description lines shown above the table ("align=left" and
    "align=right" align the lines after them). The page declares gb2312 and
    is encoded in the process's current locale (LC_CTYPE): text outside
    ASCII needs a GBK locale (``locale.setlocale(locale.LC_ALL,
    "zh_CN.GBK")``). Texts go into the page as they stand: markup stays
    markup, so escape untrusted text first (``html.escape``). Raises
    FieldMismatchError when there are no fields, FileError when the page or
    an image cannot be written.
    """
    l = _Strings(lines)
    f, v = _table(fields, rows)
    p = _path(path)
    result = _lib.KestoCExportToHtml(_encode(p), _optional(title), l.array, l.count, f.array, f.count, v.array,
                                     v.count)
    if result != 1:
        raise _fail("KestoCExportToHtml", result, p)


def export_excel(path: _Path, fields: _abc.Iterable[object], rows: _abc.Iterable[_abc.Iterable[object]],
                 widths: _Optional[_abc.Iterable[int]] = None, show: bool = False, border: bool = False) -> None:
    """Fills a workbook through the "Excel.Application" server and saves it.

    Every cell is text. ``widths`` gives one column width per field (-1
    leaves the field out; None: the longest text, at most 20); a width
    beyond a C int raises OverflowError. ``show`` leaves the workbook open
    in the server; ``border`` draws a border around every cell. Raises
    FieldMismatchError (no fields), TableTooLargeError (more than 512
    fields or 64,000 rows), SpreadsheetError (no COM, no server, or the
    automation failed), TargetInUseError (another program holds the file)
    or FileError (the save failed in the file system).
    """
    f, v = _table(fields, rows)
    w = _widths(widths, f.count)
    p = _path(path)
    result = _lib.KestoCExportToExcel(_encode(p), f.array, f.count, v.array, v.count, w, 1 if show else 0,
                                      1 if border else 0)
    if result != 0:
        raise _fail("KestoCExportToExcel", result, p)


def set_message_handler(handler: _Handler) -> _Handler:
    """Sends the library's message boxes to ``handler(caption, text)`` (both
    str, the library's own text) and returns the handler set before.

    None (the default) drops them: a failure is raised as an exception
    either way, and nothing is printed. The handler is called on the thread
    that exports, while it exports; it may be changed while other threads
    export, and each message goes to the handler set at the moment it is
    shown. What it returns is not used; what it raises goes to
    ``sys.excepthook`` and the export goes on.
    """
    global _handler
    if handler is not None and not callable(handler):
        raise TypeError("the message handler must be callable or None, not %r" % (handler,))
    with _handler_lock:
        previous, _handler = _handler, handler
    return previous
