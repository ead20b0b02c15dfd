/* What the library's reports are made of: the identity of each message or
 * failure it reports, and the step of a save that failed.
 *
 * Plain C, with no other include: frame/facts.h, the C interface's header
 * and the placing code of the backends all take these numbers from here,
 * so the step a backend names is the step a host reads. The numbers are
 * only ever appended to, never reused. */
#ifndef KESTO_PLATFORM_REPORT_H
#define KESTO_PLATFORM_REPORT_H

/* ---- what a report is about -------------------------------------------- */

/* The identity of a report (KestoMessageInfo.id, platform/msgbox.h; id of
 * the C interface's KestoCReport). A message shown without one of the
 * identities below has KESTO_MESSAGE_OTHER. */
enum KestoMessageId {
    KESTO_MESSAGE_OTHER = 0,
    /* KestoDrawList: the table is too wide ("???"). */
    KESTO_MESSAGE_TOO_WIDE = 1,
    /* A text output file or a report image cannot be opened: the file
     * error's text; the report gives the path, the error code and errno. */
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
    /* The target is held by another program: nothing is saved. The report
     * gives the path. */
    KESTO_MESSAGE_TARGET_IN_USE = 7,
    /* Not a message box: why an automation call failed (result -100), as
     * the server told it. Nothing is shown. The report gives the server's
     * description, its error code, and errno and the step (below) when the
     * built-in server's save failed. */
    KESTO_MESSAGE_AUTOMATION_FAILED = 8,
    /* Not a message box either: a report image could not be written whole
     * (its write, its flush to the disk, its move to its name or the flush
     * of its folder failed), so KestoExportToHtml returns 0. The report
     * gives the image's path, the error code, errno and the step; the text
     * is the file error's. */
    KESTO_MESSAGE_WRITE_FAILED = 9,
    /* Not a message box: KestoExportToHtml was given no field, so it wrote
     * nothing and returns 0. */
    KESTO_MESSAGE_NO_FIELDS = 10,
    /* Not a message box: the workbook writer (the C interface's
     * KestoCWriteWorkbook) could not write or place the file. The report
     * gives the path, the error code, errno and the step; the file that
     * stood at the path is as it was unless the step is
     * KESTO_SAVE_STEP_FOLDER_FLUSH. */
    KESTO_MESSAGE_WORKBOOK_NOT_WRITTEN = 11,
    /* Not a message box: an option or a cell of a call is not one it takes
     * (the text says which). Nothing is written. */
    KESTO_MESSAGE_INVALID_OPTION = 12
};

/* ---- the steps of a save ---------------------------------------------- */

/* Which step of putting a new file (the workbook, a report image) in place
 * failed; errno says why, where the step has one. */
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
    KESTO_SAVE_STEP_CHANGED = 12,
    /* Flushing the folder after the new file was put at its path: the file
     * is in place, but its name may not survive a crash of the system. */
    KESTO_SAVE_STEP_FOLDER_FLUSH = 13
};

#endif /* KESTO_PLATFORM_REPORT_H */
