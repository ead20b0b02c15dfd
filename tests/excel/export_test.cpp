// KestoExportToExcel against a recording server: the order and arguments of
// the automation calls, the refusals and their messages, the results, COM's
// state after each way out, and the in-use probe.
#include <gtest/gtest.h>

#include "frame/kesto.h"
#include "platform/detail/dispatch.h"
#include "platform/detail/winapi.h"
#include "platform/file.h"
#include "tests/excel/recorder.h"
#include "tests/support.h"

using kesto::test::Array;
using kesto::test::ComInitialised;
using kesto::test::MessageCapture;
using kesto::test::ReadBytes;
using kesto::test::RecorderLog;
using kesto::test::RecorderScope;
using kesto::test::TempDir;
using kesto::test::W;
using kesto::test::WriteBytes;

namespace {

const char kMismatch[] = "字段数与值数目不是一一对应!";
const char kTooLarge[] = "列数必须小于512,行数必须小于64000";

struct Table {
    CStringArray fields;
    CStringArray values;
};

// A table of empty strings in which the value count fits the field count: Sized(3, 0) has three
// captions and no values, Sized(1, 64001) one caption and 64001 values. The cast comes before the
// multiplication so that the product is worked out in INT_PTR.
Table Sized(int columns, int records) {
    Table t;
    t.fields.Reserve(columns);
    for (int i = 0; i < columns; ++i) t.fields.Add(CString(_T("f")));
    t.values.SetSize(static_cast<INT_PTR>(columns) * records);
    return t;
}

// The calls containing `part`, in the order they were made. Callers write a member number as "
// 242(", with the space and the bracket, so that longer numbers ending or starting with the same
// digits do not match.
std::vector<std::string> Matching(const std::vector<std::string>& calls, const std::string& part) {
    std::vector<std::string> out;
    for (const auto& c : calls) {
        if (c.find(part) != std::string::npos) out.push_back(c);
    }
    return out;
}

TEST(ExcelExport, CallsForGivenWidthsWithBorders) {
    TempDir dir;
    const std::string path = (dir / "out.xlsx").string();
    RecorderLog log;
    RecorderScope scope(&log);
    MessageCapture capture;
    CStringArray fields = Array({"A", "B", "C"});
    CStringArray values = Array({"a1", "b1", "c1", "007", "b2", ""});
    // One width for each field. The -1 leaves field B out: its caption and its values "b1" and
    // "b2" are never sent, and C moves up to sheet column 2 with width 7.
    int widths[] = {5, -1, 7};
    ASSERT_EQ(KestoExportToExcel(W(path), &fields, &values, nullptr, widths, 0, 1), 0);
    const std::string save = "Workbook method 284(\"" + path +
                             "\", missing, missing, missing, missing, missing, I4 0, missing, missing, missing, missing)";
    // Six values over three fields make two records, so the captions go to sheet row 1 and the
    // records to rows 2 and 3. The text format "@" has to be put before any cell is filled,
    // otherwise Excel would turn "007" into the number 7.
    const std::vector<std::string> expected = {
        "Application get 572()",
        "Workbooks method 181(missing)",
        "Workbook get 494()",
        "Worksheets get 170(\"sheet1\")",
        "Worksheet get 238()",
        "Cells put 193(\"@\")",
        "Cells put 170(I4 1, I4 1, \"A\")",
        "Cells put 170(I4 1, I4 2, \"C\")",
        "Cells put 170(I4 2, I4 1, \"a1\")",
        "Cells put 170(I4 2, I4 2, \"c1\")",
        "Cells put 170(I4 3, I4 1, \"007\")",
        "Cells put 170(I4 3, I4 2, \"\")",
        "Worksheet get 241()",
        "Columns get 170(I4 1, missing)",
        "Column put 242(I4 5)",
        "Columns get 170(I4 2, missing)",
        "Column put 242(I4 7)",
        "Worksheet get 238()",
        // The block spans all three fields, column by column.
        "Cells get 170(I4 1, I4 1)", "Cell method 1067(I4 1, I4 2, I4 1, UI4 0)",
        "Cells get 170(I4 2, I4 1)", "Cell method 1067(I4 1, I4 2, I4 1, UI4 0)",
        "Cells get 170(I4 3, I4 1)", "Cell method 1067(I4 1, I4 2, I4 1, UI4 0)",
        "Cells get 170(I4 1, I4 2)", "Cell method 1067(I4 1, I4 2, I4 1, UI4 0)",
        "Cells get 170(I4 2, I4 2)", "Cell method 1067(I4 1, I4 2, I4 1, UI4 0)",
        "Cells get 170(I4 3, I4 2)", "Cell method 1067(I4 1, I4 2, I4 1, UI4 0)",
        "Cells get 170(I4 1, I4 3)", "Cell method 1067(I4 1, I4 2, I4 1, UI4 0)",
        "Cells get 170(I4 2, I4 3)", "Cell method 1067(I4 1, I4 2, I4 1, UI4 0)",
        "Cells get 170(I4 3, I4 3)", "Cell method 1067(I4 1, I4 2, I4 1, UI4 0)",
        save,
        "Workbook put 298(BOOL -1)",
        "Workbook method 277(missing, missing, missing)",
    };
    // The whole list is compared, so an extra call, a missing one or a change of order fails the
    // test.
    EXPECT_EQ(log.calls, expected);
    // Counts the server objects still alive. Zero means that the export released every reference
    // it was given, the intermediate ranges included.
    EXPECT_EQ(log.live, 0);
    EXPECT_TRUE(capture.messages().empty());
    EXPECT_FALSE(ComInitialised());
}

// Runs one table through three pairs of flags. The widths are the same each time. A shown workbook
// stays open and an unshown one is closed, whatever the border flag says.
TEST(ExcelExport, ComputedWidthsShowAndBorderFlags) {
    TempDir dir;
    struct Case {
        int show, border;
        bool visible, closed, borders;
    } cases[] = {
        {0, 0, false, true, false},
        {1, 2, true, false, false},  // only exactly 1 draws borders
        {2, 1, true, false, true},   // any non-zero show flag shows
    };
    for (const auto& c : cases) {
        RecorderLog log;
        RecorderScope scope(&log);
        // Longest texts 4, 3 (caption longer than values), 25 (capped), 0.
        CStringArray fields = Array({"Code", "Sum", "Text", ""});
        // Eight values over four fields, so the fourth column has only empty texts and its width
        // comes out as 0. The 25 characters in the third exceed the cap and give 20.
        CStringArray values = Array({"0001", "1", std::string(25, 'x'), "", "2", "22", "y", ""});
        ASSERT_EQ(KestoExportToExcel(W((dir / "w.xlsx").string()), &fields, &values, nullptr, nullptr, c.show,
                                     c.border),
                  0);
        EXPECT_EQ(Matching(log.calls, " 242("), (std::vector<std::string>{"Column put 242(I4 4)", "Column put 242(I4 3)",
                                                                          "Column put 242(I4 20)",
                                                                          "Column put 242(I4 0)"}));
        EXPECT_EQ(Matching(log.calls, " 558(").size(), c.visible ? 1u : 0u);
        if (c.visible) {
            EXPECT_EQ(Matching(log.calls, " 558(")[0], "Application put 558(BOOL -1)");
        }
        EXPECT_EQ(Matching(log.calls, " 277(").size(), c.closed ? 1u : 0u);
        // Four fields times three rows, the caption row and two records, make 12 bordered cells.
        EXPECT_EQ(Matching(log.calls, " 1067(").size(), c.borders ? 4u * 3u : 0u);
        // Visible comes after the borders and before the save.
        if (c.visible) {
            // Index of the first call containing `part`, or the number of calls if there is none.
            // A missing 558 call thus gives the largest index and fails the EXPECT_LT below.
            auto at = [&](const std::string& part) {
                for (size_t i = 0; i < log.calls.size(); ++i) {
                    if (log.calls[i].find(part) != std::string::npos) return i;
                }
                return log.calls.size();
            };
            EXPECT_LT(at(" 558("), at(" 284("));
            EXPECT_GT(at(" 558("), at(" 242("));
        }
        EXPECT_EQ(log.live, 0);
    }
}

// A failing member call ends the export with -100 and nothing more is
// sent, except after a failed save: a workbook that is not shown is still
// closed (its arguments omitted), so that nothing is left open in the
// program; a shown one stays open, as after any save.
TEST(ExcelExport, FailingMemberGivesMinus100AndStops) {
    // Each case names the start of the recorded line at which the recorder is to fail. "Cells put
    // 170(I4 2, I4 2" picks sheet row 2, column 2, which is the value "2" of the first record.
    TempDir dir;
    struct Case {
        const char* failAt;
        int show;
        bool closed;  // the close follows the failing call
    } cases[] = {
        {"Workbooks method 181", 0, false},      // no workbook
        {"Worksheets get 170", 0, false},        // no sheet answering to "sheet1"
        {"Cells put 193", 0, false},             // number format
        {"Cells put 170(I4 2, I4 2", 0, false},  // a value
        {"Column put 242", 0, false},            // a width
        {"Cell method 1067", 0, false},          // a border
        {"Workbook method 284", 0, true},        // the save
        {"Workbook method 284", 1, false},
        {"Workbook put 298", 0, true},           // the save's last step
        {"Workbook put 298", 2, false},
        {"Workbook method 277", 0, false},       // the close itself
    };
    for (const auto& c : cases) {
        const std::string label = std::string(c.failAt) + ", show " + std::to_string(c.show);
        RecorderLog log;
        log.failAt = c.failAt;
        RecorderScope scope(&log);
        MessageCapture capture;
        CStringArray fields = Array({"A", "B"});
        CStringArray values = Array({"1", "2", "3", "4"});
        // Borders are switched on in every case, because without them the 1067 call would never be
        // made and its case could not fail.
        EXPECT_EQ(KestoExportToExcel(W((dir / "f.xlsx").string()), &fields, &values, nullptr, nullptr, c.show, 1),
                  -100)
            << label;
        // Keeps the size() - 2 below from wrapping round. The earliest failure, adding the
        // workbook, is already the second call after the Application's 572.
        ASSERT_GE(log.calls.size(), 2u);
        if (c.closed) {
            // rfind with position 0 matches only at the start of the line, the same test the
            // recorder uses to choose the failing call.
            EXPECT_EQ(log.calls[log.calls.size() - 2].rfind(c.failAt, 0), 0u) << label;
            EXPECT_EQ(log.calls.back(), "Workbook method 277(missing, missing, missing)") << label;
        } else {
            // The failing call is the last one recorded, so nothing was sent after it. For 277
            // this also means that a failed close is not tried again.
            EXPECT_EQ(log.calls.back().rfind(c.failAt, 0), 0u) << label;
        }
        // Objects obtained before the failure have to be released on this way out as well.
        EXPECT_EQ(log.live, 0) << label;
        EXPECT_TRUE(capture.messages().empty()) << label;
        EXPECT_FALSE(ComInitialised()) << label;
    }
}

TEST(ExcelExport, RefusalsComeBeforeAnythingIsStarted) {
    RecorderLog log;
    log.ignorePuts = true;
    RecorderScope scope(&log);
    // 513 columns and 64001 records are each one past the largest size that
    // LargestTablesAreAccepted lets through, so the two tests together pin the limits from both
    // sides.
    Table wide = Sized(513, 0);
    Table tall = Sized(1, 64001);
    Table odd = Sized(3, 0);
    // Seven values over three fields leave one over after two full records, and the two values of
    // the next table do not fill even one.
    odd.values = Array({"1", "2", "3", "4", "5", "6", "7"});
    Table fewer = Sized(3, 0);
    fewer.values = Array({"1", "2"});
    Table none;
    // A value without any field. A record count taken by dividing by the number of fields would
    // divide by zero here, so this has to be refused first.
    none.values = Array({"1"});
    struct Case {
        const char* name;
        Table* table;
        int result;
        const char* message;
    } cases[] = {
        {"513 columns", &wide, -2, kTooLarge},
        {"64001 records", &tall, -2, kTooLarge},
        {"7 values for 3 fields", &odd, -1, kMismatch},
        {"2 values for 3 fields", &fewer, -1, kMismatch},
        {"no fields", &none, -1, kMismatch},
    };
    for (const auto& c : cases) {
        // A new capture for each case, so that the count of one message belongs to this case
        // alone.
        MessageCapture capture;
        EXPECT_EQ(KestoExportToExcel(_T("x.xlsx"), &c.table->fields, &c.table->values, nullptr, nullptr, 0, 1),
                  c.result)
            << c.name;
        ASSERT_EQ(capture.messages().size(), 1u) << c.name;
        EXPECT_EQ(capture.messages()[0].text, c.message);
        EXPECT_EQ(capture.messages()[0].style, MB_OK);
        EXPECT_FALSE(ComInitialised()) << c.name;
    }
    // Null pointers: refused at once, without a message.
    MessageCapture capture;
    // A valid table, so that the null pointer is the only possible reason for each refusal.
    Table t = Sized(1, 1);
    EXPECT_EQ(KestoExportToExcel(nullptr, &t.fields, &t.values, nullptr, nullptr, 0, 0), -1);
    EXPECT_EQ(KestoExportToExcel(_T("x.xlsx"), nullptr, &t.values, nullptr, nullptr, 0, 0), -1);
    EXPECT_EQ(KestoExportToExcel(_T("x.xlsx"), &t.fields, nullptr, nullptr, nullptr, 0, 0), -1);
    EXPECT_TRUE(capture.messages().empty());
    // One log serves all the cases above, so a single zero shows that none of them got as far as
    // creating the server.
    EXPECT_EQ(log.started, 0);
}

TEST(ExcelExport, LargestTablesAreAccepted) {
    TempDir dir;
    struct Case {
        int columns, records;
    } cases[] = {{512, 2}, {1, 64000}};
    for (const auto& c : cases) {
        RecorderLog log;
        // Cell puts are only counted, not written down, which spares the log up to 64001 lines.
        // Width puts have another member number and are still recorded.
        log.ignorePuts = true;
        RecorderScope scope(&log);
        MessageCapture capture;
        Table t = Sized(c.columns, c.records);
        EXPECT_EQ(KestoExportToExcel(W((dir / "big.xlsx").string()), &t.fields, &t.values, nullptr, nullptr, 0, 0), 0);
        // The extra row is the captions: 512 * (2 + 1) = 1536 puts for the wide table and 1 *
        // (64000 + 1) = 64001 for the tall one.
        EXPECT_EQ(log.puts, static_cast<long long>(c.columns) * (c.records + 1));
        EXPECT_EQ(Matching(log.calls, " 242(").size(), static_cast<size_t>(c.columns));
        EXPECT_TRUE(capture.messages().empty());
    }
}

// The blocks share one capture, so its messages add up: one after the first block, two after the
// second. Each block must leave COM uninitialised, or the next would start in the wrong state.
TEST(ExcelExport, ComStates) {
    MessageCapture capture;
    Table t = Sized(1, 1);
    {
        // No server under the program id: -4 after its message.
        RecorderScope none(nullptr);
        EXPECT_EQ(KestoExportToExcel(_T("x.xlsx"), &t.fields, &t.values, nullptr, nullptr, 0, 0), -4);
        ASSERT_EQ(capture.messages().size(), 1u);
        EXPECT_EQ(capture.messages()[0].text, "创建Excel服务失败!");
        EXPECT_FALSE(ComInitialised());
    }
    RecorderLog log;
    RecorderScope scope(&log);
    {
        // A thread in the multithreaded apartment: -3 after its message.
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        EXPECT_EQ(KestoExportToExcel(_T("x.xlsx"), &t.fields, &t.values, nullptr, nullptr, 0, 0), -3);
        ASSERT_EQ(capture.messages().size(), 2u);
        EXPECT_EQ(capture.messages()[1].text, "初始化COM支持库失败!");
        CoUninitialize();
        // The refusal comes before the server is created, so the recorder registered above was
        // never started.
        EXPECT_EQ(log.started, 0);
    }
    {
        // A thread already in a single-threaded apartment keeps it.
        TempDir dir;
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        EXPECT_EQ(KestoExportToExcel(W((dir / "a.xlsx").string()), &t.fields, &t.values, nullptr, nullptr, 0, 0), 0);
        // Still initialised: the export gave back only the initialisation it added itself. After
        // the test's own CoUninitialize nothing may remain, which shows that the export left no
        // count behind either.
        EXPECT_TRUE(ComInitialised());
        CoUninitialize();
        EXPECT_FALSE(ComInitialised());
    }
}

// Only a file that another program holds is in use: the message, no save,
// and -100 (the workbook was not saved). Every other probe failure goes on
// to the save, which is the one to fail where the file cannot be written.
TEST(ExcelExport, InUseProbe) {
    TempDir dir;
    std::filesystem::create_directories(dir / "folder.xlsx");
    WriteBytes(dir / "readonly.xlsx", "x");
    std::filesystem::permissions(dir / "readonly.xlsx", std::filesystem::perms::owner_read);
    // A single file name of 4100 characters, over the 4,096 limit whatever the folder's own
    // length.
    const std::string tooLong = (dir / std::string(4100, 'l')).string();
    struct Case {
        const char* name;
        std::string target;
        bool hold;
    } cases[] = {
        {"held by a text output file", (dir / "held.xlsx").string(), true},
        {"in a missing folder", (dir / "missing" / "x.xlsx").string(), false},
        {"a folder", (dir / "folder.xlsx").string(), false},
        {"a read-only file", (dir / "readonly.xlsx").string(), false},
        {"a path over 4,096 characters", tooLong, false},
        {"missing file", (dir / "new.xlsx").string(), false},
    };
    for (const auto& c : cases) {
        RecorderLog log;
        RecorderScope scope(&log);
        MessageCapture capture;
        // Declared inside the loop, so its destructor closes the held file at the end of the case.
        // It has to stay open during the export, or the probe would find the file free.
        CStdioFile holder;
        if (c.hold) {
            ASSERT_TRUE(holder.Open(W(c.target), CFile::modeCreate | CFile::modeWrite | CFile::typeText));
        }
        Table t = Sized(1, 1);
        // The recording program saves whatever it is asked to.
        EXPECT_EQ(KestoExportToExcel(W(c.target), &t.fields, &t.values, nullptr, nullptr, 0, 0), c.hold ? -100 : 0)
            << c.name;
        // In the held case both the save and the 298 put that follows it are skipped, while the
        // close below is still sent.
        EXPECT_EQ(Matching(log.calls, " 284(").size(), c.hold ? 0u : 1u) << c.name;
        EXPECT_EQ(Matching(log.calls, " 298(").size(), c.hold ? 0u : 1u) << c.name;
        // Closed, unsaved, either way.
        EXPECT_EQ(Matching(log.calls, " 277(").size(), 1u) << c.name;
        if (!c.hold) {
            EXPECT_TRUE(capture.messages().empty()) << c.name;
            continue;
        }
        ASSERT_EQ(capture.messages().size(), 1u) << c.name;
        // The message carries the full target path as UTF-8, between two fixed pieces of text.
        EXPECT_EQ(capture.messages()[0].text, "文件" + c.target + "可能正被其它程序使用。保存失败！");
        EXPECT_EQ(capture.messages()[0].caption, "Kesto");
        EXPECT_EQ(capture.messages()[0].style, 0x10u);
    }
}

}  // namespace
