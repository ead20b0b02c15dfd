// Real workbooks from the built-in server, read back by an independent
// reader (openpyxl, see read_xlsx.py).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <sstream>
#include <thread>

#include "frame/kesto.h"
#include "platform/detail/dispatch.h"
#include "platform/file.h"
#include "tests/excel/recorder.h"
#include "tests/support.h"
#include "tests/witness.h"

using kesto::test::Array;
using kesto::test::MessageCapture;
using kesto::test::ReadBytes;
using kesto::test::TempDir;
using kesto::test::W;
using kesto::test::WriteBytes;

namespace {

// Runs a reader (openpyxl's by default); its lines, or an empty list when
// it could not run.
std::vector<std::string> ReadBack(const std::filesystem::path& file, const std::string& extent,
                                  const char* reader = KESTO_READ_XLSX) {
    std::string command = "/usr/bin/python3 '" + std::string(reader) + "' '" + file.string() + "' " + extent + " 2>&1";
    std::vector<std::string> lines;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return lines;
    std::string all;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) all.append(buffer, n);
    if (pclose(pipe) != 0) {
        ADD_FAILURE() << all;
        return lines;
    }
    std::istringstream in(all);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Line by line, each shown cut short (one text is 32,767 characters).
void ExpectLines(const std::vector<std::string>& lines, const std::vector<std::string>& expected) {
    EXPECT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < std::min(lines.size(), expected.size()); ++i) {
        EXPECT_TRUE(lines[i] == expected[i]) << "line " << i << ":\n  read     " << lines[i].substr(0, 160)
                                             << "\n  expected " << expected[i].substr(0, 160);
    }
}

bool HaveReader() { return std::system("/usr/bin/python3 -c 'import openpyxl' 2>/dev/null") == 0; }
bool HaveCalc() { return std::system("command -v soffice >/dev/null 2>&1") == 0; }

// The text as the reader's JSON writes it (ASCII only, \uXXXX escapes).
std::string Json(const CString& text) {
    static const char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (int i = 0; i < text.GetLength(); ++i) {
        unsigned c = text[i];
        switch (c) {
        case '"': out += "\\\""; continue;
        case '\\': out += "\\\\"; continue;
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        case '\t': out += "\\t"; continue;
        case '\b': out += "\\b"; continue;
        case '\f': out += "\\f"; continue;
        default: break;
        }
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xF];
        }
    }
    return out + "\"";
}

std::string Cell(const std::string& at, const CString* text, bool border) {
    std::string b = border ? "thin thin thin thin" : "- - - -";
    // An empty cell inside the block is written for its border, and takes
    // the sheet's text format with it.
    if (!text) return at + (border ? " null n @ " : " null n General ") + b;
    return at + " " + Json(*text) + " s @ " + b;
}

