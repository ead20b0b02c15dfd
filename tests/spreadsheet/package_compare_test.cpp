// The server's workbook package beside libxlsxwriter's for the same
// workbooks, part by part (read_package.py compare lists what may differ
// and why).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "spreadsheet/package/package.h"
#include "tests/spreadsheet/xlsxwriter_witness.h"
#include "tests/support.h"

using kesto::spreadsheet::Edge;
using kesto::spreadsheet::kAutomaticColour;
using kesto::spreadsheet::kMaxColumns;
using kesto::spreadsheet::Sheet;
namespace Line = kesto::spreadsheet::Line;
using kesto::test::TempDir;

namespace {

// A sheet and the UTF-8 of each text put into it, for the witness.
struct Workbook {
    Sheet sheet{CString(_T("Sheet1"))};
    // Keyed by row and column, both counted from 1 as in the sheet; a cell whose text is empty has
    // no entry.
    std::map<std::pair<int, int>, std::string> texts;

    // A refused text fails the assertion and returns from here before the map changes, so the map
    // holds only what the sheet took; the caller still runs on.
    void Put(int row, int column, const std::string& utf8) {
        CString text = CString::FromUtf8(utf8);
        ASSERT_EQ(sheet.SetText(row, column, text.GetString(), text.GetLength()), kesto::spreadsheet::Refusal::kNone);
        if (utf8.empty()) texts.erase({row, column});
        else texts[{row, column}] = utf8;
    }
};

// What the export makes of a table: the text format on the whole sheet,
// captions and records, widths, and on request a border around each cell
// of the block (which reaches one column past the written ones here, as
// with a field left out).
void ExportLike(Workbook& w, bool border) {
    // A format on whole columns does not count as use: the empty table below sets the same one and
    // still expects A1.
    w.sheet.SetColumnsFormat(1, kMaxColumns, CString(_T("@")));
    const char* captions[] = {"Code", "名称", "A & B <c>"};
    for (int c = 1; c <= 3; ++c) w.Put(1, c, captions[c - 1]);
    for (int r = 2; r <= 30; ++r) {
        w.Put(r, 1, "00" + std::to_string(r));
        // Rows 3, 6 and so on up to 30 get an empty text here.
        w.Put(r, 2, r % 3 ? "北京 " + std::to_string(r) : "");
        // Rows 5, 10 and so on carry a tab, a line feed, a carriage return and control characters;
        // the others have white space at both ends.
        w.Put(r, 3, r % 5 ? " lead, trail\t" : "tab\there\nline\x01\x1f\r");
    }
    w.sheet.SetColumnsWidth(1, 1, 5);
    w.sheet.SetColumnsWidth(2, 2, 0);
    w.sheet.SetColumnsWidth(3, 3, 20);
    if (border) {
        for (int c = 1; c <= 4; ++c) {
            for (int r = 1; r <= 30; ++r) w.sheet.BorderAround(r, c, Edge{Line::kThin, 0});
        }
    }
}

struct Case {
    const char* name;
    std::function<void(Workbook&)> fill;
    // Handed to the reader script as the range to expect. The borders in column 4 make it A1:D30
    // in the first case; without them it ends at C.
    const char* usedRange;
} const kCases[] = {
    {"the export's table with borders", [](Workbook& w) { ExportLike(w, true); }, "A1:D30"},
    {"the export's table without borders", [](Workbook& w) { ExportLike(w, false); }, "A1:C30"},
    {"an empty table", [](Workbook& w) { w.sheet.SetColumnsFormat(1, kMaxColumns, CString(_T("@"))); }, "A1"},
    {"no formats or widths at all",
     [](Workbook& w) {
         w.Put(2, 2, "plain");
         w.Put(3, 5, "\xF0\x9F\x98\x80 astral");
         w.Put(3, 4, "x");
         // Put and then emptied, so the map forgets the cell as well.
         w.Put(3, 4, "");
     },
     "B2:E3"},
    {"every line style, automatic and given colours",
     [](Workbook& w) {
         // The style's value doubles as its row, so the styles fill rows 1 to 13.
         for (uint8_t line = Line::kThin; line <= Line::kSlantDashDot; ++line) {
             w.sheet.BorderAround(line, 1, Edge{line, kAutomaticColour});
             w.sheet.BorderAround(line, 2, Edge{line, 0xFF0000u});
             w.sheet.BorderAround(line, 3, Edge{line, 0x000000u});
             // Only column 2 gets a text; columns 1 and 3 are in the range by their borders alone.
             w.Put(line, 2, "b");
         }
     },
     "A1:C13"},
    {"number formats on cells and on column runs",
     [](Workbook& w) {
         w.sheet.SetColumnsFormat(2, 3, CString(_T("0.00")));
         w.sheet.SetCellFormat(1, 1, CString(_T("@")));
         w.sheet.SetCellFormat(2, 1, CString(_T("yyyy-mm-dd \"q\" & <x>")));
         // Nothing else is set in column 6, so this cell's format alone takes the range to F.
         w.sheet.SetCellFormat(4, 6, CString(_T("General")));
         w.Put(1, 1, "text");
         w.Put(1, 2, "1.5");
         w.Put(5, 3, "2");
         w.sheet.BorderAround(5, 3, Edge{Line::kDouble, 0x008000u});
         // These widths reach column 11, yet the range still ends at F.
         w.sheet.SetColumnsWidth(5, 9, 0.5);
         w.sheet.SetColumnsWidth(10, 10, 255);
         w.sheet.SetColumnsWidth(11, 11, 8.43);
     },
     "A1:F5"},
};

TEST(WorkbookPackage, PartsMatchLibxlsxwriters) {
    if (std::system("/usr/bin/python3 -c 'import openpyxl' 2>/dev/null") != 0) GTEST_SKIP() << "no /usr/bin/python3";
    TempDir dir;
    const std::string reader = (kesto::test::SourceDir() / "tests/spreadsheet/read_package.py").string();
    for (const auto& c : kCases) {
        Workbook w;
        c.fill(w);
        const auto ours = dir / "ours.xlsx", theirs = dir / "theirs.xlsx";
        // Each case reuses both paths; without O_TRUNC a shorter package would keep the tail of
        // the one before.
        int fd = ::open(ours.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        std::string error;
        // Expected rather than asserted, so that a failure still reaches the close below.
        EXPECT_TRUE(kesto::spreadsheet::WritePackage(w.sheet, fd, &error)) << c.name << ": " << error;
        ::close(fd);
        ASSERT_TRUE(kesto::test::WriteWithLibxlsxwriter(w.sheet, w.texts, theirs.string())) << c.name;
        std::string command = "/usr/bin/python3 '" + reader + "' compare '" + ours.string() + "' '" +
                              theirs.string() + "' " + c.usedRange + " 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string out;
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        // The output is read to its end first, so the script cannot block on a full pipe; the
        // status is zero only when it exits with 0.
        EXPECT_EQ(pclose(pipe), 0) << c.name << ":\n" << out;
    }
}

}  // namespace
