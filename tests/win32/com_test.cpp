// The workbook export through real COM under Wine: CoInitialize,
// CLSIDFromProgID and CoCreateInstance reach the tests' own recording
// server registered under "Excel.Application", and IDispatch::Invoke
// carries real VARIANTs, BSTRs and DISPPARAMS to it. The recording is
// compared with the whole sequence of calls that the export must make.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/support.h"
#include "tests/win32/boxes.h"
#include "tests/win32/com_server.h"
#include "tests/win32/library.h"

using kesto::test::Array;
using kesto::test::BoxCapture;
using kesto::test::RecordingServer;
using kesto::test::ServerRegistration;
using kesto::test::TempDir;

namespace {

// A line counts only once its newline is found: "a\nb\n" gives "a" and "b", while "a\nb" gives "a"
// alone. Empty text gives no lines, which lets a test take a size of 0 as proof that nothing was
// logged.
std::vector<std::wstring> SplitLines(const std::wstring& text) {
    std::vector<std::wstring> lines;
    size_t start = 0;
    for (size_t end; (end = text.find(L'\n', start)) != std::wstring::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

std::string Utf8(const std::wstring& text) { return CString(text.c_str()).ToUtf8(); }

// Puts back the newline that SplitLines removes, so the two together turn a newline-terminated log
// into UTF-8 that compares directly with the narrow literals below.
std::string Joined(const std::vector<std::wstring>& lines) {
    std::string out;
    for (const auto& line : lines) out += Utf8(line) + "\n";
    return out;
}

TEST(Com, ProgIdUnregisteredInAFreshPrefix) {
    // An earlier run that ended before its ServerRegistration was destroyed would have left the
    // keys behind, and the lookup would then succeed.
    kesto::test::RemoveServerRegistration();
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    CLSID clsid;
    EXPECT_EQ(CLSIDFromProgID(kesto::test::kProgId, &clsid), CO_E_CLASSSTRING);
    CoUninitialize();
}

TEST(Com, RegisteredServerAnswersThroughRealCom) {
    // Declared before the registration, so it is destroyed after it. Holding the module here also
    // keeps the log and the object count readable after CoUninitialize.
    RecordingServer server;
    ASSERT_TRUE(server.ok());
    ServerRegistration registration;
    ASSERT_TRUE(registration.ok());
    server.Reset();
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID(kesto::test::kProgId, &clsid), S_OK);
    IDispatch* application = nullptr;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IID_IDispatch, reinterpret_cast<void**>(&application)),
              S_OK);
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    VARIANT result;
    VariantInit(&result);
    EXPECT_EQ(application->Invoke(572, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &result, nullptr,
                                  nullptr),
              S_OK);
    EXPECT_EQ(result.vt, VT_DISPATCH);
    // The result owns a reference to the returned object. Without this release the count of live
    // objects would not come back to 0.
    VariantClear(&result);
    // A member the model does not have fails with the server's exception.
    EXCEPINFO exception = {};
    EXPECT_EQ(application->Invoke(1, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, nullptr, &exception,
                                  nullptr),
              DISP_E_EXCEPTION);
    // The caller owns the strings of a filled EXCEPINFO. SysFreeString accepts null, so this also
    // holds if the server left one unset.
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    // The last reference has to go while COM is still initialized on this thread, hence before
    // CoUninitialize.
    application->Release();
    CoUninitialize();
    EXPECT_EQ(server.LiveObjects(), 0);
    // The failed call is expected in the log too: the server records a call before or despite
    // refusing it, and the counts in the failure test below rely on that.
    EXPECT_EQ(Joined(SplitLines(server.Log())),
              "CreateInstance\nApplication.Workbooks(572) get\nUNEXPECTED Application.?(1) method\n");
}

#ifdef KESTO_HAS_WORKBOOK_EXPORT

using kesto::test::ExportToExcelFn;

// Gives each test the export function, a loaded recording server with an empty log, and a folder
// of its own. It does not register the server: a test that needs COM to find it makes a
// ServerRegistration itself, so the unregistered case can share the fixture. A fatal failure in
// SetUp keeps the test body from running, so the bodies use the function pointer unchecked.
class Workbook : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(library.module(), nullptr);
        excel = library.Get<ExportToExcelFn>("KestoExportToExcel");
        ASSERT_NE(excel, nullptr);
        ASSERT_TRUE(server.ok());
        server.Reset();
    }
    kesto::test::Library library;
    ExportToExcelFn excel = nullptr;
    RecordingServer server;
    TempDir dir;
};