TEST(ExcelWorkbook, GivenWidthsTextsAndBorders) {
    KESTO_REQUIRE_WITNESS(HaveReader(), "openpyxl");
    TempDir dir;
    const auto path = dir / "given.xlsx";
    MessageCapture capture;
    // Five fields, the second left out; texts that a writer could lose.
    CString control(_T("a\x01" "b\rc\td\ne\x1f"));
    CString nul(_T("x"));
    nul += static_cast<WCHAR>(0);
    nul += _T("y");
    CString surrogates(_T("\xD83D\xDE00 lone \xD800!"));
    CString longest;
    longest.AppendRepeated(u'z', 32767);
    const std::vector<CString> texts = {
        _T("Code"), _T("Skip"), _T("Zero"), _T("名称"), _T("_x0041_"),
        _T("007"), _T("gone"), control, _T(" lead and trail "), _T("_X0041_ and _x004"),
        _T(""), _T("gone"), nul, surrogates, longest,
    };
    CStringArray fields, values;
    for (size_t i = 0; i < texts.size(); ++i) (i < 5 ? fields : values).Add(texts[i]);
    int widths[] = {5, -1, 0, 25, 7};
    ASSERT_EQ(KestoExportToExcel(W(path.string()), &fields, &values, nullptr, widths, 0, 1), 0);
    EXPECT_TRUE(capture.messages().empty());

    auto lines = ReadBack(path, "3 6");
    const CString* t = texts.data();
    const std::vector<std::string> expected = {
        "sheets [\"Sheet1\"]",
        Cell("A1", &t[0], true), Cell("B1", &t[2], true), Cell("C1", &t[3], true), Cell("D1", &t[4], true),
        Cell("E1", nullptr, true), Cell("F1", nullptr, false),
        Cell("A2", &t[5], true), Cell("B2", &t[7], true), Cell("C2", &t[8], true), Cell("D2", &t[9], true),
        Cell("E2", nullptr, true), Cell("F2", nullptr, false),
        // An empty text makes an empty cell, bordered all the same.
        Cell("A3", nullptr, true), Cell("B3", &t[12], true), Cell("C3", &t[13], true), Cell("D3", &t[14], true),
        Cell("E3", nullptr, true), Cell("F3", nullptr, false),
        // Widths as the file stores them (characters plus the cell margin).
        "col 1 1 5.7109375 False", "col 2 2 0.0 True", "col 3 3 20.7109375 False", "col 4 4 7.7109375 False",
        "col 5 16384 9.140625 False",
    };
    ExpectLines(lines, expected);
}

TEST(ExcelWorkbook, ComputedWidthsAndReplacing) {
    KESTO_REQUIRE_WITNESS(HaveReader(), "openpyxl");
    TempDir dir;
    const auto path = dir / "computed.xlsx";
    WriteBytes(path, "an earlier file");
    CStringArray fields = Array({"Id", "", "A caption"});
    CStringArray values = Array({"12345", "", "x", "1", "", std::string(30, 'y')});
    ASSERT_EQ(KestoExportToExcel(W(path.string()), &fields, &values, nullptr, nullptr, 0, 0), 0);
    // The new file took the old one's place; nothing else is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    auto lines = ReadBack(path, "3 3");
    ASSERT_FALSE(lines.empty());
    std::vector<std::string> cols(lines.end() - 4, lines.end());
    EXPECT_EQ(cols, (std::vector<std::string>{"col 1 1 5.7109375 False", "col 2 2 0.0 True",
                                               "col 3 3 20.7109375 False", "col 4 16384 9.140625 False"}));
    EXPECT_EQ(lines[1], "A1 \"Id\" s @ - - - -");
    EXPECT_EQ(lines[2], "B1 null n General - - - -");
}

