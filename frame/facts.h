/* The library's facts that a host may act on: its limits, the names of the
 * report's images, and (from platform/report.h) the identities of its
 * messages and the steps that a failed save names. The library itself
 * takes them from here, so a host that reads them never holds a copy that
 * could drift.
 *
 * Plain C: a C host, or a binding of the library, includes it as it is. */
#ifndef KESTO_FRAME_FACTS_H
#define KESTO_FRAME_FACTS_H

/* The identities of the messages and the steps of a failed save. */
#include "platform/report.h"

/* ---- limits ---------------------------------------------------------- */

/* KestoDrawList refuses a table whose total width (the sum of each column's
 * width plus 2) reaches this. */
#define KESTO_LAYOUT_WIDTH_LIMIT 1048576
/* KestoExportToExcel takes at most this many fields and records. */
#define KESTO_WORKBOOK_MAX_COLUMNS 512
#define KESTO_WORKBOOK_MAX_RECORDS 64000
/* The program id of the automation server KestoExportToExcel starts. */
#define KESTO_WORKBOOK_SERVER "Excel.Application"
/* The built-in spreadsheet server holds at most this many UTF-16 units in a
 * cell, and takes column widths from 0 to this. */
#define KESTO_CELL_TEXT_LIMIT 32767
#define KESTO_COLUMN_WIDTH_LIMIT 255
/* The workbook writer (KestoCWriteWorkbook) keeps to the format's own
 * limits: a sheet of at most this many rows (the header row among them)
 * and columns, a sheet name of at most this many UTF-16 units, and a cell
 * text of at most KESTO_CELL_TEXT_LIMIT units. A longer table continues on
 * further sheets, each with the header. */
#define KESTO_SHEET_MAX_ROWS 1048576
#define KESTO_SHEET_MAX_COLUMNS 16384
#define KESTO_SHEET_NAME_LIMIT 31

/* ---- the report's images --------------------------------------------- */

/* The ten images that KestoExportToHtml writes beside its page, in the
 * order it writes them: X(file name, resource id) for each. */
#define KESTO_REPORT_IMAGE_COUNT 10
#define KESTO_REPORT_IMAGES(X) \
    X("archcorn.gif", 18002)   \
    X("bot.gif", 18003)        \
    X("btailtop.gif", 18004)   \
    X("lend.gif", 18006)       \
    X("dezuroda.duz", 18013)   \
    X("rend.gif", 18008)       \
    X("rhshadow.gif", 18009)   \
    X("seperator.gif", 18010)  \
    X("space.gif", 18011)      \
    X("toparch.gif", 18012)

/* How the built-in spreadsheet server names the cause of a failed save in
 * the error code (scode) of its automation exception: an interface error
 * (facility 4) whose code is 0x2000 + step * 256 + errno (an errno above
 * 255 is given as 0). KestoExportToExcel hands the step and errno on in its
 * KESTO_MESSAGE_AUTOMATION_FAILED report. */
#define KESTO_SAVE_FAILURE_CODE(step, error) \
    ((int)(0x80042000u | ((unsigned)(step) & 0x1Fu) << 8 | ((unsigned)(error) <= 255u ? (unsigned)(error) : 0u)))
#define KESTO_IS_SAVE_FAILURE_CODE(code) (((unsigned)(code) & 0xFFFFE000u) == 0x80042000u)
#define KESTO_SAVE_FAILURE_STEP(code) ((int)(((unsigned)(code) >> 8) & 0x1Fu))
#define KESTO_SAVE_FAILURE_ERRNO(code) ((int)((unsigned)(code) & 0xFFu))

#endif /* KESTO_FRAME_FACTS_H */