TEST_F(Workbook, NotRegisteredGivesMinusFour) {
    kesto::test::RemoveServerRegistration();
    CStringArray fields = Array({"A"}), values = Array({"1"});
    BoxCapture boxes;
    EXPECT_EQ(excel((dir / "w.xlsx").wstring().c_str(), &fields, &values, nullptr, nullptr, 0, 0), -4);
    // Fatal, because the next lines index the first box.
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(Utf8(boxes.boxes()[0].text), "创建Excel服务失败!");
    EXPECT_EQ(boxes.boxes()[0].caption, L"KestoRudezoDoro18");
}

// The whole sequence of one export, as the server saw it.
TEST_F(Workbook, WholeExportsRecorded) {
    ServerRegistration registration;
    ASSERT_TRUE(registration.ok());
    const std::wstring path = (dir / "book.xlsx").wstring();
    const std::string saveAs = "Workbook.SaveAs(284) method BSTR:" + Utf8(path) +
                               " missing missing missing missing missing I4:0 missing missing missing missing\n";
    // Each bordered cell costs two calls, one to fetch the cell and one to draw round it.
    auto border = [](int row, int column) {
        return "Cells.Item(170) get I4:" + std::to_string(row) + " I4:" + std::to_string(column) +
               "\nCell.BorderAround(1067) method I4:1 I4:2 I4:1 UI4:0\n";
    };
    // The part common to all cases: the creation of the object and six calls, before any cell is
    // written.
    const std::string opening =
        "CreateInstance\n"
        "Application.Workbooks(572) get\n"
        "Workbooks.Add(181) method missing\n"
        "Workbook.Worksheets(494) get\n"
        "Worksheets.Item(170) get BSTR:sheet1\n"
        "Worksheet.Cells(238) get\n"
        "Cells.NumberFormat(193) put BSTR:@\n";
    // One export and its full log. In the first case 4 values over 2 fields make 2 records, so the
    // rows run from 1 to 3 with the field names on row 1. Column 1 holds "A", "1" and "333" and
    // gets width 3; column 2 holds "BB", "22" and "4" and gets width 2. Cells are written row by
    // row, but borders go column by column.
    struct Case {
        const char* name;
        std::vector<std::string> fields, values;
        std::vector<int> widths;  // empty: none given
        int show, borderFlag;
        std::string log;
    } cases[] = {
        {"computed widths, borders, closed",
         {"A", "BB"},
         {"1", "22", "333", "4"},
         {},
         0,
         1,
         opening +
             "Cells.Item(170) put I4:1 I4:1 BSTR:A\n"
             "Cells.Item(170) put I4:1 I4:2 BSTR:BB\n"
             "Cells.Item(170) put I4:2 I4:1 BSTR:1\n"
             "Cells.Item(170) put I4:2 I4:2 BSTR:22\n"
             "Cells.Item(170) put I4:3 I4:1 BSTR:333\n"
             "Cells.Item(170) put I4:3 I4:2 BSTR:4\n"
             "Worksheet.Columns(241) get\n"
             "Columns.Item(170) get I4:1 missing\n"
             "Column.ColumnWidth(242) put I4:3\n"
             "Columns.Item(170) get I4:2 missing\n"
             "Column.ColumnWidth(242) put I4:2\n"
             "Worksheet.Cells(238) get\n" +
             border(1, 1) + border(2, 1) + border(3, 1) + border(1, 2) + border(2, 2) + border(3, 2) + saveAs +
             "Workbook.Saved(298) put BOOL:-1\n"
             "Workbook.Close(277) method missing missing missing\n"},
        {"a field left out, shown, border flag 2",
         {"F0", "F1", "F2"},
         {"a", "b", "c"},
         {5, -1, 7},
         2,
         2,
         opening +
             "Cells.Item(170) put I4:1 I4:1 BSTR:F0\n"
             "Cells.Item(170) put I4:1 I4:2 BSTR:F2\n"
             "Cells.Item(170) put I4:2 I4:1 BSTR:a\n"
             "Cells.Item(170) put I4:2 I4:2 BSTR:c\n"
             "Worksheet.Columns(241) get\n"
             "Columns.Item(170) get I4:1 missing\n"
             "Column.ColumnWidth(242) put I4:5\n"
             "Columns.Item(170) get I4:2 missing\n"
             "Column.ColumnWidth(242) put I4:7\n"
             "Application.Visible(558) put BOOL:-1\n" +
             saveAs + "Workbook.Saved(298) put BOOL:-1\n"},
        {"given widths capped at 20, no records, borders on row 1",
         {"X", "\xE4\xB8\xAD", ""},
         {},
         {25, -2, 0},
         0,
         1,
         opening +
             "Cells.Item(170) put I4:1 I4:1 BSTR:X\n"
             "Cells.Item(170) put I4:1 I4:2 BSTR:\xE4\xB8\xAD\n"
             "Cells.Item(170) put I4:1 I4:3 BSTR:\n"
             "Worksheet.Columns(241) get\n"
             "Columns.Item(170) get I4:1 missing\n"
             "Column.ColumnWidth(242) put I4:20\n"
             "Columns.Item(170) get I4:2 missing\n"
             "Column.ColumnWidth(242) put I4:-2\n"
             "Columns.Item(170) get I4:3 missing\n"
             "Column.ColumnWidth(242) put I4:0\n"
             "Worksheet.Cells(238) get\n" +
             border(1, 1) + border(1, 2) + border(1, 3) + saveAs +
             "Workbook.Saved(298) put BOOL:-1\n"
             "Workbook.Close(277) method missing missing missing\n"},
    };
    // In the second case the width -1 drops F1 with its value "b", and F2 moves up to column 2
    // with its width 7. Being shown, that workbook is made visible before the save and is not
    // closed. In the third case only 25 is changed, to 20; -2 does not drop its field, and 0 is
    // passed on as it is.
    for (auto& c : cases) {
        CStringArray fields = Array(c.fields), values = Array(c.values);
        // The log would otherwise run on from the case before, while each expected log starts at
        // CreateInstance.
        server.Reset();
        BoxCapture boxes;
        // Empty widths are passed as null, which makes the export compute them.
        EXPECT_EQ(excel(path.c_str(), &fields, &values, nullptr, c.widths.empty() ? nullptr : c.widths.data(), c.show,
                        c.borderFlag),
                  0)
            << c.name;
        EXPECT_TRUE(boxes.boxes().empty()) << c.name;
        EXPECT_EQ(Joined(SplitLines(server.Log())), c.log) << c.name;
        // Every reference the export was given has been let go.
        EXPECT_EQ(server.LiveObjects(), 0) << c.name;
    }
}

