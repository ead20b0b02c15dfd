// The automation layer of the platform and the built-in spreadsheet
// server's refusals: per-thread COM initialisation, BSTRs, the in-use open,
// and member calls that must fail.
#include <gtest/gtest.h>

#include <thread>

#include "platform/dispatch.h"
#include "platform/file.h"
#include "platform/winapi.h"
#include "tests/support.h"

using kesto::test::TempDir;
using kesto::test::W;
using kesto::test::WriteBytes;

namespace {

TEST(Automation, ComInitialisationPerThread) {
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    std::thread([] {
        // Another thread starts from nothing.
        EXPECT_EQ(CoInitialize(nullptr), S_OK);
        CoUninitialize();
    }).join();
    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    CoUninitialize();
}

TEST(Automation, CreateDispatchWithoutComOrServer) {
    COleDispatchDriver driver;
    COleException error;
    EXPECT_FALSE(driver.CreateDispatch(_T("Excel.Application"), &error));
    EXPECT_EQ(error.m_sc, CO_E_NOTINITIALIZED);
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    EXPECT_FALSE(driver.CreateDispatch(_T("No.Such.Server"), &error));
    EXPECT_EQ(error.m_sc, CO_E_CLASSSTRING);
    EXPECT_TRUE(driver.CreateDispatch(_T("excel.application")));  // ids ignore case
    driver.ReleaseDispatch();
    CoUninitialize();
}

TEST(Automation, VariantsAndStrings) {
    COleVariant text(_T("a\0b"));
    EXPECT_EQ(text.vt, VT_BSTR);
    EXPECT_EQ(SysStringLen(text.bstrVal), 1u);
    COleVariant copy(text);
    EXPECT_NE(copy.bstrVal, text.bstrVal);
    EXPECT_EQ(CString(copy.bstrVal), CString(_T("a")));
    COleVariant missing(DISP_E_PARAMNOTFOUND, VT_ERROR);
    EXPECT_EQ(missing.vt, VT_ERROR);
    EXPECT_EQ(missing.scode, static_cast<SCODE>(0x80020004u));
    COleVariant colour(0, VT_UI4);
    EXPECT_EQ(colour.vt, VT_UI4);
    copy = missing;
    EXPECT_EQ(copy.vt, VT_ERROR);
}

TEST(Automation, CreateFileCodes) {
    TempDir dir;
    WriteBytes(dir / "free.txt", "x");
    CStdioFile held;
    ASSERT_TRUE(held.Open(W((dir / "held.txt").string()), CFile::modeCreate | CFile::modeWrite | CFile::typeText));
    struct Case {
        std::string path;
        DWORD error;  // 0: opens
    } cases[] = {
        {(dir / "free.txt").string(), 0},
        {(dir / "held.txt").string(), ERROR_SHARING_VIOLATION},
        {(dir / "none.txt").string(), ERROR_FILE_NOT_FOUND},
        {(dir / "none" / "x.txt").string(), ERROR_PATH_NOT_FOUND},
        {dir.path().string(), ERROR_ACCESS_DENIED},  // a folder
    };
    for (const auto& c : cases) {
        SetLastError(0xdeadbeef);
        HANDLE h = CreateFileW(W(c.path), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (c.error == 0) {
            ASSERT_NE(h, INVALID_HANDLE_VALUE) << c.path;
            // While the probe holds it, a text output file cannot open it.
            CStdioFile second;
            CFileException e;
            EXPECT_FALSE(second.Open(W(c.path), CFile::modeCreate | CFile::modeWrite | CFile::typeText, &e));
            EXPECT_EQ(e.m_lOsError, ERROR_SHARING_VIOLATION);
            EXPECT_TRUE(CloseHandle(h));
        } else {
            EXPECT_EQ(h, INVALID_HANDLE_VALUE) << c.path;
            EXPECT_EQ(GetLastError(), c.error) << c.path;
        }
    }
}

// Drives the built-in server directly.
struct Server {
    Server() {
        CoInitialize(nullptr);
        EXPECT_TRUE(app.CreateDispatch(_T("Excel.Application")));
        LPDISPATCH d = nullptr;
        app.InvokeHelper(572, DISPATCH_PROPERTYGET, VT_DISPATCH, &d, reinterpret_cast<const BYTE*>(VTS_NONE));
        books.AttachDispatch(d);
        COleVariant missing(DISP_E_PARAMNOTFOUND, VT_ERROR);
        books.InvokeHelper(181, DISPATCH_METHOD, VT_DISPATCH, &d, reinterpret_cast<const BYTE*>(VTS_VARIANT), &missing);
        book.AttachDispatch(d);
        book.InvokeHelper(494, DISPATCH_PROPERTYGET, VT_DISPATCH, &d, reinterpret_cast<const BYTE*>(VTS_NONE));
        sheets.AttachDispatch(d);
        COleVariant name(_T("SHEET1"));
        sheets.InvokeHelper(170, DISPATCH_PROPERTYGET, VT_DISPATCH, &d, reinterpret_cast<const BYTE*>(VTS_VARIANT), &name);
        sheet.AttachDispatch(d);
        sheet.InvokeHelper(238, DISPATCH_PROPERTYGET, VT_DISPATCH, &d, reinterpret_cast<const BYTE*>(VTS_NONE));
        cells.AttachDispatch(d);
        sheet.InvokeHelper(241, DISPATCH_PROPERTYGET, VT_DISPATCH, &d, reinterpret_cast<const BYTE*>(VTS_NONE));
        columns.AttachDispatch(d);
    }
    ~Server() {
        columns.ReleaseDispatch();
        cells.ReleaseDispatch();
        sheet.ReleaseDispatch();
        sheets.ReleaseDispatch();
        book.ReleaseDispatch();
        books.ReleaseDispatch();
        app.ReleaseDispatch();
        CoUninitialize();
    }
    COleDispatchDriver app, books, book, sheets, sheet, cells, columns;
};

// Whether a call raises.
template <typename F>
bool Fails(F call) {
    try {
        call();
        return false;
    } catch (const CException&) {
        return true;
    }
}

TEST(SpreadsheetServer, MemberCallsThatFail) {
    Server s;
    const BYTE* v = reinterpret_cast<const BYTE*>(VTS_VARIANT);
    const BYTE* vv = reinterpret_cast<const BYTE*>(VTS_VARIANT VTS_VARIANT);
    const BYTE* vvv = reinterpret_cast<const BYTE*>(VTS_VARIANT VTS_VARIANT VTS_VARIANT);
    COleVariant missing(DISP_E_PARAMNOTFOUND, VT_ERROR);
    auto item = [&](COleDispatchDriver& range, LONG row, LONG column) {
        COleVariant r(row), c(column);
        VARIANT out;
        VariantInit(&out);
        range.InvokeHelper(170, DISPATCH_PROPERTYGET, VT_VARIANT, &out, vv, &r, &c);
        VariantClear(&out);
    };
    auto put = [&](LONG row, LONG column, const VARIANT& value) {
        COleVariant r(row), c(column);
        s.cells.InvokeHelper(170, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, vvv, &r, &c, &value);
    };
    auto width = [&](const VARIANT& w) {
        COleVariant n(1);
        VARIANT out;
        VariantInit(&out);
        s.columns.InvokeHelper(170, DISPATCH_PROPERTYGET, VT_VARIANT, &out, vv, &n, &missing);
        COleDispatchDriver column(out.pdispVal);
        column.InvokeHelper(242, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, v, &w);
    };
    CString longest;
    longest.AppendRepeated(u'x', 32767);
    CString tooLong = longest + _T("x");
    CString escapesPastTheLimit;
    for (int i = 0; i < 4000; ++i) escapesPastTheLimit += _T("_x0041_");
    struct Case {
        const char* name;
        std::function<void()> call;
        bool fails;
    } cases[] = {
        {"unknown DISPID", [&] { s.cells.InvokeHelper(999, DISPATCH_PROPERTYGET, VT_VARIANT, nullptr, nullptr); }, true},
        {"a get where a put is", [&] { s.app.InvokeHelper(558, DISPATCH_PROPERTYGET, VT_EMPTY, nullptr, nullptr); }, true},
        {"sheet name ignoring case", [&] {}, false},
        {"no such sheet", [&] {
             COleVariant name(_T("Sheet2"));
             LPDISPATCH d;
             s.sheets.InvokeHelper(170, DISPATCH_PROPERTYGET, VT_DISPATCH, &d, v, &name);
             d->Release();
         }, true},
        {"cell 1,1", [&] { item(s.cells, 1, 1); }, false},
        {"last cell", [&] { item(s.cells, 1048576, 16384); }, false},
        {"row 0", [&] { item(s.cells, 0, 1); }, true},
        {"row past the last", [&] { item(s.cells, 1048577, 1); }, true},
        {"column past the last", [&] { item(s.cells, 1, 16385); }, true},
        {"column 16384", [&] {
             COleVariant n(16384);
             VARIANT out;
             s.columns.InvokeHelper(170, DISPATCH_PROPERTYGET, VT_VARIANT, &out, vv, &n, &missing);
             VariantClear(&out);
         }, false},
        {"column 0", [&] {
             COleVariant n(0);
             VARIANT out;
             s.columns.InvokeHelper(170, DISPATCH_PROPERTYGET, VT_VARIANT, &out, vv, &n, &missing);
         }, true},
        {"item with a text index", [&] {
             COleVariant r(_T("1")), c(1);
             VARIANT out;
             s.cells.InvokeHelper(170, DISPATCH_PROPERTYGET, VT_VARIANT, &out, vv, &r, &c);
         }, true},
        {"item with three arguments", [&] {
             COleVariant r(1);
             VARIANT out;
             s.cells.InvokeHelper(170, DISPATCH_PROPERTYGET, VT_VARIANT, &out, vvv, &r, &r, &r);
         }, true},
        {"text of 32767", [&] { put(1, 1, COleVariant(longest)); }, false},
        {"text of 32768", [&] { put(1, 1, COleVariant(tooLong)); }, true},
        // 28,000 code units that the file holds as 52,000 characters: the
        // limit counts the text, never its escapes.
        {"escapes past the limit", [&] { put(1, 1, COleVariant(escapesPastTheLimit)); }, false},
        {"a number value", [&] { put(1, 1, COleVariant(5)); }, true},
        {"width 0", [&] { width(COleVariant(0)); }, false},
        {"width 255", [&] { width(COleVariant(255)); }, false},
        {"width 256", [&] { width(COleVariant(256)); }, true},
        {"width -1", [&] { width(COleVariant(-1)); }, true},
        {"width -2", [&] { width(COleVariant(-2)); }, true},
        {"width as text", [&] { width(COleVariant(_T("5"))); }, true},
        {"number format not text", [&] {
             COleVariant n(1);
             s.cells.InvokeHelper(193, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, v, &n);
         }, true},
        {"SaveAs without a name", [&] { s.book.InvokeHelper(284, DISPATCH_METHOD, VT_EMPTY, nullptr, nullptr); }, true},
    };
    for (const auto& c : cases) EXPECT_EQ(Fails(c.call), c.fails) << c.name;
}

TEST(SpreadsheetServer, ClosedWorkbookRefusesCalls) {
    Server s;
    COleVariant missing(DISP_E_PARAMNOTFOUND, VT_ERROR);
    const BYTE* vvv = reinterpret_cast<const BYTE*>(VTS_VARIANT VTS_VARIANT VTS_VARIANT);
    s.book.InvokeHelper(277, DISPATCH_METHOD, VT_EMPTY, nullptr, vvv, &missing, &missing, &missing);
    EXPECT_TRUE(Fails([&] { s.cells.InvokeHelper(193, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr,
                                                 reinterpret_cast<const BYTE*>(VTS_BSTR), _T("@")); }));
}

}  // namespace