TEST(ExcelWorkbook, FailedSaveKeepsTheEarlierFile) {
    TempDir dir;
    const auto path = dir / "keep.xlsx";
    WriteBytes(path, "an earlier file");
    CStringArray fields = Array({"A"});
    CStringArray values = Array({"1"});
    // A given width of -2 is passed on, and the program refuses it.
    int widths[] = {-2};
    EXPECT_EQ(KestoExportToExcel(W(path.string()), &fields, &values, nullptr, widths, 0, 0), -100);
    EXPECT_TRUE(ReadBytes(path) == "an earlier file");
    // A folder that cannot be written in: the save fails, nothing is left.
    std::filesystem::create_directories(dir / "ro");
    std::filesystem::permissions(dir / "ro", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    if (::access((dir / "ro").c_str(), W_OK) != 0) {
        EXPECT_EQ(KestoExportToExcel(W((dir / "ro" / "x.xlsx").string()), &fields, &values, nullptr, nullptr, 0, 0),
                  -100);
        EXPECT_TRUE(std::filesystem::is_empty(dir / "ro"));
    }
}

// A save that fails in the server (a missing folder, a folder at the
// target) still closes the workbook there when it is not shown, and the
// server takes the close; a shown one stays open. The result is -100.
TEST(ExcelWorkbook, FailedSaveStillClosesTheWorkbook) {
    TempDir dir;
    std::filesystem::create_directories(dir / "folder.xlsx");
    CStringArray fields = Array({"A"});
    CStringArray values = Array({"1"});
    for (const char* target : {"missing/x.xlsx", "folder.xlsx"}) {
        for (int show : {0, 1}) {
            const std::string label = std::string(target) + ", show " + std::to_string(show);
            kesto::test::SpyScope spy;
            EXPECT_EQ(KestoExportToExcel(W((dir / target).string()), &fields, &values, nullptr, nullptr, show, 0),
                      -100)
                << label;
            std::vector<std::string> end(spy.calls().end() - std::min<size_t>(spy.calls().size(), 2),
                                         spy.calls().end());
            if (show) {
                EXPECT_EQ(end.back(), "284 method failed") << label;
            } else {
                EXPECT_EQ(end, (std::vector<std::string>{"284 method failed", "277 method ok"})) << label;
            }
        }
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
    EXPECT_TRUE(std::filesystem::is_empty(dir / "folder.xlsx"));
}

// A target that is in use, or that cannot be written, is left as it was,
// and the export says the workbook was not saved (-100); only the file
// another program holds gets the in-use message.
TEST(ExcelWorkbook, TargetsThatAreNotSaved) {
    TempDir dir;
    CStringArray fields = Array({"A"});
    CStringArray values = Array({"1"});
    const auto held = dir / "held.xlsx";
    CStdioFile holder;
    ASSERT_TRUE(holder.Open(W(held.string()), CFile::modeCreate | CFile::modeWrite | CFile::typeText));
    holder.WriteString(_T("the holder's text"));
    holder.Flush();
    std::filesystem::create_directories(dir / "folder.xlsx");
    ASSERT_EQ(::mkfifo((dir / "fifo.xlsx").c_str(), 0644), 0);
    const bool device = ::mknod((dir / "full.xlsx").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;
    WriteBytes(dir / "readonly.xlsx", "read-only");
    std::filesystem::permissions(dir / "readonly.xlsx", std::filesystem::perms::owner_read);
    struct Case {
        std::string target;
        bool message;
    } cases[] = {
        {held.string(), true},
        {(dir / "none" / "x.xlsx").string(), false},
        {(dir / "folder.xlsx").string(), false},
        {(dir / "fifo.xlsx").string(), false},
        {(dir / "full.xlsx").string(), false},
        {(dir / "readonly.xlsx").string(), false},
        {(dir / std::string(4100, 'l')).string(), false},
    };
    for (const auto& c : cases) {
        if (!device && c.target == (dir / "full.xlsx").string()) continue;
        MessageCapture capture;
        EXPECT_EQ(KestoExportToExcel(W(c.target), &fields, &values, nullptr, nullptr, 0, 0), -100) << c.target;
        ASSERT_EQ(capture.messages().size(), c.message ? 1u : 0u) << c.target;
        if (c.message) {
            EXPECT_EQ(capture.messages()[0].text, "文件" + c.target + "可能正被其它程序使用。保存失败！");
        }
    }
    holder.Close();
    EXPECT_EQ(ReadBytes(held), "the holder's text");
    EXPECT_EQ(ReadBytes(dir / "readonly.xlsx"), "read-only");
    EXPECT_TRUE(std::filesystem::is_empty(dir / "folder.xlsx"));
    EXPECT_TRUE(std::filesystem::is_fifo(dir / "fifo.xlsx"));
    if (device) {
        EXPECT_TRUE(std::filesystem::is_character_file(dir / "full.xlsx"));
    }
    // Nothing but what was there: no temporary file is left.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), device ? 5 : 4);
}

TEST(ExcelWorkbook, CallsOnTwoThreadsStandApart) {
    TempDir dir;
    CStringArray fields = Array({"a", "b", "c"});
    CStringArray values;
    for (int i = 0; i < 3 * 2000; ++i) values.Add(CString(_T("v")));
    int results[2] = {-1, -1};
    std::thread first([&] {
        results[0] = KestoExportToExcel(W((dir / "1.xlsx").string()), &fields, &values, nullptr, nullptr, 0, 1);
    });
    std::thread second([&] {
        results[1] = KestoExportToExcel(W((dir / "2.xlsx").string()), &fields, &values, nullptr, nullptr, 0, 1);
    });
    first.join();
    second.join();
    EXPECT_EQ(results[0], 0);
    EXPECT_EQ(results[1], 0);
    // The same table makes the same parts; only the zip's time stamps may differ.
    EXPECT_EQ(std::filesystem::file_size(dir / "1.xlsx"), std::filesystem::file_size(dir / "2.xlsx"));
}

// BorderAround's line styles, weights and colours, driven on the server
// directly and read back.
TEST(ExcelWorkbook, BorderStylesAndColours) {
    KESTO_REQUIRE_WITNESS(HaveReader(), "openpyxl");
    TempDir dir;
    const auto path = dir / "borders.xlsx";
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    {
        const BYTE* none = reinterpret_cast<const BYTE*>(VTS_NONE);
        const BYTE* v = reinterpret_cast<const BYTE*>(VTS_VARIANT);
        const BYTE* vv = reinterpret_cast<const BYTE*>(VTS_VARIANT VTS_VARIANT);
        const BYTE* border = reinterpret_cast<const BYTE*>(VTS_VARIANT VTS_I4 VTS_I4 VTS_VARIANT);
        COleVariant missing(DISP_E_PARAMNOTFOUND, VT_ERROR);
        COleDispatchDriver app, books, book, sheets, sheet, cells;
        ASSERT_TRUE(app.CreateDispatch(_T("Excel.Application")));
        LPDISPATCH d;
        app.InvokeHelper(572, DISPATCH_PROPERTYGET, VT_DISPATCH, &d, none);
        books.AttachDispatch(d);
        books.InvokeHelper(181, DISPATCH_METHOD, VT_DISPATCH, &d, v, &missing);
        book.AttachDispatch(d);
        book.InvokeHelper(494, DISPATCH_PROPERTYGET, VT_DISPATCH, &d, none);
        sheets.AttachDispatch(d);
        COleVariant name(_T("sheet1"));
        sheets.InvokeHelper(170, DISPATCH_PROPERTYGET, VT_DISPATCH, &d, v, &name);
        sheet.AttachDispatch(d);
        sheet.InvokeHelper(238, DISPATCH_PROPERTYGET, VT_DISPATCH, &d, none);
        cells.AttachDispatch(d);
        struct Case {
            LONG row, lineStyle, weight, colourIndex;
            bool hasColour;
            ULONG colour;  // blue, green, red from the high byte down
        } cases[] = {
            {1, 1, 2, 1, true, 0},                   // the export's own: thin black
            {2, -4115, -4138, 3, false, 0},          // dashed, medium, palette red
            {3, -4118, 2, -4105, false, 0},          // dotted, automatic colour
            {4, 1, 4, 1, true, 0x00FF0000},          // thick, colour blue wins over the index
            {5, -4119, 2, 10, false, 0},             // double, palette green
        };
        for (const auto& c : cases) {
            COleVariant row(c.row), column(1);
            VARIANT out;
            cells.InvokeHelper(170, DISPATCH_PROPERTYGET, VT_VARIANT, &out, vv, &row, &column);
            COleDispatchDriver cell(out.pdispVal);
            COleVariant lineStyle(c.lineStyle);
            COleVariant colour = c.hasColour ? COleVariant(static_cast<LONG>(c.colour), VT_UI4) : missing;
            VARIANT ignored;
            cell.InvokeHelper(1067, DISPATCH_METHOD, VT_VARIANT, &ignored, border, &lineStyle, c.weight,
                              c.colourIndex, &colour);
            VariantClear(&ignored);
        }
        COleVariant file(W(path.string()));
        book.InvokeHelper(284, DISPATCH_METHOD, VT_EMPTY, nullptr, v, &file);
    }
    CoUninitialize();
    auto lines = ReadBack(path, "--borders A1 A2 A3 A4 A5 A6");
    ExpectLines(lines, {
                           "A1 thin:FF000000 thin:FF000000 thin:FF000000 thin:FF000000",
                           "A2 mediumDashed:FFFF0000 mediumDashed:FFFF0000 mediumDashed:FFFF0000 mediumDashed:FFFF0000",
                           "A3 dotted:auto dotted:auto dotted:auto dotted:auto",
                           "A4 thick:FF0000FF thick:FF0000FF thick:FF0000FF thick:FF0000FF",
                           "A5 double:FF008000 double:FF008000 double:FF008000 double:FF008000",
                           "A6 -:- -:- -:- -:-",
                       });
}

// Two independent readers, openpyxl and LibreOffice (through CSV), find
// every cell's text as it went in.
TEST(ExcelWorkbook, TwoReadersAgreeCellByCell) {
    KESTO_REQUIRE_WITNESS(HaveReader(), "openpyxl");
    KESTO_REQUIRE_WITNESS(HaveCalc(), "LibreOffice");
    TempDir dir;
    const auto path = dir / "readers.xlsx";
    CString control(_T("a\x01" "b\tc\x1f"));
    CString longest;
    longest.AppendRepeated(u'w', 32767);
    CString nearLimit;
    nearLimit.AppendRepeated(u'a', 32760);
    nearLimit += _T("_x0041_");
    CString nul(_T("x"));
    nul += static_cast<WCHAR>(0);
    nul += _T("y");
    // (A lone surrogate has no UTF-8 form: LibreOffice's CSV cannot carry
    // it, and openpyxl alone reads those back, in GivenWidthsTextsAndBorders.)
    const std::vector<CString> texts = {
        _T("Code"), _T("名称"), _T("Quote \"and\" comma, here"), _T("Lines"),
        _T("007"), _T("中文 and ASCII"), _T(" lead and trail "), _T("one\ntwo\r\nthree"),
        _T("_x0041_"), _T("_x0041_\x01"), _T("_X0041_ and _x004"), _T("\xD83D\xDE00 pair"),
        _T("=1+1"), _T("1e5"), _T("TRUE"), _T("-0"),
        control, longest, nearLimit, _T("&<>' lone\rCR"),
        nul, _T("\xFFFE\xFFFF"), _T("_x005F_x0041_"), _T(""),
    };
    CStringArray fields, values;
    for (size_t i = 0; i < texts.size(); ++i) (i < 4 ? fields : values).Add(texts[i]);
    ASSERT_EQ(KestoExportToExcel(W(path.string()), &fields, &values, nullptr, nullptr, 0, 0), 0);
    const auto calc = ReadBack(path, "6 4", KESTO_READ_CALC);
    const auto xlsx = ReadBack(path, "6 4");
    const char* columns = "ABCD";
    std::vector<std::string> expected, calcExpected;
    for (size_t i = 0; i < texts.size(); ++i) {
        const std::string at = std::string(1, columns[i % 4]) + std::to_string(i / 4 + 1) + " ";
        expected.push_back(at + Json(texts[i]));
        // LibreOffice keeps the lines of a cell as paragraphs: a CR LF
        // comes back as one LF (a lone CR stays).
        CString folded = texts[i];
        folded.Replace(_T("\r\n"), _T("\n"));
        calcExpected.push_back(at + Json(folded));
    }
    ExpectLines(calc, calcExpected);
    // openpyxl's lines carry the type, format and borders after the text.
    ASSERT_GE(xlsx.size(), expected.size() + 1);
    for (size_t i = 0; i < expected.size(); ++i) {
        // An empty text makes no cell.
        const std::string text = texts[i].IsEmpty() ? expected[i].substr(0, expected[i].find(' ')) + " null"
                                                    : expected[i];
        EXPECT_TRUE(xlsx[i + 1].rfind(text + " ", 0) == 0) << xlsx[i + 1].substr(0, 160);
    }
}

// Empty cells, wide and long, with and without borders and among texts:
// a cell written for its border alone hands a full chunk of the sheet on
// like any other (it once ran past the writer's buffer). Both readers find
// every text where it went, openpyxl every border too.
TEST(ExcelWorkbook, EmptyCellsWideAndLong) {
    if (!HaveReader()) GTEST_SKIP() << "openpyxl is not installed";
    const bool calc = HaveCalc();
    struct Case {
        int columns, records, border;
        int every;        // every n-th value holds a text; 0: none does
        bool calc;        // LibreOffice reads it too (it takes seconds)
    } cases[] = {
        {512, 130, 1, 0, true}, {300, 2000, 1, 0, false}, {300, 2000, 0, 0, false},
        {512, 130, 1, 7, true}, {512, 130, 0, 7, false},  {20, 64000, 1, 5, true},
    };
    const auto name = [](int column) {
        std::string s;
        for (int n = column + 1; n > 0; n = (n - 1) / 26) s.insert(s.begin(), static_cast<char>('A' + (n - 1) % 26));
        return s;
    };
    TempDir dir;
    for (const auto& c : cases) {
        const std::string label = std::to_string(c.columns) + " x " + std::to_string(c.records) + " border " +
                                  std::to_string(c.border) + " every " + std::to_string(c.every);
        const auto path = dir / "empty.xlsx";
        CStringArray fields, values;
        std::vector<std::string> texts;
        for (int i = 0; i < c.columns; ++i) {
            fields.Add(CString::FromUtf8("c" + std::to_string(i)));
            texts.push_back(name(i) + "1 \"c" + std::to_string(i) + "\"");
        }
        values.SetSize(static_cast<INT_PTR>(c.columns) * c.records);
        int lastRow = 1;
        for (int r = 0; r < c.records; ++r) {
            for (int i = 0; i < c.columns; ++i) {
                const long n = static_cast<long>(r) * c.columns + i;
                if (c.every == 0 || n % c.every != 0) continue;
                const std::string text = "r" + std::to_string(r) + "c" + std::to_string(i);
                values[n] = CString::FromUtf8(text);
                texts.push_back(name(i) + std::to_string(r + 2) + " \"" + text + "\"");
                lastRow = r + 2;
            }
        }
        ASSERT_EQ(KestoExportToExcel(W(path.string()), &fields, &values, nullptr, nullptr, 0, c.border), 0) << label;
        const int rows = c.border ? c.records + 1 : lastRow;
        std::vector<std::string> expected = {"extent " + std::to_string(rows) + " " + std::to_string(c.columns),
                                             "bordered " + std::to_string(c.border ? (c.records + 1) * c.columns : 0)};
        expected.insert(expected.end(), texts.begin(), texts.end());
        SCOPED_TRACE(label);
        ExpectLines(ReadBack(path, "--texts"), expected);
        if (calc && c.calc) ExpectLines(ReadBack(path, "--texts", KESTO_READ_CALC), texts);
    }
}

TEST(ExcelWorkbook, LargestRecordCount) {
    KESTO_REQUIRE_WITNESS(HaveReader(), "openpyxl");
    TempDir dir;
    const auto path = dir / "tall.xlsx";
    CStringArray fields = Array({"n"});
    CStringArray values;
    values.Reserve(64000);
    for (int i = 0; i < 64000; ++i) values.Add(CString(_T("v")));
    ASSERT_EQ(KestoExportToExcel(W(path.string()), &fields, &values, nullptr, nullptr, 0, 0), 0);
    auto lines = ReadBack(path, "--extent");
    EXPECT_EQ(lines, (std::vector<std::string>{"extent 64001 1"}));
}

}  // namespace
