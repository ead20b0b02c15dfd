"""Table exports for Python: KestoRudezoDoro18 through its C interface.

A table is a list of field captions and the rows below them::

    import kesto
    lines = kesto.draw_list(["A", "BB"], [[1, 22], [333, 4]], title="T")
    kesto.export_txt("table.txt", ["A", "BB"], [[1, 22], [333, 4]], title="T")
    kesto.write_xlsx("table.xlsx", ["A", "BB"], [[1, 22], [333, 4]])

``rows`` is any iterable of rows: sequences of exactly one value per field,
mappings (the fields are the keys to take; ``fields=None`` takes the first
row's keys), or a DataFrame-like object (anything with ``columns`` and
``itertuples``; pandas is never imported). The four exports turn every
value into text with ``str``, None and NaN into empty text; write_xlsx
writes numbers, booleans and dates as what they are. Text files are
written in the encoding of the process's current locale (its LC_CTYPE, as
``locale.setlocale`` sets it; Python starts with the environment's), as for
every host of the library: a character the encoding cannot hold is written
as "?". The page of export_html is GBK, as it declares, whatever the
locale.

A refusal or failure of the library raises a :class:`kesto.Error` of the
class of its cause (:class:`FileError`, :class:`TooWideError`, ...) and
nothing is printed: the module takes the library's reports itself, and
passes its message boxes on only to a handler set with
:func:`set_message_handler`.

The module needs the library of the C interface (libKestoRudezoDoro18C.so,
KestoRudezoDoro18C.dll on Windows). It finds it where the package installed
it, relative to this folder, so a moved installed tree keeps working; the
environment variable KESTO_C_LIBRARY names another file. Its extension
kesto._cells, where it is installed, turns the rows of write_xlsx into
cells at C speed; without it the module does the same in Python.
"""

# Every module is imported under a private name, so that the package's
# namespace holds only what __all__ names.
import array as _array
import collections.abc as _abc
import ctypes as _ctypes
import datetime as _datetime
import decimal as _decimal
import errno as _errno
import itertools as _itertools
import math as _math
import operator as _operator
import os as _os
import struct as _struct
import sys as _sys
import threading as _threading
from typing import Optional as _Optional, Protocol as _Protocol, Union as _Union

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
    "InvalidOptionError",
    "NoLocaleError",
    "draw_list",
    "export_txt",
    "export_html",
    "export_excel",
    "write_xlsx",
    "set_message_handler",
    "INVALID_UTF8",
    "NULL_ARGUMENT",
    "NEGATIVE_COUNT",
    "FILE_ERROR",
    "NO_MEMORY",
    "FAILURE",
    "INVALID_OPTION",
    "NO_LOCALE",
]

