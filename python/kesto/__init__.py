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
written as "?". A refusal or failure raises :class:`KestoError`, which
carries the result and the library's message.

The module needs the library of the C interface (libKestoRudezoDoro18C.so,
KestoRudezoDoro18C.dll on Windows). It finds it where the package installed
it, relative to this folder, so a moved installed tree keeps working; the
environment variable KESTO_C_LIBRARY names another file.
"""

import array
import ctypes
import itertools
import operator
import os
import sys

__all__ = [
    "KestoError",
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

# The C interface's results of its own (capi/kesto_c.h).
INVALID_UTF8 = -201
NULL_ARGUMENT = -202
NEGATIVE_COUNT = -203
FILE_ERROR = -204
NO_MEMORY = -205
FAILURE = -206


class KestoError(Exception):
    """An export refused the table or failed.

    ``function`` is the C function's name, ``result`` its result (0 for the
    layout, text and HTML exports; -1, -2, -3, -4 or -100 for the workbook
    export; or one of the module's constants such as FILE_ERROR) and
    ``message`` the library's message, "" when it showed none.
    """

    def __init__(self, function, result, message):
        self.function = function
        self.result = result
        self.message = message
        text = "%s returned %d" % (function, result)
        if message:
            text += ": " + message
        super().__init__(text)


def _library_path():
    named = os.environ.get("KESTO_C_LIBRARY")
    if named:
        return named
    name = "KestoRudezoDoro18C.dll" if sys.platform == "win32" else "libKestoRudezoDoro18C.so.1"
    try:
        from . import _location
    except ImportError:
        return name  # the system's search path
    return os.path.join(os.path.dirname(os.path.abspath(__file__)), _location.LIBRARY_DIR, name)


def _load():
    lib = ctypes.CDLL(_library_path())
    strings = ctypes.POINTER(ctypes.c_char_p)
    count = ctypes.c_ssize_t
    ints = ctypes.POINTER(ctypes.c_int)
    lines = ctypes.c_void_p
    lib.KestoCDrawList.argtypes = [ctypes.c_char_p, strings, count, strings, count, ints, ctypes.c_int,
                                   ctypes.POINTER(lines)]
    lib.KestoCExportToTxt.argtypes = [ctypes.c_char_p, ctypes.c_char_p, strings, count, strings, count,
                                      ctypes.c_int]
    lib.KestoCExportToHtml.argtypes = [ctypes.c_char_p, ctypes.c_char_p, strings, count, strings, count,
                                       strings, count]
    lib.KestoCExportToExcel.argtypes = [ctypes.c_char_p, strings, count, strings, count, ints, ctypes.c_int,
                                        ctypes.c_int]
    for function in ("KestoCDrawList", "KestoCExportToTxt", "KestoCExportToHtml", "KestoCExportToExcel"):
        getattr(lib, function).restype = ctypes.c_int
    lib.KestoCLinesData.argtypes = [lines, ctypes.POINTER(ctypes.c_size_t)]
    lib.KestoCLinesData.restype = ctypes.c_void_p
    lib.KestoCLinesFree.argtypes = [lines]
    lib.KestoCLinesFree.restype = None
    lib.KestoCLastMessage.argtypes = []
    lib.KestoCLastMessage.restype = ctypes.c_char_p
    lib.KestoCSetMessageHandler.argtypes = [_HANDLER, ctypes.c_void_p]
    lib.KestoCSetMessageHandler.restype = ctypes.c_void_p
    return lib


_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_uint, ctypes.c_void_p)
_lib = _load()
_handler = None  # the installed handler's ctypes function, kept alive


def _encode(text):
    """The UTF-8 bytes of a title or path, for a C string.

    A lone surrogate is passed on, so that the library refuses it as text
    that is not UTF-8; a NUL character, which a C string cannot carry, is
    refused here.
    """
    data = str(text).encode("utf-8", "surrogatepass")
    if b"\0" in data:
        raise ValueError("a text holds a NUL character, which the library cannot take: %r" % (text,))
    return data


_POINTER_CODE = "Q" if ctypes.sizeof(ctypes.c_void_p) == 8 else "L"


class _Strings:
    """Texts as a C array of UTF-8 strings: one buffer holding them all, each
    followed by a NUL, and an array of pointers into it. Built with the
    interpreter's bulk operations rather than one ctypes object a string,
    which would cost more than the export itself on a large table."""

    def __init__(self, texts):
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
        base = ctypes.cast(ctypes.c_char_p(data), ctypes.c_void_p).value
        self.pointers = array.array(_POINTER_CODE, itertools.accumulate(
            map(operator.add, lengths, itertools.repeat(1)), initial=base))
        self.pointers.pop()
        address = self.pointers.buffer_info()[0]
        self.array = ctypes.cast(ctypes.c_void_p(address), ctypes.POINTER(ctypes.c_char_p))


def _table(fields, rows):
    """The field list and the row-major value list as C string arrays."""
    fields = _Strings(fields)
    columns = fields.count
    values = []
    for number, row in enumerate(rows):
        before = len(values)
        values.extend(row)
        if len(values) - before != columns:
            raise ValueError("row %d has %d values for %d fields" % (number, len(values) - before, columns))
    values = _Strings(values)
    return fields, values


def _widths(widths, columns):
    if widths is None:
        return None
    widths = [int(w) for w in widths]
    if len(widths) != columns:
        raise ValueError("%d widths for %d fields" % (len(widths), columns))
    return (ctypes.c_int * columns)(*widths)


def _optional(text):
    return None if text is None else _encode(text)


def _path(path):
    return _encode(os.fsdecode(os.fspath(path)))


def _fail(function, result):
    message = _lib.KestoCLastMessage() or b""
    raise KestoError(function, result, message.decode("utf-8", "replace"))


def draw_list(fields, rows, title=None, widths=None, frame=True):
    """Returns the table's text lines, a list of str without line ends.

    ``title`` None gives no title block. ``widths`` gives one width per
    field (None: each column as wide as its longest text plus 4, rounded up
    to even). ``frame`` False draws the lines without the frame. Raises
    KestoError when the table is too wide (result 0).
    """
    f, v = _table(fields, rows)
    out = ctypes.c_void_p()
    result = _lib.KestoCDrawList(_optional(title), f.array, f.count, v.array, v.count, _widths(widths, f.count),
                                 1 if frame else 0, ctypes.byref(out))
    if result != 1:
        _fail("KestoCDrawList", result)
    try:
        size = ctypes.c_size_t()
        data = _lib.KestoCLinesData(out, ctypes.byref(size))
        text = ctypes.string_at(data, size.value).decode("utf-8") if size.value else ""
    finally:
        _lib.KestoCLinesFree(out)
    return text.split("\0")[:-1]


def export_txt(path, fields, rows, title=None, frame=True):
    """Writes the table's text lines to the file ``path`` (created or emptied).

    Each line ends in CR LF. The file is encoded in the process's current
    locale (LC_CTYPE; see ``locale.setlocale``): in a UTF-8 locale the frame
    is UTF-8, under zh_CN.GBK it is GBK, and a character the encoding cannot
    hold becomes "?". Raises KestoError when the table is too wide or the
    file cannot be opened (result 0), or when writing fails (FILE_ERROR,
    the file holding what had been written).
    """
    f, v = _table(fields, rows)
    result = _lib.KestoCExportToTxt(_path(path), _optional(title), f.array, f.count, v.array, v.count,
                                    1 if frame else 0)
    if result != 1:
        _fail("KestoCExportToTxt", result)


def export_html(path, fields, rows, title=None, lines=()):
    """Writes an HTML report to ``path`` and its ten images beside it.

    ``lines`` are description lines shown above the table ("align=left" and
    "align=right" align the lines after them). The page declares gb2312 and
    is encoded in the process's current locale (LC_CTYPE): text outside
    ASCII needs a GBK locale (``locale.setlocale(locale.LC_ALL,
    "zh_CN.GBK")``). Texts go into the page as they stand: markup stays
    markup, so escape untrusted text first (``html.escape``). Raises
    KestoError when there are no fields or a file cannot be written.
    """
    l = _Strings(lines)
    f, v = _table(fields, rows)
    result = _lib.KestoCExportToHtml(_path(path), _optional(title), l.array, l.count, f.array, f.count, v.array,
                                     v.count)
    if result != 1:
        _fail("KestoCExportToHtml", result)


def export_excel(path, fields, rows, widths=None, show=False, border=False):
    """Fills a workbook through the "Excel.Application" server and saves it.

    Every cell is text. ``widths`` gives one column width per field (-1
    leaves the field out; None: the longest text, at most 20). ``show``
    leaves the workbook open in the server; ``border`` draws a border
    around every cell. Raises KestoError with the export's result: -1 (no
    fields), -2 (more than 512 fields or 64,000 rows), -3, -4 (no server) or
    -100 (the save failed, or the file is held by another program).
    """
    f, v = _table(fields, rows)
    result = _lib.KestoCExportToExcel(_path(path), f.array, f.count, v.array, v.count, _widths(widths, f.count),
                                      1 if show else 0, 1 if border else 0)
    if result != 0:
        _fail("KestoCExportToExcel", result)


def set_message_handler(handler):
    """Sends the library's messages to ``handler(caption, text)`` (both str).

    None puts back the default, one line on standard error. On Windows the
    messages are message boxes and this has no effect. Returns nothing.
    """
    global _handler
    if handler is None:
        _lib.KestoCSetMessageHandler(_HANDLER(), None)
        _handler = None
        return

    def call(caption, text, style, context):
        try:
            handler(caption.decode("utf-8", "replace"), text.decode("utf-8", "replace"))
        except Exception:  # an exception cannot cross the library
            sys.excepthook(*sys.exc_info())
        return 1

    function = _HANDLER(call)
    _lib.KestoCSetMessageHandler(function, None)
    _handler = function
