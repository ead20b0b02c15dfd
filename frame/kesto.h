// KestoRudezoDoro18: the library's four exported functions.
//
// A table is a field list (column captions) and a row-major value list, both
// CStringArray: record r, column i is value r * C + i, where C is the number
// of captions. Strings are null-terminated UTF-16 (WCHAR: wchar_t on
// Windows, char16_t elsewhere). Messages go to message boxes (see
// platform/msgbox.h); no error text is handed back.
#pragma once

#include "frame/facts.h"
#include "platform/cstringarray.h"

#ifdef _WIN32
#define KESTO_CALL __stdcall
#else
#define KESTO_CALL
#endif

extern "C" {

// Renders the table as text lines into `lines` (emptied first). A null title
// gives no title block; widths null has them computed. Returns 1, or 0 when
// the table is too wide (a message is shown and `lines` is left alone).
KESTO_API int KESTO_CALL KestoDrawList(LPCWSTR title, CStringArray* fields, CStringArray* values,
                                       int* widths, CStringArray* lines, int frame);

// Writes the text table to `path` (created or emptied), lines ending in
// CR LF, in the current C locale's encoding. `unused` is never read.
// Returns 1 when the file was written, else 0.
KESTO_API int KESTO_CALL KestoExportToTxt(LPCWSTR path, LPCWSTR title, CStringArray* fields,
                                          CStringArray* values, void* unused, int frame);

// Writes an HTML report to `path` and its ten images beside it. The title
// and every cell are inserted as they stand (not escaped): the host composes
// HTML and escapes untrusted text itself. Returns 1, or 0 on failure.
KESTO_API int KESTO_CALL KestoExportToHtml(LPCWSTR path, LPCWSTR title, CStringArray* lines,
                                           CStringArray* fields, CStringArray* values);

// Fills a new workbook through the "Excel.Application" automation server and
// saves it to `path`. Returns 0 when done, or -1, -2, -3, -4 or -100.
KESTO_API int KESTO_CALL KestoExportToExcel(LPCWSTR path, CStringArray* fields, CStringArray* values,
                                            void* unused, int* widths, int show, int border);

}  // extern "C"
