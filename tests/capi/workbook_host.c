/*
 * A C host of the workbook writer of the Windows kit's C library, built as
 * C99 with -pedantic -Werror by the kit's README command line and run under
 * Wine in a prefix where nothing is registered as "Excel.Application", beside
 * the kit's two DLLs alone (workbook_kit.cmake):
 *
 *   workbook_host
 *
 * In the current folder it writes table.xlsx (texts typed by their columns:
 * codes with leading zeros, prices, dates, Chinese names, 18-digit IDs),
 * typed.xlsx (typed cells: a double as it is, a boolean, a date, a text),
 * and options.xlsx (a sheet name of the caller's, a column of texts,
 * no freeze and no filter), for check_workbook.py to read back; and it
 * checks the refusals: a target another program holds and a folder at the
 * path leave the folder as it was, with the report's step and codes. No
 * message box may come up. Prints "ok" and exits 0 when every check holds;
 * otherwise names the first that failed.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "capi/kesto_c.h"

static int failures = 0;

static void Check(int ok, const char *what) {
    if (!ok) {
        const KestoCReport *report = KestoCLastReport();
        printf("FAILED: %s (last report: result %d, id %d, step %d, code %ld, errno %d: %s)\n", what, report->result,
               report->id, report->step, report->code, report->error, report->text);
        ++failures;
    }
}

/* Every box that comes up is counted and closed, so that the host goes on:
   the writer shows none. */
static int shown = 0;

static LRESULT CALLBACK CloseBoxes(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE) {
        HWND window = (HWND)wParam;
        char name[16];
        if (GetClassNameA(window, name, 16) && strcmp(name, "#32770") == 0) {
            ++shown;
            PostMessageA(window, WM_COMMAND, IDOK, 0);
        }
    }
    return CallNextHookEx(NULL, code, wParam, lParam);
}

/* The bytes of a file, or null; *size its length. */
static char *ReadAll(const char *path, long *size) {
    FILE *file = fopen(path, "rb");
    char *data;
    if (!file) return NULL;
    fseek(file, 0, SEEK_END);
    *size = ftell(file);
    fseek(file, 0, SEEK_SET);
    data = (char *)malloc((size_t)*size + 1);
    if (data && fread(data, 1, (size_t)*size, file) != (size_t)*size) {
        free(data);
        data = NULL;
    }
    fclose(file);
    return data;
}

