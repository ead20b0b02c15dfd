// Exhausted memory at every allocation of each of the four exports, the
// workbook's save included: the Nth allocation of the platform layer fails,
// for N = 1, 2, 3... until a call runs through. Each failing call ends as
// the export's own failure (the workbook export's -100, the report images'
// 0) or with CMemoryException reaching the host; never otherwise, and a
// workbook export that fails leaves nothing in its folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "frame/kesto.h"
#include "tests/support.h"

using kesto::test::AllocationFailure;
using kesto::test::Array;
using kesto::test::LocaleScope;
using kesto::test::TempDir;
using kesto::test::W;

namespace {

// Messages are counted, not kept: keeping them would allocate while the
// failures are in force.
int g_messages = 0;
int CountMessage(LPCWSTR, LPCWSTR, UINT, void*) {
    ++g_messages;
    return IDOK;
}

TEST(Exports, ExhaustedMemoryAtEveryAllocation) {
    LocaleScope locale("C.UTF-8");
    if (!locale.ok()) GTEST_SKIP() << "the C.UTF-8 locale is not installed";
    TempDir dir;
    CStringArray fields = Array({"Code", "名称", "Skip"});
    CStringArray values = Array({"007", "一", "x", "", "two words", "y", "3", "", ""});
    CStringArray description = Array({"align=right", "line"});
    int widths[] = {6, 8, -1};
    const CString txt = W((dir / "t.txt").string()), page = W((dir / "html" / "r.htm").string());
    const CString workbook = W((dir / "xlsx" / "w.xlsx").string());
    std::filesystem::create_directories(dir / "html");
    std::filesystem::create_directories(dir / "xlsx");
    struct Case {
        const char* what;
        std::function<int()> call;
        int success, failure;  // the results; a failure may instead raise
    } cases[] = {
        {"KestoDrawList", [&] {
             CStringArray lines;
             return KestoDrawList(_T("T"), &fields, &values, widths, &lines, 1);
         }, 1, 0},
        {"KestoExportToTxt", [&] { return KestoExportToTxt(txt, _T("T"), &fields, &values, nullptr, 1); }, 1, 0},
        // The images are written anew each time (the folder is emptied).
        {"KestoExportToHtml", [&] { return KestoExportToHtml(page, _T("T"), &description, &fields, &values); }, 1, 0},
        {"KestoExportToExcel", [&] {
             return KestoExportToExcel(workbook, &fields, &values, nullptr, widths, 0, 1);
         }, 0, -100},
    };
    const auto previous = KestoSetMessageHandler(&CountMessage, nullptr);
    for (const auto& c : cases) {
        long n = 1;
        for (;; ++n) {
            for (const char* folder : {"html", "xlsx"}) {
                std::filesystem::remove_all(dir / folder);
                std::filesystem::create_directories(dir / folder);
            }
            int result = 12345;
            bool raised = false, failed = false;
            {
                AllocationFailure failure = AllocationFailure::Nth(n);
                try {
                    result = c.call();
                } catch (const CMemoryException&) {
                    raised = true;
                } catch (const CException&) {
                    ADD_FAILURE() << c.what << ": another CException at allocation " << n;
                }
                failed = failure.failed();
            }
            if (!failed) {
                EXPECT_FALSE(raised) << c.what;
                EXPECT_EQ(result, c.success) << c.what;
                break;
            }
            EXPECT_TRUE(raised || result == c.failure) << c.what << ": allocation " << n << " gave " << result;
            if (c.success == 0) {
                // The workbook export catches everything itself, and a save
                // that failed leaves nothing beside where it would be.
                EXPECT_FALSE(raised) << c.what << ": allocation " << n;
                EXPECT_TRUE(std::filesystem::is_empty(dir / "xlsx")) << c.what << ": allocation " << n;
            }
        }
        EXPECT_GT(n, 5) << c.what << " allocates for its table";
    }
    KestoSetMessageHandler(previous == &CountMessage ? nullptr : previous, nullptr);
    // A whole workbook at the end.
    EXPECT_GT(std::filesystem::file_size(dir / "xlsx" / "w.xlsx"), 1000u);
}

}  // namespace