TEST_F(Workbook, FailingCallGivesMinusHundredAndStopsThere) {
    ServerRegistration registration;
    ASSERT_TRUE(registration.ok());
    CStringArray fields = Array({"A", "BB"}), values = Array({"1", "22"});
    const std::wstring path = (dir / "book.xlsx").wstring();
    // The calls of this export: 1 Workbooks, 2 Add, 3 Worksheets, 4 Item,
    // 5 Cells, 6 NumberFormat, 7-10 the cells, 11 Columns, 12-15 the two
    // widths, 16 Cells, 17-24 the four borders, 25 SaveAs, 26 Saved,
    // 27 Close.
    for (LONG failAt : {1, 4, 6, 9, 12, 20, 25, 27}) {
        // Two fields and one record make 2 rows by 2 columns: four cell writes and, at two calls
        // each, eight border calls. Number 20 is thus the BorderAround of the second cell.
        server.Reset(failAt);
        BoxCapture boxes;
        EXPECT_EQ(excel(path.c_str(), &fields, &values, nullptr, nullptr, 0, 1), -100) << failAt;
        EXPECT_TRUE(boxes.boxes().empty()) << failAt;
        // Nothing more is sent after the failing call (after a failed
        // SaveAs only the Close of the workbook, which is not shown), and
        // every reference is let go.
        auto lines = SplitLines(server.Log());
        // At 27 the failing call is the Close itself, so no further one follows.
        const size_t closing = failAt == 25 ? 1 : 0;
        // The extra 1 is the CreateInstance line, which is logged but not numbered as a call.
        // Failing at 4 leaves 5 lines; failing at 25 leaves 25 + 1 + 1 = 27, the last being the
        // Close.
        EXPECT_EQ(lines.size(), static_cast<size_t>(failAt) + 1 + closing) << failAt << "\n" << Joined(lines);
        if (closing) {
            EXPECT_EQ(Utf8(lines.back()), "Workbook.Close(277) method missing missing missing") << Joined(lines);
        }
        EXPECT_EQ(server.LiveObjects(), 0) << failAt;
    }
}

