// The C interface's reports on Windows, run under Wine: a host of the C
// interface alone (it links nothing but KestoRudezoDoro18C.dll's import
// library), with KestoRudezoDoro18.dll beside it.
//
// The exports' DLL looks up the C interface's receiver in
// KestoRudezoDoro18C.dll at the moment of each report: a report handler
// takes every report, a message handler every box, and then no box is
// shown; with neither set the box is shown as before. A CBT hook on the
// test's thread dismisses any box that comes up, so that a box where none
// belongs fails the test instead of blocking it.
#include <windows.h>

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "capi/kesto_c.h"
#include "tests/win32/boxes.h"
#include "tests/win32/com_server.h"

namespace {

const char* const kFields[] = {"A", "BB"};
const char* const kValues[] = {"1", "22", "333", "4"};
const char* const kThree[] = {"A", "B", "C"};
const char* const kSeven[] = {"1", "2", "3", "4", "5", "6", "7"};
const char* const kNotUtf8[] = {"1", "\xc0\x80", "333", "4"};

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return std::string();
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string out(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length, nullptr,
                        nullptr);
    return out;
}

// A report with its strings copied: what a handler received, or what
// KestoCLastReport gave.
struct Report {
    int result = 0, id = 0;
    std::string text, english, path, caption;
    long code = 0;
    int error = 0, step = 0, box = 0;
    unsigned style = 0;

    explicit Report(const KestoCReport& r)
        : result(r.result), id(r.id), text(r.text), english(r.english), path(r.path), caption(r.caption),
          code(r.code), error(r.error), step(r.step), box(r.box), style(r.style) {}
    bool operator==(const Report&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Report& r) {
    return out << "{result " << r.result << ", id " << r.id << ", text \"" << r.text << "\", english \""
               << r.english << "\", path \"" << r.path << "\", caption \"" << r.caption << "\", code " << r.code
               << ", error " << r.error << ", step " << r.step << ", box " << r.box << ", style " << r.style
               << "}";
}

// What the handlers received.
struct Received {
    std::vector<Report> reports;
    // The caption and text of each box the message handler received.
    std::vector<std::pair<std::string, std::string>> boxes;
};

int TakeReport(const KestoCReport* report, void* context) {
    static_cast<Received*>(context)->reports.emplace_back(*report);
    return IDOK;
}

int TakeBox(const char* caption, const char* text, unsigned style, void* context) {
    EXPECT_EQ(style, 0u);
    static_cast<Received*>(context)->boxes.emplace_back(caption, text);
    return IDOK;
}

int TooWide() {
    static const int widths[] = {2000000, 1};
    KestoCLines* lines = nullptr;
    return KestoCDrawList(nullptr, kFields, 2, kValues, 4, widths, 1, &lines);
}
// Too wide in terminal columns: the C interface's own copy of the layout
// raises the report, which reaches the same receiver.
int TooWideInColumns() {
    static const char* const wide[] = {"\xE4\xB8\xAD"};
    static const int widths[] = {1048575};
    KestoCLines* lines = nullptr;
    return KestoCDrawListEx(nullptr, kFields, 1, wide, 1, widths, 1, KESTO_C_DISPLAY_WIDTH, &lines);
}
int MissingFolder() { return KestoCExportToTxt("missing\\t.txt", "T", kFields, 2, kValues, 4, 1); }
int Mismatch() { return KestoCExportToExcel("seven.xlsx", kThree, 3, kSeven, 7, nullptr, 0, 0); }
int NoServer() {
    kesto::test::RemoveServerRegistration();
    return KestoCExportToExcel("table.xlsx", kFields, 2, kValues, 4, nullptr, 0, 0);
}
// The recording server registered as "Excel.Application", failing its
// second call (Application.Workbooks): the export gives -100 and a report
// that is no box.
int AutomationFails() {
    kesto::test::RecordingServer server;
    kesto::test::ServerRegistration registration;
    if (!server.ok() || !registration.ok()) return 999;
    server.Reset(2);
    return KestoCExportToExcel("failed.xlsx", kFields, 2, kValues, 4, nullptr, 0, 0);
}
int Refused() { return KestoCExportToTxt("refused.txt", "T", kFields, 2, kNotUtf8, 4, 1); }
int Written() { return KestoCExportToTxt("table.txt", "T", kFields, 2, kValues, 4, 1); }

// One call and the report it leaves.
struct Case {
    const char* what;
    int (*call)();
    int result;
    int id;
    // What the report's text starts with.
    const char* text;
    const char* english;
    const char* path;
    long code;
    // Whether the library raised it (it reaches the handlers), and whether
    // it is a message box.
    bool raised;
    bool box;
};

const char kCaption[] = "KestoRudezoDoro18";

const Case kCases[] = {
    {"a table too wide", &TooWide, 0, KESTO_MESSAGE_TOO_WIDE, "???", "The table is too wide to lay out.", "", 0,
     true, true},
    {"a table too wide in columns", &TooWideInColumns, 0, KESTO_MESSAGE_TOO_WIDE, "???",
     "The table is too wide to lay out.", "", 0, true, true},
    {"a text file in a missing folder", &MissingFolder, 0, KESTO_MESSAGE_OPEN_FAILED,
     "The file \"missing\\t.txt\" cannot be accessed.", "The file cannot be opened.", "missing\\t.txt",
     ERROR_PATH_NOT_FOUND, true, true},
    {"a workbook's value count no multiple of its fields", &Mismatch, KESTO_C_FIELD_MISMATCH,
     KESTO_MESSAGE_FIELD_MISMATCH, "字段数与值数目不是一一对应!",
     "The number of values is not a multiple of the number of fields.", "", 0, true, true},
    {"no automation server registered", &NoServer, KESTO_C_NO_SERVER, KESTO_MESSAGE_NO_SERVER,
     "创建Excel服务失败!", "The spreadsheet automation server cannot be started.", "", CO_E_CLASSSTRING, true, true},
    {"a failed automation call", &AutomationFails, KESTO_C_NOT_SAVED, KESTO_MESSAGE_AUTOMATION_FAILED,
     "the recording server fails this call", "The spreadsheet automation failed.", "", E_FAIL, true, false},
    {"a value that is not UTF-8", &Refused, KESTO_C_INVALID_UTF8, KESTO_MESSAGE_OTHER,
     "KestoCExportToTxt: values[1] is not valid UTF-8", "A string is not valid UTF-8.", "", 0, false, false},
    {"a text file written", &Written, KESTO_C_SUCCESS, KESTO_MESSAGE_OTHER, "", "", "", 0, false, false},
};

// The width rule under Windows: the lines of KestoCDrawListEx in columns,
// by hand (the Chinese caption and the emoji 2 columns each), and with no
// flag those of KestoCDrawList.
TEST(CInterfaceWidths, DrawListExMeasuresColumns) {
    const char* const fields[] = {"\xE4\xB8\xAD"};
    const char* const values[] = {"\xF0\x9F\x98\x80"};
    auto lines = [&](unsigned flags, bool ex) {
        KestoCLines* out = nullptr;
        const int result = ex ? KestoCDrawListEx(nullptr, fields, 1, values, 1, nullptr, 0, flags, &out)
                              : KestoCDrawList(nullptr, fields, 1, values, 1, nullptr, 0, &out);
        EXPECT_EQ(result, 1);
        std::vector<std::string> text;
        for (size_t i = 0; i < KestoCLinesCount(out); ++i) text.emplace_back(KestoCLinesAt(out, i, nullptr));
        KestoCLinesFree(out);
        return text;
    };
    const std::vector<std::string> columns = {"    \xE4\xB8\xAD    ", "    \xF0\x9F\x98\x80    "};
    EXPECT_EQ(lines(KESTO_C_DISPLAY_WIDTH, true), columns);
    EXPECT_EQ(lines(0, true), lines(0, false));
    EXPECT_NE(lines(0, true), columns);
}

std::string ReadAll(const std::wstring& path) {
    std::string bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return bytes;
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0) bytes.append(buffer, n);
    CloseHandle(file);
    return bytes;
}