# The C interface's results of its own (capi/kesto_c.h, KestoCResult).
INVALID_UTF8 = -201
NULL_ARGUMENT = -202
NEGATIVE_COUNT = -203
FILE_ERROR = -204
NO_MEMORY = -205
FAILURE = -206
INVALID_OPTION = -207
NO_LOCALE = -208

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
_WORKBOOK_NOT_WRITTEN = 11
_INVALID_OPTION_ID = 12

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
      file and the page; -1, -2, -3, -4 or -100 for the workbook; -1, -2
      or -100 for write_xlsx; or one of the interface's own, such as
      :data:`FILE_ERROR`);
    - ``id``: what the report is about (a KestoMessageId, 1 to 12; 0 for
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
    """More fields or records than a workbook takes: for export_excel 512
    fields or 64,000 records; for write_xlsx 16,384 fields, a text longer
    than a cell holds (32,767 UTF-16 units), or with ``spill=False`` more
    records than one sheet holds (1,048,575)."""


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


class InvalidOptionError(Error, ValueError):
    """The library refused an option or a cell of write_xlsx: a sheet name
    the format does not take (more than 31 characters, one of []:*?/\\, an
    apostrophe at either end), a number that is not finite, or a date
    before 1900-03-01; ``original`` names it. Nothing is written."""


class NoLocaleError(Error):
    """The system has no locale the call needs: export_html writes its page
    in GBK, and the system has no GBK locale (``locale-gen zh_CN.GBK``
    makes one). Nothing is written."""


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
    if id == _INVALID_OPTION_ID:
        return InvalidOptionError
    if id in (_OPEN_FAILED, _WRITE_FAILED, _WORKBOOK_NOT_WRITTEN):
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
        INVALID_OPTION: InvalidOptionError,
        NO_LOCALE: NoLocaleError,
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


class _WorkbookOptions(_ctypes.Structure):
    """KestoCWorkbookOptions (capi/kesto_c.h), versioned by its size."""

    _fields_ = [
        ("size", _ctypes.c_size_t),
        ("flags", _ctypes.c_uint),
        ("sheet_name", _ctypes.c_char_p),
        ("column_kinds", _ctypes.POINTER(_ctypes.c_int)),
        ("max_column_width", _ctypes.c_double),
    ]


class _Cell(_ctypes.Structure):
    """KestoCCell (capi/kesto_c.h): a typed cell of KestoCWriteWorkbookCells."""

    _fields_ = [
        ("kind", _ctypes.c_int),
        ("decimals", _ctypes.c_int),
        ("number", _ctypes.c_double),
        ("text", _ctypes.c_void_p),
        ("length", _ctypes.c_size_t),
    ]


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
    # The functions a library older than the module may lack: their calls
    # raise Error saying so, and the rest of the module works.
    later = {
        "KestoCExportToHtmlEx": [c.c_char_p, c.c_char_p, strings, count, strings, count, strings, count, c.c_uint],
        "KestoCWriteWorkbookCells": [c.c_char_p, strings, count, c.c_void_p, count, c.POINTER(_WorkbookOptions)],
    }
    for function, argtypes in later.items():
        entry = getattr(lib, function, None)
        if entry is not None:
            entry.argtypes = argtypes
            entry.restype = c.c_int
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

try:
    from . import _cells
except ImportError:  # not built or not installed, or for another interpreter
    _cells = None
else:
    if _cells.CELL_SIZE != _ctypes.sizeof(_Cell):
        _cells = None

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
            texts = [t if type(t) is str else str(t) if type(t) is int else _as_text(t) for t in texts]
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


def _is_nan(value: object) -> bool:
    """Whether `value` is a NaN, which a table shows as nothing, as it does
    None: a float's or a Decimal's, or any value not equal to itself (a
    data frame's missing time, NaT, among them)."""
    if isinstance(value, float):
        return value != value
    if isinstance(value, (str, int)):
        return False
    if isinstance(value, _decimal.Decimal):
        return value.is_nan()
    try:
        return (value != value) is True
    except Exception:  # a comparison that raises: a value, not a NaN
        return False


def _as_text(value: object) -> str:
    """A value as the text exports show it: str(), None and NaN empty."""
    if value is None or _is_nan(value):
        return ""
    return str(value)


class _DataFrameLike(_Protocol):
    """What the module takes as a data frame (pandas' among them, which the
    module never imports): captions in ``columns`` and the rows from
    ``itertuples(index=False, name=None)``, plain tuples."""

    columns: _abc.Iterable[object]

    def itertuples(self, index: bool = ..., name: _Optional[str] = ...) -> _abc.Iterable[tuple[object, ...]]: ...


_Rows = _Union[_abc.Iterable[_abc.Iterable[object]], _abc.Iterable[_abc.Mapping[object, object]], _DataFrameLike]
_Fields = _Optional[_abc.Iterable[object]]

_NOTHING = object()


def _is_frame(rows: object) -> bool:
    return hasattr(rows, "columns") and callable(getattr(rows, "itertuples", None))


def _row_values(row: object, number: int) -> list[object]:
    """A row that is no list or tuple as the list of its values. A mapping
    among rows of sequences is refused: its iteration gives its keys."""
    if isinstance(row, _abc.Mapping):
        raise TypeError("row %d is a mapping, but the rows before it are sequences" % number)
    try:
        return list(row)  # type: ignore[call-overload]
    except TypeError:
        raise TypeError("row %d is no sequence of values (%s)" % (number, type(row).__name__)) from None


def _mapping_rows(keys: list[object], explicit: bool, rows: _abc.Iterable[object]) -> _abc.Iterator[list[object]]:
    """The values of each mapping at `keys`, in their order. A key missing
    from a row is a KeyError naming the row; keys beyond `keys` are ignored
    when the fields were given, and refused when they came from the first
    row (which the later rows then must match)."""
    known = None if explicit else set(keys)
    for number, row in enumerate(rows):
        if not isinstance(row, _abc.Mapping):
            raise TypeError("row %d is a %s, but the rows before it are mappings" % (number, type(row).__name__))
        try:
            values = [row[key] for key in keys]
        except KeyError:
            missing = next(key for key in keys if key not in row)
            raise KeyError("row %d has no key %r" % (number, missing)) from None
        if known is not None and len(row) != len(keys):
            extra = [key for key in row if key not in known]
            raise ValueError("row %d has keys the first row does not have: %s (give the fields to take them, "
                             "or to leave them out)" % (number, ", ".join(map(repr, extra))))
        yield values


def _shape(fields: _Fields, rows: _Rows) -> "tuple[list[object], _abc.Iterable[object]]":
    """The captions and the rows, each row a sequence of values in the
    captions' order: sequences as they are, mappings at the fields' keys,
    a data frame's tuples at its columns."""
    if _is_frame(rows):
        frame: _DataFrameLike = rows  # type: ignore[assignment]
        columns = list(frame.columns)
        tuples = frame.itertuples(index=False, name=None)
        if fields is None:
            return columns, tuples
        fields = list(fields)
        if fields == columns:
            return fields, tuples
        positions = []
        for field in fields:
            try:
                positions.append(columns.index(field))
            except ValueError:
                raise KeyError("the data frame has no column %r" % (field,)) from None
        return fields, ([row[p] for p in positions] for row in tuples)
    it = iter(rows)  # type: ignore[arg-type]
    first = next(it, _NOTHING)
    if first is _NOTHING:
        return ([] if fields is None else list(fields)), ()
    rest = _itertools.chain((first,), it)
    if isinstance(first, _abc.Mapping):
        keys = list(first.keys()) if fields is None else list(fields)
        return keys, _mapping_rows(keys, fields is not None, rest)
    if fields is None:
        raise TypeError("fields=None takes the captions from rows of mappings or from a data frame, but row 0 "
                        "is a %s" % type(first).__name__)
    return list(fields), rest


def _table(fields: _Fields, rows: _Rows) -> "tuple[_Strings, _Strings]":
    """The field list and the row-major value list as C string arrays."""
    captions, source = _shape(fields, rows)
    f = _Strings(captions)
    columns = f.count
    values: list[object] = []
    for number, row in enumerate(source):
        if type(row) is not list and type(row) is not tuple:
            row = _row_values(row, number)
        if len(row) != columns:  # type: ignore[arg-type]
            raise ValueError("row %d has %d values for %d fields" % (number, len(row), columns))  # type: ignore[arg-type]
        values.extend(row)  # type: ignore[arg-type]
    return f, _Strings(values)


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

def draw_list(fields: _Fields, rows: _Rows, title: _Optional[str] = None,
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


def export_txt(path: _Path, fields: _Fields, rows: _Rows, title: _Optional[str] = None, frame: bool = True) -> None:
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


def export_html(path: _Path, fields: _Fields, rows: _Rows, title: _Optional[str] = None,
                lines: _abc.Iterable[object] = (), *, markup: bool = False) -> None:
    """Writes an HTML report to ``path`` and its ten images beside it.

    ``lines`` are description lines shown above the table ("align=left" and
    "align=right" align the lines after them). Every text (the title, the
    lines, the captions, the values) shows as it is written: "&", "<", ">"
    and '"' go into the page as character references, so a value
    ``<script>`` is text, not markup; ``markup=True`` passes them through
    for a caller that composes the page's HTML itself.

    The page declares gb2312 and is written in GBK, whatever the process's
    locale: the library encodes on a GBK locale of the calling thread's
    own (the process's locale is left as it is), and each character GBK
    cannot hold becomes a character reference ("&#x1F600;"). Raises
    NoLocaleError when the system has no GBK locale, FieldMismatchError
    when there are no fields, FileError when the page or an image cannot be
    written.
    """
    entry = _entry("KestoCExportToHtmlEx")
    l = _Strings(lines)
    f, v = _table(fields, rows)
    p = _path(path)
    flags = _PAGE_GBK if markup else _PAGE_GBK | _PAGE_ESCAPE
    result = entry(_encode(p), _optional(title), l.array, l.count, f.array, f.count, v.array, v.count, flags)
    if result != 1:
        raise _fail("KestoCExportToHtmlEx", result, p)


def export_excel(path: _Path, fields: _Fields, rows: _Rows, widths: _Optional[_abc.Iterable[int]] = None,
                 show: bool = False, border: bool = False) -> None:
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


# ---- the workbook writer --------------------------------------------------------
#
# write_xlsx hands the library typed cells (KestoCCell): each value of the
# rows classified by its type. The extension kesto._cells classifies the
# values of the common exact types (None, str, float, int, bool, date,
# datetime) itself and hands every other value to _cell_of; without the
# extension _cell_of classifies every value. So both paths give the same
# cells.

# KESTO_C_PAGE_ flags of KestoCExportToHtmlEx.
_PAGE_ESCAPE = 1
_PAGE_GBK = 2

# KestoCCellKind.
_EMPTY, _TEXT, _NUMBER, _BOOLEAN, _DATE, _DATETIME = range(6)
# KestoCColumnKind, by the names write_xlsx takes.
_COLUMN_KINDS = {"auto": 0, "text": 1, "number": 2, "date": 3}
# KESTO_C_WORKBOOK_ switches.
_ALL_TEXT, _NO_FREEZE, _NO_FILTER, _NO_AUTOFIT, _NO_SPILL = 1, 2, 4, 8, 16

# The format keeps 15 significant digits: an int beyond them is text.
_MOST_EXACT = 10 ** 15 - 1
# The most decimals a number cell's format shows.
_MOST_DECIMALS = 30
# The day the format counts dates from.
_EPOCH = _datetime.date(1899, 12, 30).toordinal()

_EMPTY_CELL = (_EMPTY, 0, 0.0, None)
_Cellular = tuple[int, int, float, _Optional[bytes]]


def _entry(function: str) -> "_ctypes._CFuncPtr":
    entry = getattr(_lib, function, None)
    if entry is None:
        raise Error("the C interface's library %s has no %s: it is older than this module"
                    % (_library_path(), function), function=function)
    return entry


def _text_cell(text: str, row: int, column: int) -> _Cellular:
    if not text:
        return _EMPTY_CELL
    try:
        data = text.encode("utf-8")
    except UnicodeEncodeError as e:
        message = "row %d, column %d is not valid UTF-8: %s" % (row, column, e.reason)
        raise TextEncodingError("A string is not valid UTF-8.", result=INVALID_UTF8, original=message,
                                function="write_xlsx") from None
    return (_TEXT, 0, 0.0, data)


def _decimal_cell(value: _decimal.Decimal, row: int, column: int) -> _Cellular:
    if value.is_nan():
        return _EMPTY_CELL
    if value.is_infinite():
        return (_NUMBER, -1, float(value), None)  # refused by the library, which names the cell
    digits, exponent = value.as_tuple()[1:]
    # Trailing zeros are significant digits, as in the texts' rule.
    if len(digits) > 15:
        return _text_cell(str(value), row, column)
    decimals = max(0, -int(exponent))
    return (_NUMBER, decimals if decimals <= _MOST_DECIMALS else -1, float(value), None)


def _cell_of(value: object, row: int, column: int, text: bool) -> _Cellular:
    """The typed cell of a value, as (kind, decimals, number, UTF-8 text or
    None). In a text column every value is its str(); None and NaN are
    empty cells everywhere."""
    if value is None or _is_nan(value):
        return _EMPTY_CELL
    if isinstance(value, str):
        return _text_cell(value, row, column)
    if text:
        return _text_cell(str(value), row, column)
    # bool before int, datetime before date: each is a kind of the other.
    if isinstance(value, bool):
        return (_BOOLEAN, 0, 1.0 if value else 0.0, None)
    if isinstance(value, int):
        if -_MOST_EXACT <= value <= _MOST_EXACT:
            return (_NUMBER, 0, float(value), None)
        return _text_cell(str(value), row, column)
    if isinstance(value, float):
        return (_NUMBER, -1, float(value), None)
    if isinstance(value, _datetime.datetime):
        if value.utcoffset() is not None:
            raise ValueError("row %d, column %d is a datetime with a time zone (%s), which a workbook cannot hold: "
                             "give its wall time (value.replace(tzinfo=None)) or convert it first"
                             % (row, column, value.tzname()))
        seconds = value.hour * 3600 + value.minute * 60 + value.second
        # The same steps as the extension's.
        return (_DATETIME, 0, (value.toordinal() - _EPOCH) + (seconds + value.microsecond / 1e6) / 86400, None)
    if isinstance(value, _datetime.date):
        return (_DATE, 0, float(value.toordinal() - _EPOCH), None)
    if isinstance(value, _decimal.Decimal):
        return _decimal_cell(value, row, column)
    return _text_cell(str(value), row, column)


_CELL_FORMAT = "@iidPN"


class _PackedCells:
    """The cells made in Python: one buffer of KestoCCell, and one of every
    text they point into."""

    def __init__(self, rows: _abc.Iterable[object], columns: int, text_columns: bytes) -> None:
        cells: list[object] = []
        texts: list[bytes] = []
        offset = 0
        for number, row in enumerate(rows):
            if type(row) is not list and type(row) is not tuple:
                row = _row_values(row, number)
            if len(row) != columns:  # type: ignore[arg-type]
                raise ValueError("row %d has %d values for %d fields" % (number, len(row), columns))  # type: ignore[arg-type]
            for column, value in enumerate(row):  # type: ignore[arg-type]
                kind, decimals, figure, text = _cell_of(value, number, column, bool(text_columns[column]))
                if text is None:
                    cells += (kind, decimals, figure, -1, 0)
                else:
                    cells += (kind, decimals, figure, offset, len(text))
                    texts.append(text)
                    offset += len(text)
        self.count = len(cells) // 5
        self.data = b"".join(texts) or b"\0"  # kept alive as long as the cells
        base = _ctypes.cast(_ctypes.c_char_p(self.data), _ctypes.c_void_p).value or 0
        # Each text's offset becomes its address, and a cell without one
        # has a null pointer.
        cells[3::5] = [0 if at < 0 else base + at for at in cells[3::5]]  # type: ignore[operator]
        self.buffer = _struct.pack("@" + "iidPN" * self.count, *cells) if self.count else b""
        self.address = _ctypes.cast(_ctypes.c_char_p(self.buffer), _ctypes.c_void_p).value if self.count else 0


assert _struct.calcsize(_CELL_FORMAT) == _ctypes.sizeof(_Cell)

_Types = _Union[str, _abc.Mapping[object, str], _abc.Sequence[str]]


def _column_kinds(types: _Types, fields: list[object]) -> "tuple[int, list[int] | None]":
    """The writer's switch for all text (or 0) and the kind of each column
    (None: every one "auto")."""
    if isinstance(types, str):
        if types == "auto":
            return 0, None
        if types == "text":
            return _ALL_TEXT, [_COLUMN_KINDS["text"]] * len(fields)
        raise ValueError('types is "auto", "text", or a kind per column, not %r' % (types,))
    if isinstance(types, _abc.Mapping):
        kinds = ["auto"] * len(fields)
        for field, kind in types.items():
            try:
                kinds[fields.index(field)] = kind
            except ValueError:
                raise ValueError("types names %r, which is none of the fields" % (field,)) from None
    else:
        kinds = list(types)
        if len(kinds) != len(fields):
            raise ValueError("%d types for %d fields" % (len(kinds), len(fields)))
    for number, kind in enumerate(kinds):
        if kind not in _COLUMN_KINDS:
            raise ValueError('the type of field %d is %r, not one of "auto", "text", "number" or "date"'
                             % (number, kind))
    return 0, [_COLUMN_KINDS[kind] for kind in kinds]


def write_xlsx(path: _Path, fields: _Fields, rows: _Rows, *, types: _Types = "auto", freeze: bool = True,
               autofilter: bool = True, autofit: bool = True, sheet_name: _Optional[str] = None,
               spill: bool = True) -> None:
    """Writes the table to the .xlsx file ``path`` itself: no spreadsheet
    program, no automation server.

    The captions are the header row, then one row per record. Each value is
    written as what it is:

    - ``int``, ``float`` and ``decimal.Decimal``: a number. A float is the
      double it is (General format); an int shows without decimals (the
      format 0: a 13-digit code never shows as 4.01E+12); a Decimal with
      its own decimals (``Decimal("1.50")`` shows 1.50). An int or Decimal
      of more than 15 significant digits (trailing zeros count), more than
      the format keeps, is written as its text instead;
    - ``bool``: a boolean cell;
    - ``datetime.date`` and ``datetime.datetime``: a date, shown as
      YYYY-MM-DD or YYYY-MM-DD hh:mm:ss (from 1900-03-01 on). A datetime
      with a time zone is refused with ValueError: a workbook holds none;
    - ``None`` and NaN: an empty cell;
    - ``str``: by its column's rule. A column whose every non-empty text
      is a plain decimal ("-12.50", at most 15 significant digits) has
      them as numbers, one whose every text is an ISO date or date-time as
      dates, and any other keeps its texts: "00123", "+1", "12E3", an
      18-digit ID and "=1+1" stay texts;
    - anything else: its ``str()``, as a str.

    ``types`` is "auto" (the rules above), "text" (every value its str(),
    every cell text), or a kind per column: a sequence of one per field, or
    a mapping of captions to kinds, each "auto", "text" (the column's
    values their str()), "number" (each plain decimal text a number, of any
    length) or "date" (each ISO date text a date).

    ``freeze`` makes the header row bold and keeps it on screen, and
    ``autofilter`` puts a filter over the table; ``autofit`` makes each
    column as wide as its widest text. ``sheet_name`` names the first sheet
    (at most 31 characters, none of []:*?/\\); with ``spill`` a table
    longer than a sheet (1,048,575 records) goes on in further sheets, each
    with the header, and without it is refused.

    The file is written beside ``path`` and put in place once complete:
    the file that stood there is kept on every failure. Raises
    FieldMismatchError (no fields), TableTooLargeError (more than 16,384
    fields, a text longer than a cell holds, or a sheet's length without
    ``spill``), InvalidOptionError (a
    sheet name the format refuses, a number that is not finite, a date
    before 1900-03-01), TargetInUseError (another program holds the file),
    FileError (the file cannot be written or put in place); and before the
    library is called ValueError (a row of the wrong length, a bad kind), KeyError
    (a mapping without a field's key) or TextEncodingError (a str that is
    no UTF-8).
    """
    entry = _entry("KestoCWriteWorkbookCells")
    captions, source = _shape(fields, rows)
    switches, kinds = _column_kinds(types, captions)
    f = _Strings(captions)
    text_columns = bytes(1 if kind == _COLUMN_KINDS["text"] else 0 for kind in (kinds or [0] * f.count))
    if _cells is not None:
        cells = _cells.pack(source, f.count, text_columns, _cell_of, _row_values)
    else:
        cells = _PackedCells(source, f.count, text_columns)

    options = _WorkbookOptions()
    options.size = _ctypes.sizeof(_WorkbookOptions)
    options.flags = (switches | (0 if freeze else _NO_FREEZE) | (0 if autofilter else _NO_FILTER)
                     | (0 if autofit else _NO_AUTOFIT) | (0 if spill else _NO_SPILL))
    if sheet_name is not None:
        if not isinstance(sheet_name, str):
            raise TypeError("sheet_name must be a str or None, not %s" % type(sheet_name).__name__)
        options.sheet_name = _encode(sheet_name)
    column_kinds = (_ctypes.c_int * len(kinds))(*kinds) if kinds else None
    if column_kinds is not None:
        options.column_kinds = _ctypes.cast(column_kinds, _ctypes.POINTER(_ctypes.c_int))
    p = _path(path)
    result = entry(_encode(p), f.array, f.count, cells.address or None, cells.count, _ctypes.byref(options))
    if result != 1:
        raise _fail("KestoCWriteWorkbookCells", result, p)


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
