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
 * workbook export 0, -1, -2, -3, -4 or -100), or one of the KESTO_C_
 * results below, which no export returns. No exception crosses this
 * interface. KestoCLastMessage gives the text of the last message of a
 * call.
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

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Results of this interface's own. Nothing is written and no message is
 * shown for the first three: the export is not called.
 */
/* A string is not valid UTF-8 (overlong forms, surrogates and values past
   U+10FFFF included); the last message names it. */
#define KESTO_C_INVALID_UTF8 (-201)
/* A null where a path, an array with elements, an element or the place for
   the lines is required. */
#define KESTO_C_NULL_ARGUMENT (-202)
/* A count below 0. */
#define KESTO_C_NEGATIVE_COUNT (-203)
/* Writing or closing a text file or page failed (a full disk, say): what had
   reached the file stays in it; the last message is the file error's text,
   naming the file. */
#define KESTO_C_FILE_ERROR (-204)
/* Memory was exhausted; nothing of the call is kept. */
#define KESTO_C_NO_MEMORY (-205)
/* Any other failure the library raised; the last message describes it. */
#define KESTO_C_FAILURE (-206)

/*
 * The lines of KestoCDrawList: an object of the library's, which the caller
 * owns once the call has given it and gives back with KestoCLinesFree. The
 * strings it hands out belong to it and live as long as it does.
 */
typedef struct KestoCLines KestoCLines;

/* The number of lines. */
KESTO_C_API size_t KestoCLinesCount(const KestoCLines *lines);

/* Line `index` (from 0) as null-terminated UTF-8, without a line end; its
   length in bytes goes to *length unless that is null. Null when index is
   not below the count. */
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
 * The text of the last message of the calling thread's last call of a
 * function above, as null-terminated UTF-8: the last message the call
 * showed, the failure it turned into a KESTO_C_ result, or the empty string
 * when there was neither. It belongs to the library and stays valid until
 * the thread's next call of a function above.
 */
KESTO_C_API const char *KestoCLastMessage(void);

/*
 * A message handler: receives the caption, the text (both UTF-8) and the
 * message box style, and returns the button pressed (1, OK).
 */
typedef int (*KestoCMessageHandler)(const char *caption, const char *text, unsigned int style, void *context);

/*
 * Installs `handler` with its `context` for every message of the library in
 * the process (null restores the default, one line on standard error) and
 * returns the one this function installed before, or null. From the first
 * call of any function of this interface on, the interface's own handler
 * takes the place of one a C++ host installed with KestoSetMessageHandler.
 * On Windows messages are message boxes and this has no effect (it returns
 * null).
 */
KESTO_C_API KestoCMessageHandler KestoCSetMessageHandler(KestoCMessageHandler handler, void *context);

#ifdef __cplusplus
}
#endif

#endif /* KESTO_C_H */
