/*
 * A C host of the C interface, built as C99 with -pedantic -Werror against
 * an installed tree (Linux) or the Windows kit (mingw-w64 gcc, run under
 * Wine):
 *
 *   host GOLDEN TXT_BYTES LOCALE [--no-server]
 *
 * GOLDEN is the golden file of the worked example's lines (LF after each),
 * TXT_BYTES the bytes its text file must hold in LOCALE. It checks the
 * lines, writes table.txt (compared with TXT_BYTES), report.htm and, unless
 * --no-server, table.xlsx into the current folder (the caller reads the
 * workbook back), and checks each refusal. Prints "ok" and exits 0 when
 * every check holds; otherwise names the first one that failed.
 */
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "capi/kesto_c.h"

#ifdef _WIN32
#include <windows.h>

/* The handler takes the library's messages, so no box comes up; one that
   does all the same is counted and closed, so that the host goes on. */
static int shown = 0;

static LRESULT CALLBACK CloseBoxes(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE) {
        HWND window = (HWND)wParam;
        char name[16];
        if (GetWindowThreadProcessId(window, NULL) == GetCurrentThreadId() && GetClassNameA(window, name, 16) &&
            strcmp(name, "#32770") == 0) {
            ++shown;
            PostMessageA(window, WM_COMMAND, IDOK, 0);
        }
    }
    return CallNextHookEx(NULL, code, wParam, lParam);
}
#endif

static int failures = 0;

static void Check(int ok, const char *what) {
    if (!ok) {
        printf("FAILED: %s\n", what);
        ++failures;
    }
}

/* The whole file, null-terminated; *size its length. Null when missing. */
static char *ReadAll(const char *path, size_t *size) {
    FILE *file = fopen(path, "rb");
    char *data;
    long length;
    if (!file) return NULL;
    fseek(file, 0, SEEK_END);
    length = ftell(file);
    fseek(file, 0, SEEK_SET);
    data = (char *)malloc((size_t)length + 1);
    if (data && fread(data, 1, (size_t)length, file) != (size_t)length) {
        free(data);
        data = NULL;
    }
    fclose(file);
    if (data) {
        data[length] = '\0';
        if (size) *size = (size_t)length;
    }
    return data;
}

static int SameFile(const char *path, const char *expected_path) {
    size_t a = 0, b = 0;
    char *got = ReadAll(path, &a);
    char *want = ReadAll(expected_path, &b);
    int same = got && want && a == b && memcmp(got, want, a) == 0;
    free(got);
    free(want);
    return same;
}

static int Exists(const char *path) {
    FILE *file = fopen(path, "rb");
    if (file) fclose(file);
    return file != NULL;
}

/* The messages the handler received. */
static int handled = 0;
static char last_handled[512];

static int Record(const char *caption, const char *text, unsigned int style, void *context) {
    (void)caption;
    (void)style;
    ++*(int *)context;
    strncpy(last_handled, text, sizeof last_handled - 1);
    return 1;
}

static const char *const fields[] = {"A", "BB"};
static const char *const values[] = {"1", "22", "333", "4"};

/* The messages of the workbook export's two refusals, in UTF-8. */
#define MISMATCH_MESSAGE                                                                                      \
    "\xe5\xad\x97\xe6\xae\xb5\xe6\x95\xb0\xe4\xb8\x8e\xe5\x80\xbc\xe6\x95\xb0\xe7\x9b\xae\xe4\xb8\x8d\xe6\x98" \
    "\xaf\xe4\xb8\x80\xe4\xb8\x80\xe5\xaf\xb9\xe5\xba\x94\x21"
#define TOO_LARGE_MESSAGE                                                                                     \
    "\xe5\x88\x97\xe6\x95\xb0\xe5\xbf\x85\xe9\xa1\xbb\xe5\xb0\x8f\xe4\xba\x8e\x35\x31\x32\x2c\xe8\xa1\x8c\xe6" \
    "\x95\xb0\xe5\xbf\x85\xe9\xa1\xbb\xe5\xb0\x8f\xe4\xba\x8e\x36\x34\x30\x30\x30"

static void CheckLines(const char *golden_path) {
    KestoCLines *lines = NULL;
    size_t i, count, size = 0, length = 0, at = 0;
    char *golden = ReadAll(golden_path, &size);
    const char *data;
    int result = KestoCDrawList("T", fields, 2, values, 4, NULL, 1, &lines);
    Check(golden != NULL, "the golden file can be read");
    Check(result == 1 && lines != NULL, "KestoCDrawList returns 1 and lines");
    count = KestoCLinesCount(lines);
    Check(count == 12, "12 lines");
    /* Each line and a LF, as the golden file holds them. */
    for (i = 0; golden && i < count; ++i) {
        const char *line = KestoCLinesAt(lines, i, &length);
        Check(line != NULL && strlen(line) == length, "a line's length");
        Check(at + length < size && memcmp(golden + at, line, length) == 0 && golden[at + length] == '\n',
              "a line as the golden file has it");
        at += length + 1;
    }
    Check(golden && at == size, "the golden file holds the lines and nothing more");
    Check(KestoCLinesAt(lines, count, &length) == NULL && length == 0, "no line past the last");
    data = KestoCLinesData(lines, &size);
    Check(data && size == at && data[size - 1] == '\0' && strcmp(data, KestoCLinesAt(lines, 0, NULL)) == 0,
          "all the lines at once, each followed by a NUL");
    KestoCLinesFree(lines);
    KestoCLinesFree(NULL);
    free(golden);
}