/* The number of entries in the current folder whose names match `pattern`. */
static int CountFiles(const char *pattern) {
    WIN32_FIND_DATAA found;
    int count = 0;
    HANDLE search = FindFirstFileA(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    do {
        if (strcmp(found.cFileName, ".") != 0 && strcmp(found.cFileName, "..") != 0) ++count;
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return count;
}

/* 编号 价格 日期 名字 身份证号 */
static const char *const fields[] = {"\xe7\xbc\x96\xe5\x8f\xb7", "\xe4\xbb\xb7\xe6\xa0\xbc", "\xe6\x97\xa5\xe6\x9c\x9f",
                                     "\xe5\x90\x8d\xe5\xad\x97",
                                     "\xe8\xba\xab\xe4\xbb\xbd\xe8\xaf\x81\xe5\x8f\xb7"};
static const char *const values[] = {
    "00123", "1.50",    "2024-02-29", "\xe5\xbc\xa0\xe4\xbc\x9f", "110101199003070011",
    "04567", "1234.5",  "1999-12-31", "\xe7\x8e\x8b\xe8\x8a\xb3", "310101198511110022",
    "10000", "0.25",    "2000-01-01", "=1+1",                     "440301200001010033",
};

static void WriteTables(void) {
    static const int kinds[] = {KESTO_C_COLUMN_AUTO, KESTO_C_COLUMN_TEXT, KESTO_C_COLUMN_AUTO, KESTO_C_COLUMN_AUTO,
                                KESTO_C_COLUMN_AUTO};
    static const char *const typed_fields[] = {"double", "boolean", "date", "text"};
    KestoCCell cells[8];
    KestoCWorkbookOptions options = KESTO_C_WORKBOOK_OPTIONS_INIT;
    memset(cells, 0, sizeof cells);
    Check(KestoCWriteWorkbook("table.xlsx", fields, 5, values, 15, NULL) == 1, "table.xlsx is written");
    Check(KestoCLastReport()->id == 0 && KestoCLastReport()->step == 0, "a written workbook leaves no report");
    /* Once more, over the file it made. */
    Check(KestoCWriteWorkbook("table.xlsx", fields, 5, values, 15, NULL) == 1, "table.xlsx is written again");

    /* 0.1 + 0.2 as the double it is, in the General format. */
    cells[0].kind = KESTO_C_CELL_NUMBER;
    cells[0].decimals = -1;
    cells[0].number = 0.1 + 0.2;
    cells[1].kind = KESTO_C_CELL_BOOLEAN;
    cells[1].number = 1;
    cells[2].kind = KESTO_C_CELL_DATE;
    cells[2].number = 45351; /* 2024-02-29 */
    cells[3].kind = KESTO_C_CELL_TEXT;
    cells[3].text = "007";
    cells[3].length = 3;
    cells[4].kind = KESTO_C_CELL_NUMBER;
    cells[4].decimals = 2;
    cells[4].number = 2.5;
    cells[5].kind = KESTO_C_CELL_BOOLEAN;
    cells[5].number = 0;
    cells[6].kind = KESTO_C_CELL_EMPTY;
    cells[7].kind = KESTO_C_CELL_TEXT;
    cells[7].text = "\xe4\xb8\xad\xe6\x96\x87";
    cells[7].length = 6;
    Check(KestoCWriteWorkbookCells("typed.xlsx", typed_fields, 4, cells, 8, NULL) == 1, "typed.xlsx is written");

    /* 数据 */
    options.sheet_name = "\xe6\x95\xb0\xe6\x8d\xae";
    options.column_kinds = kinds;
    options.flags = KESTO_C_WORKBOOK_NO_FREEZE | KESTO_C_WORKBOOK_NO_FILTER;
    Check(KestoCWriteWorkbook("options.xlsx", fields, 5, values, 15, &options) == 1, "options.xlsx is written");
}

/* A refused call leaves what stood at the path as it was and nothing
   beside it, and its report says why. */
static void CheckRefusals(void) {
    long before_size = 0, after_size = 0;
    char *before = ReadAll("table.xlsx", &before_size), *after;
    const KestoCReport *report;
    /* Another program holds the file: opened without sharing. */
    HANDLE held = CreateFileA("table.xlsx", GENERIC_READ, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    Check(held != INVALID_HANDLE_VALUE, "the host holds table.xlsx");
    Check(KestoCWriteWorkbook("table.xlsx", fields, 5, values, 10, NULL) == KESTO_C_NOT_SAVED,
          "a held target is not replaced");
    report = KestoCLastReport();
    Check(report->id == KESTO_MESSAGE_TARGET_IN_USE && report->step == KESTO_SAVE_STEP_TARGET &&
              report->code == ERROR_SHARING_VIOLATION && strstr(report->path, "table.xlsx") != NULL &&
              report->box == 0,
          "the held target's report: its step, code and path, no box");
    CloseHandle(held);
    after = ReadAll("table.xlsx", &after_size);
    Check(before && after && before_size == after_size && memcmp(before, after, (size_t)before_size) == 0,
          "the held target is as it was");
    free(before);
    free(after);

    /* A folder at the path. */
    Check(CreateDirectoryA("folder.xlsx", NULL), "the folder is made");
    Check(KestoCWriteWorkbook("folder.xlsx", fields, 5, values, 15, NULL) == KESTO_C_NOT_SAVED,
          "a folder is not replaced");
    report = KestoCLastReport();
    Check(report->id == KESTO_MESSAGE_WORKBOOK_NOT_WRITTEN && report->step == KESTO_SAVE_STEP_NOT_REGULAR,
          "the folder's report names the step");
    Check((GetFileAttributesA("folder.xlsx") & FILE_ATTRIBUTE_DIRECTORY) != 0, "the folder stays");
    RemoveDirectoryA("folder.xlsx");

    /* A folder that does not exist. */
    Check(KestoCWriteWorkbook("missing\\book.xlsx", fields, 5, values, 15, NULL) == KESTO_C_NOT_SAVED,
          "no workbook in a folder that does not exist");
    Check(KestoCLastReport()->step == KESTO_SAVE_STEP_FOLDER, "the missing folder's report names the step");

    /* Nothing is left beside the workbooks. */
    Check(CountFiles(".~*") == 0, "no temporary file is left");
    Check(CountFiles("*.xlsx") == 3, "table.xlsx, typed.xlsx and options.xlsx alone");
}

int main(void) {
    HHOOK hook = SetWindowsHookExA(WH_CBT, CloseBoxes, NULL, GetCurrentThreadId());
    WriteTables();
    CheckRefusals();
    Check(shown == 0, "no message box came up");
    if (hook) UnhookWindowsHookEx(hook);
    if (failures) return 1;
    printf("ok\n");
    return 0;
}
