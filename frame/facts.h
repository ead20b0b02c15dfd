/* The library's facts that a host may act on: its limits, the names of the
 * report's images, the identities of its messages and the steps that a
 * failed save names. The library itself takes them from here, so a host
 * that reads them never holds a copy that could drift.
 *
 * Plain C: a C host, or a binding of the library, includes it as it is. */
#ifndef KESTO_FRAME_FACTS_H
#define KESTO_FRAME_FACTS_H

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

/* ---- what a message is ------------------------------------------------ */

/* The identity a message handler receives with each of the library's
 * messages (KestoMessageInfo.id, platform/msgbox.h). A message shown by
 * anything else (a host's own AfxMessageBox) has KESTO_MESSAGE_OTHER. */
enum KestoMessageId {
    KESTO_MESSAGE_OTHER = 0,
    /* KestoDrawList: the table is too wide ("???"). */
    KESTO_MESSAGE_TOO_WIDE = 1,
    /* A text output file or a report image cannot be opened: the file
     * error's text; the facts give the path, the error code and, on POSIX,
     * errno. */
    KESTO_MESSAGE_OPEN_FAILED = 2,
    /* KestoExportToExcel, result -1: the value count is no multiple of the
     * field count. */
    KESTO_MESSAGE_FIELD_MISMATCH = 3,
    /* Result -2: more fields or records than a workbook takes. */
    KESTO_MESSAGE_TABLE_TOO_LARGE = 4,
    /* Result -3: COM cannot be initialised. */
    KESTO_MESSAGE_NO_COM = 5,
    /* Result -4: the automation server cannot be started. */
    KESTO_MESSAGE_NO_SERVER = 6,
    /* The target is held by another program: nothing is saved. The facts
     * give the path. */
    KESTO_MESSAGE_TARGET_IN_USE = 7,
    /* Not a message box: why an automation call failed (result -100), as
     * the server told it. Only a handler set with KestoSetMessageHandlerEx
     * receives it; nothing is shown. The facts give the server's
     * description, its error code, and errno and the step (below) when the
     * built-in server's save failed. */
    KESTO_MESSAGE_AUTOMATION_FAILED = 8,
    /* Not a message box either: a report image could not be written whole
     * (its write, its flush to the disk or its move to its name failed), so
     * KestoExportToHtml returns 0. The facts give the image's path and the
     * error code; the text is the file error's. */
    KESTO_MESSAGE_WRITE_FAILED = 9
};

/* ---- the steps of a save ---------------------------------------------- */

/* Which step of putting the workbook file in place failed
 * (KestoMessageInfo.step); errno (KestoMessageInfo.error) says why, where
 * the step has one. */
enum KestoSaveStep {
    KESTO_SAVE_STEP_NONE = 0,
    /* Following the symbolic links at the path. */
    KESTO_SAVE_STEP_LINK = 1,
    /* Opening the folder that receives the file. */
    KESTO_SAVE_STEP_FOLDER = 2,
    /* Reaching, opening or locking the file that stands at the path. */
    KESTO_SAVE_STEP_TARGET = 3,
    /* What stands at the path is no regular file (a folder, a FIFO, a
     * device, a socket); errno is 0. */
    KESTO_SAVE_STEP_NOT_REGULAR = 4,
    /* The file at the path is read-only; errno is 0 when its permission
     * bits say so. */
    KESTO_SAVE_STEP_READ_ONLY = 5,
    /* Making the new file in the folder. */
    KESTO_SAVE_STEP_CREATE = 6,
    /* Giving the new file the replaced file's permissions. */
    KESTO_SAVE_STEP_PERMISSIONS = 7,
    /* Writing the new file. */
    KESTO_SAVE_STEP_WRITE = 8,
    /* Flushing it to the disk. */
    KESTO_SAVE_STEP_FLUSH = 9,
    /* Closing it. */
    KESTO_SAVE_STEP_CLOSE = 10,
    /* Putting it at the path (a link or a rename). */
    KESTO_SAVE_STEP_PLACE = 11,
    /* Another program replaced or removed the file meanwhile; errno is 0. */
    KESTO_SAVE_STEP_CHANGED = 12
};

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