/* One refusal: the call's result and the start of its last message. */
struct Refusal {
    const char *what;
    int result;
    int expected;
    const char *message; /* what the last message starts with */
};

static void CheckRefusals(void) {
    static const char *const bad_value[] = {"1", "\xc0\x80", "333", "4"}; /* an overlong NUL */
    static const char *const null_value[] = {"1", NULL, "333", "4"};
    static const char *const seven[] = {"1", "2", "3", "4", "5", "6", "7"};
    static const char *const three[] = {"A", "B", "C"};
    static const char *many[513];
    static const char *const description[] = {"align=right", "line"};
    int wide[2] = {2000000, 1};
    struct Refusal cases[32];
    int n = 0, i;
    KestoCLines *lines = (KestoCLines *)&n; /* a sentinel: every refusal sets it to null */
    char *sentinel;
    for (i = 0; i < 513; ++i) many[i] = "F";

#define CASE(what, call, expected, message)                   \
    do {                                                      \
        int result_ = (call);                                 \
        struct Refusal r_ = {what, 0, expected, message};     \
        r_.result = result_;                                  \
        cases[n] = r_;                                        \
        if (strncmp(KestoCLastMessage(), message, strlen(message)) != 0) { \
            printf("%s: the last message is \"%s\"\n", what, KestoCLastMessage()); \
            cases[n].result = 999;                            \
        }                                                     \
        ++n;                                                  \
    } while (0)

    CASE("a value that is not UTF-8", KestoCDrawList("T", fields, 2, bad_value, 4, NULL, 1, &lines),
         KESTO_C_INVALID_UTF8, "KestoCDrawList: values[1] is not valid UTF-8");
    Check(lines == NULL, "a refused layout gives no lines");
    CASE("a title that is a surrogate", KestoCDrawList("\xed\xa0\x80", fields, 2, values, 4, NULL, 1, &lines),
         KESTO_C_INVALID_UTF8, "KestoCDrawList: the title is not valid UTF-8");
    CASE("null fields", KestoCDrawList(NULL, NULL, 2, values, 4, NULL, 1, &lines), KESTO_C_NULL_ARGUMENT,
         "KestoCDrawList: fields is null");
    CASE("a null value", KestoCExportToTxt("null.txt", NULL, fields, 2, null_value, 4, 1), KESTO_C_NULL_ARGUMENT,
         "KestoCExportToTxt: values[1] is null");
    CASE("a null path", KestoCExportToExcel(NULL, fields, 2, values, 4, NULL, 0, 0), KESTO_C_NULL_ARGUMENT,
         "KestoCExportToExcel: the path is null");
    CASE("no place for the lines", KestoCDrawList(NULL, fields, 2, values, 4, NULL, 1, NULL),
         KESTO_C_NULL_ARGUMENT, "KestoCDrawList: the lines' place is null");
    CASE("a negative count", KestoCExportToHtml("neg.htm", NULL, NULL, 0, fields, -1, values, 4),
         KESTO_C_NEGATIVE_COUNT, "KestoCExportToHtml: the count of fields is -1");
    CASE("too wide", KestoCDrawList(NULL, fields, 2, values, 4, wide, 1, &lines), 0, "???");
    CASE("no captions", KestoCExportToHtml("none.htm", "T", description, 2, NULL, 0, NULL, 0), 0, "");
    CASE("a value count that is not a multiple", KestoCExportToExcel("seven.xlsx", three, 3, seven, 7, NULL, 0, 0),
         -1, MISMATCH_MESSAGE);
    CASE("513 fields", KestoCExportToExcel("many.xlsx", many, 513, NULL, 0, NULL, 0, 0), -2, TOO_LARGE_MESSAGE);
    CASE("a folder that does not exist", KestoCExportToTxt("missing/t.txt", "T", fields, 2, values, 4, 1), 0,
         "The file \"missing/t.txt\"");
#ifndef _WIN32
    CASE("a full disk", KestoCExportToTxt("/dev/full", "T", fields, 2, values, 4, 1), KESTO_C_FILE_ERROR,
         "The file \"/dev/full\"");
#endif
#undef CASE
    for (i = 0; i < n; ++i) {
        if (cases[i].result != cases[i].expected) {
            printf("FAILED: %s: result %d, expected %d\n", cases[i].what, cases[i].result, cases[i].expected);
            ++failures;
        }
    }
    Check(lines == NULL, "refusals give no lines");

    /* A refused string leaves the file at its path as it was. */
    {
        FILE *file = fopen("kept.txt", "wb");
        fputs("sentinel", file);
        fclose(file);
    }
    Check(KestoCExportToTxt("kept.txt", "T", fields, 2, bad_value, 4, 1) == KESTO_C_INVALID_UTF8,
          "a text export with a value that is not UTF-8 is refused");
    sentinel = ReadAll("kept.txt", NULL);
    Check(sentinel && strcmp(sentinel, "sentinel") == 0, "the refused export left the file as it was");
    free(sentinel);
    Check(!Exists("null.txt") && !Exists("neg.htm") && !Exists("none.htm") && !Exists("seven.xlsx") &&
              !Exists("many.xlsx"),
          "no refusal wrote a file");
}