TEST_F(Workbook, TargetInUseIsNotSaved) {
    ServerRegistration registration;
    ASSERT_TRUE(registration.ok());
    const std::wstring path = (dir / "held.xlsx").wstring();
    kesto::test::WriteBytes(dir / "held.xlsx", "held");
    // Share mode 0 makes every other open of the file fail with a sharing violation while this
    // handle lives, even from the same process.
    HANDLE held = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    CStringArray fields = Array({"A"}), values = Array({"1"});
    BoxCapture boxes;
    // The same code as for a failed COM call; what tells the two apart is the box, which a failed
    // call does not show.
    EXPECT_EQ(excel(path.c_str(), &fields, &values, nullptr, nullptr, 0, 0), -100);
    // Closed before the fatal checks, so that a failing one cannot leave the file held when the
    // temporary folder is cleaned up.
    CloseHandle(held);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].caption, L"Kesto");
    EXPECT_TRUE(boxes.boxes()[0].icon);  // style 0x10
    EXPECT_EQ(Utf8(boxes.boxes()[0].text), "文件" + Utf8(path) + "可能正被其它程序使用。保存失败！");
    const std::string log = Joined(SplitLines(server.Log()));
    EXPECT_EQ(log.find("SaveAs"), std::string::npos);
    EXPECT_EQ(log.find("Saved"), std::string::npos);
    // The Close shows that the workbook had already been opened when the held target was noticed,
    // and that it is still let go without a save.
    EXPECT_NE(log.find("Workbook.Close(277) method missing missing missing\n"), std::string::npos);
    EXPECT_EQ(server.LiveObjects(), 0);
}

// Only a sharing or lock violation is "in use": a folder that does not
// exist or a folder at the path goes on to SaveAs (which this recording
// server answers; a real program fails it).
TEST_F(Workbook, OtherProbeFailuresGoOnToTheSave) {
    ServerRegistration registration;
    ASSERT_TRUE(registration.ok());
    // Only the second target is created. The folder "none" stays absent, so the two targets fail
    // the probe for different reasons.
    std::filesystem::create_directories(dir / "folder.xlsx");
    for (const auto& target : {dir / "none" / "x.xlsx", dir / "folder.xlsx"}) {
        const std::wstring path = target.wstring();
        server.Reset();
        CStringArray fields = Array({"A"}), values = Array({"1"});
        BoxCapture boxes;
        EXPECT_EQ(excel(path.c_str(), &fields, &values, nullptr, nullptr, 0, 0), 0) << Utf8(path);
        EXPECT_TRUE(boxes.boxes().empty()) << Utf8(path);
        const std::string log = Joined(SplitLines(server.Log()));
        // The space after the path ends the argument, so a longer path that merely starts with
        // this one would not match.
        EXPECT_NE(log.find("Workbook.SaveAs(284) method BSTR:" + Utf8(path) + " "), std::string::npos) << log;
        EXPECT_EQ(server.LiveObjects(), 0);
    }
}

TEST_F(Workbook, RefusalsAndComFailureShowTheirMessages) {
    ServerRegistration registration;
    ASSERT_TRUE(registration.ok());
    const std::wstring path = (dir / "book.xlsx").wstring();
    {
        // Four values over three fields leave a remainder of 1, so they do not form whole records.
        CStringArray fields = Array({"A", "B", "C"}), values = Array({"1", "2", "3", "4"});
        BoxCapture boxes;
        EXPECT_EQ(excel(path.c_str(), &fields, &values, nullptr, nullptr, 0, 0), -1);
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(Utf8(boxes.boxes()[0].text), "字段数与值数目不是一一对应!");
    }
    {
        // A thread of a multithreaded apartment cannot enter a single-
        // threaded one: CoInitialize fails there.
        int result = 0;
        // Takes a copy of the boxes, since the capture lives only inside the thread. The checks
        // wait until after the join, when both results are complete and a fatal assertion can end
        // the test itself.
        std::vector<kesto::test::Box> seen;
        std::thread([&] {
            // Done on a separate thread so that the test's own thread does not join the
            // multithreaded apartment.
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            CStringArray fields = Array({"A"}), values = Array({"1"});
            // The hook catches boxes of its own thread only, so it has to be set here, where the
            // export runs.
            BoxCapture boxes;
            result = excel(path.c_str(), &fields, &values, nullptr, nullptr, 0, 0);
            seen = boxes.boxes();
            CoUninitialize();
        }).join();
        EXPECT_EQ(result, -3);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(Utf8(seen[0].text), "初始化COM支持库失败!");
    }
    // The log has not been reset since SetUp, so this covers both exports: neither got as far as
    // creating the server's object.
    EXPECT_EQ(SplitLines(server.Log()).size(), 0u);
}

#endif  // KESTO_HAS_WORKBOOK_EXPORT

}  // namespace