// The page in GBK on Windows: code page 936 for the call's thread alone,
// while the process's locale (msvcrt's "C", which holds no Chinese) stays
// as it was, each character GBK lacks a reference; the next call without
// the flag is in the process's locale again.
TEST(CInterfacePage, GbkForTheCallAloneUnderTheProcesssLocale) {
    WCHAR temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"kesto-capi-page-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::string dir = Utf8(folder);
    const char* const fields[] = {"\xE5\x90\x8D"};
    const char* const values[] = {"<script>", "\xE4\xB8\xAD\xE6\x96\x87\xF0\x9F\x98\x80\xC4\x80"};
    const char* const lines[] = {"align=left", "a & b"};

    const std::string locale = setlocale(LC_ALL, nullptr);
    const unsigned codePage = ___lc_codepage_func();
    ASSERT_EQ(KestoCExportToHtmlEx((dir + "\\gbk.htm").c_str(), "T", lines, 2, fields, 1, values, 2,
                                   KESTO_C_PAGE_ESCAPE | KESTO_C_PAGE_GBK),
              1)
        << KestoCLastMessage();
    EXPECT_EQ(setlocale(LC_ALL, nullptr), locale);
    EXPECT_EQ(___lc_codepage_func(), codePage);
    const std::string page = ReadAll(folder + L"\\gbk.htm");
    for (const char* expected : {">\xC3\xFB<", "&lt;script&gt;", "\xD6\xD0\xCE\xC4&#x1F600;&#x100;", "a &amp; b"})
        EXPECT_NE(page.find(expected), std::string::npos) << expected;
    EXPECT_EQ(page.find("<script>"), std::string::npos);

    // Without the flag the same texts are in the process's locale: the
    // thread's code page ended with the call.
    ASSERT_EQ(KestoCExportToHtml((dir + "\\plain.htm").c_str(), "T", lines, 2, fields, 1, values, 2), 1);
    const std::string plain = ReadAll(folder + L"\\plain.htm");
    EXPECT_EQ(plain.find("\xD6\xD0\xCE\xC4"), std::string::npos);
    EXPECT_NE(plain.find("<script>"), std::string::npos);

    for (const wchar_t* name : {L"gbk.htm", L"plain.htm"}) DeleteFileW((folder + L"\\" + name).c_str());
    WIN32_FIND_DATAW found;
    HANDLE each = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (each != INVALID_HANDLE_VALUE) {
        do {
            DeleteFileW((folder + L"\\" + found.cFileName).c_str());
        } while (FindNextFileW(each, &found));
        FindClose(each);
    }
    RemoveDirectoryW(folder.c_str());
}