/* The workbook writer: texts typed by their columns, and typed cells; no
   message box (the handler counts none of its reports) and the refusal's
   report. The caller reads written.xlsx back. */
static void CheckWriter(void) {
    static const char *const captions[] = {"Code", "Price", "Day"};
    static const char *const texts[] = {"007", "1.50", "2024-02-29", "012", "-2", "2024-03-01"};
    KestoCWorkbookOptions options = KESTO_C_WORKBOOK_OPTIONS_INIT;
    KestoCCell cells[3];
    char *magic;
    memset(cells, 0, sizeof cells);
    options.sheet_name = "Orders";
    Check(KestoCWriteWorkbook("written.xlsx", captions, 3, texts, 6, &options) == 1, "KestoCWriteWorkbook returns 1");
    Check(KestoCLastReport()->id == 0 && KestoCLastMessage()[0] == '\0', "a written workbook leaves no report");
    cells[0].kind = KESTO_C_CELL_TEXT;
    cells[0].text = "007";
    cells[0].length = 3;
    cells[1].kind = KESTO_C_CELL_NUMBER;
    cells[1].decimals = 2;
    cells[1].number = 1.5;
    cells[2].kind = KESTO_C_CELL_DATE;
    cells[2].number = 45351;
    Check(KestoCWriteWorkbookCells("cells.xlsx", captions, 3, cells, 3, NULL) == 1,
          "KestoCWriteWorkbookCells returns 1");
    magic = ReadAll("cells.xlsx", NULL);
    Check(magic && memcmp(magic, "PK\x03\x04", 4) == 0, "cells.xlsx is a zip package");
    free(magic);
    options.flags = 64;
    Check(KestoCWriteWorkbook("refused.xlsx", captions, 3, texts, 6, &options) == KESTO_C_INVALID_OPTION,
          "an unknown flag is refused");
    Check(KestoCLastReport()->id == KESTO_MESSAGE_INVALID_OPTION &&
              strncmp(KestoCLastMessage(), "KestoCWriteWorkbook: options->flags is 64", 41) == 0,
          "the refusal's report names the flags");
    Check(!Exists("refused.xlsx"), "a refused workbook is not written");
}

int main(int argc, char **argv) {
    int have_server = !(argc > 4 && strcmp(argv[4], "--no-server") == 0);
    static const char *const description[] = {"Description", "align=left", "left"};
    if (argc < 4) {
        puts("usage: host GOLDEN TXT_BYTES LOCALE [--no-server]");
        return 2;
    }
    if (!setlocale(LC_ALL, argv[3])) {
        printf("the locale %s is not available\n", argv[3]);
        return 2;
    }
#ifdef _WIN32
    SetWindowsHookExA(WH_CBT, CloseBoxes, NULL, GetCurrentThreadId());
#endif
    Check(KestoCSetMessageHandler(Record, &handled) == NULL, "no handler installed before");
    Check(KestoCSetMessageHandler(Record, &handled) == Record, "the handler installed before is handed back");

    CheckLines(argv[1]);
    Check(KestoCExportToTxt("table.txt", "T", fields, 2, values, 4, 1) == 1, "KestoCExportToTxt returns 1");
    Check(SameFile("table.txt", argv[2]), "table.txt holds the expected bytes");
    Check(KestoCExportToHtml("report.htm", "T", description, 3, fields, 2, values, 4) == 1,
          "KestoCExportToHtml returns 1");
    Check(Exists("report.htm") && Exists("space.gif"), "the report and its images are written");
    if (have_server) {
        char *magic;
        Check(KestoCExportToExcel("table.xlsx", fields, 2, values, 4, NULL, 0, 1) == 0,
              "KestoCExportToExcel returns 0");
        magic = ReadAll("table.xlsx", NULL);
        Check(magic && memcmp(magic, "PK\x03\x04", 4) == 0, "table.xlsx is a zip package");
        free(magic);
    }
    Check(KestoCLastMessage()[0] == '\0', "a call without a message leaves no last message");

    CheckWriter();
    CheckRefusals();
    /* Too wide, the workbook's two refusals and the missing folder show a
       message each, in UTF-8; the last one is the file's. */
    Check(handled == 4, "the handler received the four messages");
    Check(strncmp(last_handled, "The file \"missing/t.txt\"", 24) == 0, "the handler received the file's message");
    Check(KestoCSetMessageHandler(NULL, NULL) == Record, "the handler is handed back when the default returns");
#ifdef _WIN32
    Check(shown == 0, "no message box came up while the handler was set");
#endif
    if (failures) return 1;
    puts("ok");
    return 0;
}
