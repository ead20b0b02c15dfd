/*
 * KestoRudezoDoro18's C interface: the four exports for hosts of any
 * compiler and language.
 *
 * Library: KestoRudezoDoro18C.dll (import library libKestoRudezoDoro18C.dll.a)
 * on Windows, libKestoRudezoDoro18C.so elsewhere. It builds the exports'
 * string arrays itself and calls the four exports of KestoRudezoDoro18, so
 * their layout, files, messages and results are theirs.
 *
 * Strings are null-terminated UTF-8. A table is an array of field_count
 * captions and a row-major array of value_count values: record r, column i
 * is values[r * field_count + i]; values past the last whole record are
 * ignored. An array pointer may be null only when its count is 0; no string
 * in an array may be null. The caller owns everything it passes; the
 * library only reads it during the call and keeps nothing.
 *
 * Results: each function returns what its export returns (1 or 0; the
 * workbook export 0, -1, -2, -3, -4 or -100), or one of the results of the
 * interface's own (-201 and below), which no export returns; KestoCResultText
 * says each in English. No exception crosses this interface. Every call
 * leaves a report of what happened (KestoCLastReport), and a handler set
 * with KestoCSetReportHandler receives every report as it is made.
 *
 * The header is plain C (C89 and later) and can be included from C++.
 */
#ifndef KESTO_C_H
#define KESTO_C_H

#include <stddef.h>

#if defined(_WIN32)
#if defined(KESTO_C_BUILDING)
#define KESTO_C_API
#else
#define KESTO_C_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define KESTO_C_API __attribute__((visibility("default")))
#else
#define KESTO_C_API
#endif

/* The identities of the reports (KestoMessageId) and the steps of a failed
   save (KestoSaveStep). */
#include "platform/report.h"