// The handlers a host sets.
struct Handlers {
    const char* what;
    bool report;
    bool message;
};

const Handlers kHandlers[] = {
    {"a report handler", true, false},
    {"a message handler", false, true},
    {"both handlers", true, true},
    {"no handler", false, false},
};

// A folder of its own for the calls' files, made current for the test.
class ReportsTest : public ::testing::Test {
protected:
    void SetUp() override {
        WCHAR temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        folder_ = std::wstring(temp) + L"kesto-capi-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(folder_.c_str(), nullptr);
        GetCurrentDirectoryW(MAX_PATH, previous_);
        ASSERT_TRUE(SetCurrentDirectoryW(folder_.c_str()));
    }
    void TearDown() override {
        KestoCSetReportHandler(nullptr, nullptr);
        KestoCSetMessageHandler(nullptr, nullptr);
        SetCurrentDirectoryW(previous_);
        for (const wchar_t* name : {L"table.txt", L"failed.xlsx"}) DeleteFileW((folder_ + L"\\" + name).c_str());
        RemoveDirectoryW(folder_.c_str());
    }

private:
    std::wstring folder_;
    WCHAR previous_[MAX_PATH] = {};
};

// Each call under each set of handlers: the report goes to the report
// handler, else a box to the message handler, else the box is shown; the
// thread's last report is the same whoever received it.
TEST_F(ReportsTest, ReachTheHandlersInsteadOfTheBox) {
    for (const Handlers& handlers : kHandlers) {
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(handlers.what) + ", " + c.what);
            Received received;
            EXPECT_EQ(KestoCSetReportHandler(handlers.report ? &TakeReport : nullptr, &received), nullptr);
            EXPECT_EQ(KestoCSetMessageHandler(handlers.message ? &TakeBox : nullptr, &received), nullptr);
            kesto::test::BoxCapture shown;
            const int result = c.call();
            const KestoCReport* last = KestoCLastReport();
            KestoCSetReportHandler(nullptr, nullptr);
            KestoCSetMessageHandler(nullptr, nullptr);

            EXPECT_EQ(result, c.result);
            ASSERT_NE(last, nullptr);
            const Report kept(*last);
            EXPECT_EQ(kept.result, c.result);
            EXPECT_EQ(kept.id, c.id);
            EXPECT_EQ(kept.text.rfind(c.text, 0), 0u) << kept.text;
            EXPECT_EQ(kept.english, c.english);
            EXPECT_EQ(kept.path, c.path);
            EXPECT_EQ(kept.code, c.code);
            EXPECT_EQ(kept.box, c.box ? 1 : 0);
            EXPECT_EQ(kept.caption, c.box ? kCaption : "");
            EXPECT_EQ(kept.style, 0u);
            EXPECT_STREQ(KestoCLastMessage(), last->text);

            const size_t toReports = c.raised && handlers.report ? 1 : 0;
            const size_t toBoxes = c.box && !handlers.report && handlers.message ? 1 : 0;
            const size_t onScreen = c.box && !handlers.report && !handlers.message ? 1 : 0;
            ASSERT_EQ(received.reports.size(), toReports);
            if (toReports) {
                EXPECT_EQ(received.reports[0], kept);
            }
            ASSERT_EQ(received.boxes.size(), toBoxes);
            if (toBoxes) {
                EXPECT_EQ(received.boxes[0].first, kCaption);
                EXPECT_EQ(received.boxes[0].second, kept.text);
            }
            ASSERT_EQ(shown.boxes().size(), onScreen);
            if (onScreen) {
                EXPECT_EQ(Utf8(shown.boxes()[0].caption), kCaption);
                EXPECT_EQ(Utf8(shown.boxes()[0].text), kept.text);
            }
        }
    }
}

// Setting a handler hands back the one it replaces, with no effect on the
// other kind.
TEST_F(ReportsTest, SettingAHandlerHandsBackThePreviousOne) {
    Received received;
    EXPECT_EQ(KestoCSetReportHandler(&TakeReport, &received), nullptr);
    EXPECT_EQ(KestoCSetMessageHandler(&TakeBox, &received), nullptr);
    EXPECT_EQ(KestoCSetReportHandler(&TakeReport, &received), &TakeReport);
    EXPECT_EQ(KestoCSetReportHandler(nullptr, nullptr), &TakeReport);
    EXPECT_EQ(KestoCSetMessageHandler(nullptr, nullptr), &TakeBox);
    EXPECT_EQ(KestoCSetMessageHandler(nullptr, nullptr), nullptr);
}

}  // namespace