#ifdef __cplusplus
extern "C" {
#endif

/*
 * The results. Values are only ever added, never changed or reused.
 */
enum KestoCResult {
    /* The layout, the text file or the page is done. */
    KESTO_C_SUCCESS = 1,
    /* The layout, the text file or the page failed (the report says why)... */
    KESTO_C_FAILED = 0,
    /* ...and for the workbook export, the workbook is saved. */
    KESTO_C_SAVED = 0,
    /* The workbook export's refusals: the value count is no multiple of the
       field count; more fields or records than a workbook takes; COM cannot
       be initialised; the automation server cannot be started. */
    KESTO_C_FIELD_MISMATCH = -1,
    KESTO_C_TABLE_TOO_LARGE = -2,
    KESTO_C_NO_COM = -3,
    KESTO_C_NO_SERVER = -4,
    /* The workbook is not saved: the automation failed (the report gives
       the server's description and code, and for a failed save its step
       and errno), or another program holds the file. */
    KESTO_C_NOT_SAVED = -100,

    /* The interface's own. Nothing is written and no message is shown for
       the first three: the export is not called. */
    /* A string is not valid UTF-8 (overlong forms, surrogates and values
       past U+10FFFF included); the report names it. */
    KESTO_C_INVALID_UTF8 = -201,
    /* A null where a path, an array with elements, an element or the place
       for the lines is required. */
    KESTO_C_NULL_ARGUMENT = -202,
    /* A count below 0. */
    KESTO_C_NEGATIVE_COUNT = -203,
    /* Writing or closing a text file or page failed (a full disk, say): what
       had reached the file stays in it; the report gives the file error's
       text, the path, the error code and errno. */
    KESTO_C_FILE_ERROR = -204,
    /* Memory was exhausted; nothing of the call is kept. */
    KESTO_C_NO_MEMORY = -205,
    /* Any other failure the library raised; the report describes it. */
    KESTO_C_FAILURE = -206,
    /* An option of the call is not one it takes (a sheet name the format
       refuses, a column kind or a cell that is none, an options size too
       small); the report names it. Nothing is written. */
    KESTO_C_INVALID_OPTION = -207,
    /* The system has no locale the call needs (GBK for the page of
       KESTO_C_PAGE_GBK). Nothing is written. */
    KESTO_C_NO_LOCALE = -208
};
/* The names as they were first given, for hosts that test them with #ifdef. */
#define KESTO_C_INVALID_UTF8 KESTO_C_INVALID_UTF8
#define KESTO_C_NULL_ARGUMENT KESTO_C_NULL_ARGUMENT
#define KESTO_C_NEGATIVE_COUNT KESTO_C_NEGATIVE_COUNT
#define KESTO_C_FILE_ERROR KESTO_C_FILE_ERROR
#define KESTO_C_NO_MEMORY KESTO_C_NO_MEMORY
#define KESTO_C_FAILURE KESTO_C_FAILURE

/* An English sentence for a result; never null ("Unknown result." for a
   value that is none). */
KESTO_C_API const char *KestoCResultText(int result);

/* The library's version, as its package has it ("1.0.0.1"). */
KESTO_C_API const char *KestoCVersion(void);

/*
 * The lines of KestoCDrawList: an object of the library's, which the caller
 * owns once the call has given it and gives back with KestoCLinesFree. The
 * strings it hands out belong to it and live as long as it does.
 */
typedef struct KestoCLines KestoCLines;

/* The number of lines. */
KESTO_C_API size_t KestoCLinesCount(const KestoCLines *lines);

/* Line `index` (from 0) as null-terminated UTF-8, without a line end; its
   length in bytes goes to *length unless that is null. Null (and a length
   of 0) when index is not below the count, whatever its value. */
KESTO_C_API const char *KestoCLinesAt(const KestoCLines *lines, size_t index, size_t *length);

/* Every line in order, each followed by one NUL byte (no line holds one);
   *size receives the total number of bytes, the NULs included, unless it
   is null. */
KESTO_C_API const char *KestoCLinesData(const KestoCLines *lines, size_t *size);

/* Gives the lines back; null is allowed. */
KESTO_C_API void KestoCLinesFree(KestoCLines *lines);

/*
 * Renders the table as framed (frame non-zero) or unframed text lines. A null
 * title gives no title block; widths (field_count entries) null has the
 * widths computed. On 1, *lines receives the lines; on any other result it
 * receives null. Results: 1, 0 (the table is too wide; its message is
 * shown), or a KESTO_C_ result.
 */
KESTO_C_API int KestoCDrawList(const char *title, const char *const *fields, ptrdiff_t field_count,
                               const char *const *values, ptrdiff_t value_count, const int *widths, int frame,
                               KestoCLines **lines);

/*
 * The flags of KestoCDrawListEx: how the layout measures the texts.
 * KESTO_C_DISPLAY_WIDTH: in terminal columns, per grapheme cluster (a base
 * with its combining marks, an emoji ZWJ sequence, a flag: one cluster),
 * East Asian Wide and Fullwidth characters 2, combining marks, format and
 * control characters 0, the others 1, from the Unicode Character Database
 * the library was built with; without it in UTF-16 code units, as
 * KestoCDrawList. KESTO_C_AMBIGUOUS_WIDE (with KESTO_C_DISPLAY_WIDTH):
 * East Asian Ambiguous characters, the frame's among them, count 2.
 */
#define KESTO_C_DISPLAY_WIDTH 1u
#define KESTO_C_AMBIGUOUS_WIDE 2u

/*
 * KestoCDrawList with the width rule of `flags` (the KESTO_C_ flags above;
 * 0 is KestoCDrawList itself). Under KESTO_C_DISPLAY_WIDTH the widths given,
 * the computed widths and the limit of the width are terminal columns; with
 * the frame and KESTO_C_AMBIGUOUS_WIDE an odd width given is taken as the
 * next even one, so that the frame's lines, 2 columns each, fill it. A flag
 * outside these two is refused with KESTO_C_FAILURE. The texts are laid out
 * as they are: a control character in them stays one.
 */
KESTO_C_API int KestoCDrawListEx(const char *title, const char *const *fields, ptrdiff_t field_count,
                                 const char *const *values, ptrdiff_t value_count, const int *widths, int frame,
                                 unsigned flags, KestoCLines **lines);

/*
 * Writes the text table to `path` (created or emptied), each line ending in
 * CR LF, encoded in the process's current C locale (setlocale; the library
 * never sets it). Results: 1, 0 (the table is too wide, or the file cannot
 * be opened: a message is shown), or a KESTO_C_ result.
 */
KESTO_C_API int KestoCExportToTxt(const char *path, const char *title, const char *const *fields,
                                  ptrdiff_t field_count, const char *const *values, ptrdiff_t value_count,
                                  int frame);

/*
 * Writes an HTML report to `path` and its ten images beside it, in the
 * process's current C locale's encoding (the page declares gb2312). `lines`
 * are the description lines shown above the table. Texts go into the page
 * as they stand: markup stays markup. Results: 1, 0 (no captions, or a file
 * cannot be written: a message is shown for the latter), or a KESTO_C_
 * result.
 */
KESTO_C_API int KestoCExportToHtml(const char *path, const char *title, const char *const *lines,
                                   ptrdiff_t line_count, const char *const *fields, ptrdiff_t field_count,
                                   const char *const *values, ptrdiff_t value_count);

/*
 * Fills a workbook through the "Excel.Application" automation server and
 * saves it to `path`. widths (field_count entries, -1 leaving a field out)
 * null has them computed; show non-zero leaves the workbook open; border 1
 * draws a border around every cell. Results: 0 (saved), -1, -2, -3, -4,
 * -100 as the export gives them, or a KESTO_C_ result.
 */
KESTO_C_API int KestoCExportToExcel(const char *path, const char *const *fields, ptrdiff_t field_count,
                                    const char *const *values, ptrdiff_t value_count, const int *widths,
                                    int show, int border);

/*
 * The flags of KestoCExportToHtmlEx.
 * KESTO_C_PAGE_ESCAPE: every text (title, lines, captions, values) goes
 * into the page as text: "&", "<", ">" and '"' become character
 * references, so markup in a value shows as it is written.
 * KESTO_C_PAGE_GBK: the page is written in the encoding it declares (GBK,
 * the gb2312 its head names), whatever the process's locale: the call
 * encodes on a locale of the calling thread's own (the process's locale is
 * left as it is), and each character GBK cannot hold becomes a character
 * reference. Refused with KESTO_C_NO_LOCALE when the system has no GBK
 * locale.
 */
#define KESTO_C_PAGE_ESCAPE 1u
#define KESTO_C_PAGE_GBK 2u

/*
 * KestoCExportToHtml with the flags above (0 is KestoCExportToHtml itself).
 * A flag outside these two is refused with KESTO_C_FAILURE.
 */
KESTO_C_API int KestoCExportToHtmlEx(const char *path, const char *title, const char *const *lines,
                                     ptrdiff_t line_count, const char *const *fields, ptrdiff_t field_count,
                                     const char *const *values, ptrdiff_t value_count, unsigned flags);

/*
 * The workbook writer: writes an .xlsx file itself, beside the workbook
 * export (no automation server, no COM, no spreadsheet program), on every
 * platform. It reads the table from the caller's arrays as it writes and
 * keeps no copy of it.
 *
 * Kinds. A column has one kind, by default from all its non-empty texts:
 *   - a number when every one is a plain decimal, -?(0|[1-9][0-9]*)(.[0-9]+)?
 *     with at most 15 significant digits (trailing zeros count) and at most
 *     30 decimals (the most a number format shows); the cell shows as many
 *     decimals as the text has ("1.50" shows 1.50, "42" has the format 0);
 *   - a date when every one is an ISO date or date-time that exists on the
 *     calendar, from 1900-03-01 on: YYYY-MM-DD, YYYY-MM-DD hh:mm or
 *     YYYY-MM-DD hh:mm:ss, with a space or a T between;
 *   - else a text: leading zeros, a leading "+", exponents, thousands
 *     separators, longer numbers, impossible dates and mixed columns stay
 *     texts, and a text is never a formula.
 * An empty value is an empty cell.
 */
enum KestoCColumnKind {
    KESTO_C_COLUMN_AUTO = 0,    /* from its texts, as above */
    KESTO_C_COLUMN_TEXT = 1,    /* every value a text */
    KESTO_C_COLUMN_NUMBER = 2,  /* each plain decimal (of any length) a number, the others texts */
    KESTO_C_COLUMN_DATE = 3     /* each ISO date or date-time a date, the others texts */
};

/* The switches of KestoCWorkbookOptions.flags; 0 is the defaults. */
/* Every value of every column a text (the column kinds are not read). */
#define KESTO_C_WORKBOOK_ALL_TEXT 1u
/* The header row neither bold nor frozen (by default it is bold, and the
   pane below it is frozen). */
#define KESTO_C_WORKBOOK_NO_FREEZE 2u
/* No autofilter (by default one covers the header and every record). */
#define KESTO_C_WORKBOOK_NO_FILTER 4u
/* The default column width (by default each column is as wide as the
   display width of its widest text, the caption included, at most
   max_column_width). */
#define KESTO_C_WORKBOOK_NO_AUTOFIT 8u
/* A table longer than a sheet (1,048,575 records below its header) is
   refused with KESTO_C_TABLE_TOO_LARGE (by default it continues on further
   sheets, each with the header). */
#define KESTO_C_WORKBOOK_NO_SPILL 16u

/*
 * The writer's options; null is the defaults. A host sets `size` to
 * sizeof(KestoCWorkbookOptions) as its header has it and every member it
 * does not know to 0: members are only ever added at the end, and a zero
 * member is the default. KESTO_C_WORKBOOK_OPTIONS_INIT gives the defaults.
 */
typedef struct KestoCWorkbookOptions {
    size_t size;
    /* KESTO_C_WORKBOOK_ switches. */
    unsigned flags;
    /* The first sheet's name (UTF-8), null for "Sheet1": at most 31
       characters, none of []:*?/\, not starting or ending with an
       apostrophe. The sheets a long table continues on are named after it:
       "Sheet1 (2)", ... (the name shortened to leave room). */
    const char *sheet_name;
    /* field_count KestoCColumnKind values, null for every column AUTO. */
    const int *column_kinds;
    /* The widest an autofitted column gets, in characters; 0 is 60. */
    double max_column_width;
} KestoCWorkbookOptions;

#define KESTO_C_WORKBOOK_OPTIONS_INIT {sizeof(KestoCWorkbookOptions), 0u, 0, 0, 0.0}

/*
 * Writes the table to the .xlsx file `path`: the captions as the header
 * row, then one row per record. The file is made beside its path and put
 * in place only once it is complete and flushed, in one step: on every
 * failure before that the file that stood at the path is as it was. A file
 * that another program holds open is never replaced.
 *
 * Results: 1 (written), KESTO_C_FIELD_MISMATCH (no field, or a value count
 * that is no multiple of the field count), KESTO_C_TABLE_TOO_LARGE (more
 * than 16,384 fields, a table longer than a sheet under
 * KESTO_C_WORKBOOK_NO_SPILL, or a text longer than a cell's 32,767 UTF-16
 * units), KESTO_C_NOT_SAVED (the file cannot be written
 * or put in place, or another program holds it: the report gives the path,
 * the step, the error code and errno), KESTO_C_INVALID_OPTION, or another
 * KESTO_C_ result. No message box is shown.
 */
KESTO_C_API int KestoCWriteWorkbook(const char *path, const char *const *fields, ptrdiff_t field_count,
                                    const char *const *values, ptrdiff_t value_count,
                                    const KestoCWorkbookOptions *options);

/* The kinds of a typed cell. */
enum KestoCCellKind {
    KESTO_C_CELL_EMPTY = 0,
    /* `text`, `length` bytes of UTF-8: typed by its column's rule like the
       texts of KestoCWriteWorkbook (all texts under ALL_TEXT). */
    KESTO_C_CELL_TEXT = 1,
    /* `number`, written as the double it is; `decimals` -1 shows it in the
       General format, 0 to 30 with that many decimals (0: the format 0). */
    KESTO_C_CELL_NUMBER = 2,
    /* `number` non-zero: TRUE, zero: FALSE. */
    KESTO_C_CELL_BOOLEAN = 3,
    /* `number` is the date or date-time as the format counts it (days from
       1899-12-30, the time of day as the fraction), shown as YYYY-MM-DD,
       or YYYY-MM-DD hh:mm:ss for a DATETIME. */
    KESTO_C_CELL_DATE = 4,
    KESTO_C_CELL_DATETIME = 5
};

/* A typed cell. `text` may be null only when `length` is 0. */
typedef struct KestoCCell {
    int kind;
    int decimals;
    double number;
    const char *text;
    size_t length;
} KestoCCell;

/*
 * KestoCWriteWorkbook with typed cells: cell_count cells, row-major as the
 * values above. A number that is not finite is refused with
 * KESTO_C_INVALID_OPTION, and so is a date before 1900-03-01 (61) or past
 * 9999-12-31.
 */
KESTO_C_API int KestoCWriteWorkbookCells(const char *path, const char *const *fields, ptrdiff_t field_count,
                                         const KestoCCell *cells, ptrdiff_t cell_count,
                                         const KestoCWorkbookOptions *options);

/*
 * What happened in a call: the library's report of a message or a failure,
 * or one of the interface's own. Strings are UTF-8, never null, empty when
 * unknown. Members are only ever added at the end.
 */
typedef struct KestoCReport {
    /* What the call returned (a KestoCResult). */
    int result;
    /* What the report is about: a KestoMessageId (platform/report.h); 0
       when the call succeeded without a message, and for the interface's
       own results. */
    int id;
    /* The library's own text, as its message box shows it, or the
       interface's description of its own result. */
    const char *text;
    /* A fixed English sentence for the identity (or for the interface's own
       result). */
    const char *english;
    /* The file the report is about. */
    const char *path;
    /* The platform's error code (a Win32 code; an HRESULT for a failed
       automation), or 0. */
    long code;
    /* errno of the failed operation (POSIX), or 0. */
    int error;
    /* For a failed save, the step that failed (a KestoSaveStep), else 0. */
    int step;
    /* Whether the report is a message box (1), its caption and style. */
    int box;
    const char *caption;
    unsigned int style;
} KestoCReport;

/*
 * The report of the calling thread's last call of a function above: never
 * null; id 0 and empty strings when the call succeeded without a message.
 * It belongs to the library and stays valid until the thread's next call of
 * a function above.
 */
KESTO_C_API const KestoCReport *KestoCLastReport(void);

/*
 * The text of the last report of the calling thread's last call (its
 * `text`): the last message the call showed, the failure it turned into a
 * result of the interface's own, or the empty string when there was
 * neither. Valid as KestoCLastReport's.
 */
KESTO_C_API const char *KestoCLastMessage(void);

/*
 * A report handler: receives every report the library makes, in the
 * process, on the thread that makes it; the report is valid for the call
 * only. Returns the button pressed (1, OK) for a message box.
 */
typedef int (*KestoCReportHandler)(const KestoCReport *report, void *context);

/*
 * A message handler: receives the caption, the text (both UTF-8) and the
 * message box style of each message box, and returns the button pressed
 * (1, OK).
 */
typedef int (*KestoCMessageHandler)(const char *caption, const char *text, unsigned int style, void *context);

/*
 * Install `handler` with its `context` (null removes it) and return the one
 * installed before, or null; on Linux and on Windows alike.
 *
 * While a report handler is set it receives every report and no message box
 * is shown; while only a message handler is set it receives every message
 * box and none is shown. While neither is set, the reports go on to a
 * handler that a C++ host installed with KestoSetMessageHandler or
 * KestoSetMessageHandlerEx (platform/msgbox.h), and with none of those
 * either, each message box is shown (on Linux, one line on standard
 * error). A C++ host's handler is never replaced: it receives what no C
 * handler takes. A handler may be replaced while other threads export.
 */
KESTO_C_API KestoCReportHandler KestoCSetReportHandler(KestoCReportHandler handler, void *context);
KESTO_C_API KestoCMessageHandler KestoCSetMessageHandler(KestoCMessageHandler handler, void *context);

#ifdef __cplusplus
}
#endif

#endif /* KESTO_C_H */
