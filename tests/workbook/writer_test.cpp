// The workbook writer (kesto::WriteWorkbook) read back by independent
// readers: openpyxl (read_workbook.py cells, names) and LibreOffice
// (read_workbook.py calc). Identifiers stay texts, numbers and dates are
// numbers and dates with their formats, the header is bold and frozen,
// the filter and the widths are there, and a long table continues on
// further sheets, each with its header.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support.h"
#include "tests/witness.h"
#include "workbook/seams.h"
#include "workbook/writer.h"

using kesto::test::TempDir;
namespace fs = std::filesystem;

using kesto::test::RunLines;

namespace {

bool HaveOpenpyxl() { return std::system("/usr/bin/python3 -c 'import openpyxl' 2>/dev/null") == 0; }
bool HaveCalc() { return std::system("command -v soffice >/dev/null 2>&1") == 0; }

std::vector<std::string> Read(const char* mode, const fs::path& file) {
    return RunLines("/usr/bin/python3 '" + (kesto::test::SourceDir() / "tests/workbook/read_workbook.py").string() +
                    "' " + mode + " '" + file.string() + "'");
}

// The lines of `lines` that start with `prefix`.
std::vector<std::string> Starting(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& line : lines) {
        if (line.rfind(prefix, 0) == 0) out.push_back(line);
    }
    return out;
}

// A table of texts for the writer, kept alive with its pointers.
struct Texts {
    std::vector<std::string> fields, values;
    std::vector<const char*> fieldPointers, valuePointers;
    kesto::WorkbookTable Table() {
        fieldPointers.clear();
        valuePointers.clear();
        for (const std::string& f : fields) fieldPointers.push_back(f.c_str());
        for (const std::string& v : values) valuePointers.push_back(v.c_str());
        kesto::WorkbookTable t;
        t.fields = fieldPointers.data();
        t.fieldCount = static_cast<ptrdiff_t>(fields.size());
        t.values = valuePointers.data();
        t.valueCount = static_cast<ptrdiff_t>(values.size());
        return t;
    }
};

// Every report raised while it lives.
struct Reports {
    struct Seen {
        int id, result;
        std::string text, path;
        long code;
        int error, step;
    };
    std::vector<Seen> seen;
    KestoMessageHandlerEx previous;
    Reports() { previous = KestoSetMessageHandlerEx(&Take, this); }
    ~Reports() { KestoSetMessageHandlerEx(previous, nullptr); }
    static int Take(const KestoMessageInfo* info, void* self) {
        static_cast<Reports*>(self)->seen.push_back({info->id, info->result, CString(info->text).ToUtf8(),
                                                     info->path ? CString(info->path).ToUtf8() : std::string(),
                                                     info->code, info->error, info->step});
        return IDOK;
    }
};

int Write(const fs::path& path, Texts& texts, const KestoCWorkbookOptions* options = nullptr) {
    kesto::WorkbookTable table = texts.Table();
    return kesto::WriteWorkbook(path.c_str(), table, options);
}

// A table as people have it: postal codes, phone numbers, order IDs with
// leading zeros, 18-digit IDs, prices, ISO dates and date-times, Chinese
// names, a formula-like text, a mixed column and empty values.
Texts RealLooking() {
    Texts t;
    t.fields = {"Postal", "Phone", "Order", "ID", "Price", "Qty", "Date", "When", "Name", "Note", "Mixed"};
    t.values = {
        "01234",
        "+86 138 0013 8000",
        "000123",
        "110101199003071234",
        "19.90",
        "3",
        "2024-02-29",
        "2024-01-05 10:30",
        "\xE5\xBC\xA0\xE4\xB8\x89",
        "=1+1",
        "42",
        "10115",
        "+49 30 1234567",
        "000124",
        "110101199003075678",
        "5.00",
        "12",
        "2023-12-31",
        "2024-01-05T23:59:59",
        "\xE6\x9D\x8E\xE5\x9B\x9B",
        "1,234",
        "x",
        "99501",
        "(555) 010-0100",
        "000125",
        "",
        "1234.5",
        "-7",
        "",
        "2024-01-06 00:00",
        "\xE7\x8E\x8B\xE4\xBA\x94",
        "",
        "",
    };
    return t;
}

TEST(WorkbookWriter, OpenpyxlReadsIdentifiersNumbersAndDates) {
    KESTO_REQUIRE_WITNESS(HaveOpenpyxl(), "openpyxl");
    TempDir dir;
    Texts t = RealLooking();
    ASSERT_EQ(Write(dir / "people.xlsx", t), KESTO_C_SUCCESS);
    const std::vector<std::string> lines = Read("cells", dir / "people.xlsx");
    const std::vector<std::string> expected = {
        "sheet Sheet1 freeze=A2 filter=A1:K4",
        "A1 s \"Postal\" General bold",
        "B1 s \"Phone\" General bold",
        "C1 s \"Order\" General bold",
        "D1 s \"ID\" General bold",
        "E1 s \"Price\" General bold",
        "F1 s \"Qty\" General bold",
        "G1 s \"Date\" General bold",
        "H1 s \"When\" General bold",
        "I1 s \"Name\" General bold",
        "J1 s \"Note\" General bold",
        "K1 s \"Mixed\" General bold",
        // A postal code with a leading zero makes its column texts: every
        // code keeps its digits, the others too.
        "A2 s \"01234\" General",
        "B2 s \"+86 138 0013 8000\" General",
        "C2 s \"000123\" General",
        "D2 s \"110101199003071234\" General",
        "E2 n 19.9 0.00",
        "F2 n 3 0",
        "G2 d 2024-02-29T00:00:00 yyyy-mm-dd",
        "H2 d 2024-01-05T10:30:00 yyyy-mm-dd hh:mm",
        "I2 s \"\xE5\xBC\xA0\xE4\xB8\x89\" General",
        "J2 s \"=1+1\" General",
        "K2 s \"42\" General",
        "A3 s \"10115\" General",
        "B3 s \"+49 30 1234567\" General",
        "C3 s \"000124\" General",
        "D3 s \"110101199003075678\" General",
        "E3 n 5.0 0.00",
        "F3 n 12 0",
        "G3 d 2023-12-31T00:00:00 yyyy-mm-dd",
        "H3 d 2024-01-05T23:59:59 yyyy-mm-dd hh:mm:ss",
        "I3 s \"\xE6\x9D\x8E\xE5\x9B\x9B\" General",
        "J3 s \"1,234\" General",
        "K3 s \"x\" General",
        "A4 s \"99501\" General",
        "B4 s \"(555) 010-0100\" General",
        "C4 s \"000125\" General",
        "E4 n 1234.5 0.0",
        "F4 n -7 0",
        "H4 d 2024-01-06T00:00:00 yyyy-mm-dd hh:mm",
        "I4 s \"\xE7\x8E\x8B\xE4\xBA\x94\" General",
    };
    std::vector<std::string> cells;
    for (const std::string& line : lines) {
        if (line.rfind("width ", 0) != 0) cells.push_back(line);
    }
    EXPECT_EQ(cells, expected);
    // Each column as wide as its widest text, the caption and its filter
    // button among them (as stored: 7 pixels a character and 5 of padding);
    // a Chinese name is two columns a character.
    EXPECT_EQ(
        Starting(lines, "width "),
        (std::vector<std::string>{"width A 8.7109375", "width B 17.7109375", "width C 7.7109375", "width D 18.7109375",
                                  "width E 7.7109375", "width F 5.7109375", "width G 10.7109375", "width H 19.7109375",
                                  "width I 6.7109375", "width J 6.7109375", "width K 7.7109375"}));
    // The filter as the spreadsheet program finds it: the sheet's hidden name.
    EXPECT_EQ(Read("names", dir / "people.xlsx"),
              std::vector<std::string>{"_xlnm._FilterDatabase 0 1 'Sheet1'!$A$1:$K$4"});
}

TEST(WorkbookWriter, LibreOfficeReadsTheSameTable) {
    KESTO_REQUIRE_WITNESS(HaveCalc(), "LibreOffice");
    TempDir dir;
    Texts t = RealLooking();
    ASSERT_EQ(Write(dir / "people.xlsx", t), KESTO_C_SUCCESS);
    const std::vector<std::string> lines = Read("calc", dir / "people.xlsx");
    // Stored, then shown: a number holds its value and shows its decimals,
    // a date shows in its format, and the identifiers are as they were.
    for (const char* line :
         {"sheet Sheet1", "A2 \"01234\" \"01234\"", "B2 \"+86 138 0013 8000\" \"+86 138 0013 8000\"",
          "C2 \"000123\" \"000123\"", "D2 \"110101199003071234\" \"110101199003071234\"", "E2 \"19.9\" \"19.90\"",
          "E3 \"5\" \"5.00\"", "E4 \"1234.5\" \"1234.5\"", "F4 \"-7\" \"-7\"", "G2 \"2024-02-29\" \"2024-02-29\"",
          "H2 \"2024-01-05 10:30:00\" \"2024-01-05 10:30\"", "H3 \"2024-01-05 23:59:59\" \"2024-01-05 23:59:59\"",
          "I2 \"\xE5\xBC\xA0\xE4\xB8\x89\" \"\xE5\xBC\xA0\xE4\xB8\x89\"", "J2 \"=1+1\" \"=1+1\"",
          "J3 \"1,234\" \"1,234\"", "K2 \"42\" \"42\""}) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    }
    // Empty values are empty cells.
    EXPECT_TRUE(Starting(lines, "D4 ").empty());
    EXPECT_TRUE(Starting(lines, "G4 ").empty());
    // What LibreOffice read besides, as it saves the workbook again: the
    // bold header, the filter, each cell's kind and format.
    const std::vector<std::string> again = Read("calc-xlsx", dir / "people.xlsx");
    EXPECT_EQ(Starting(again, "sheet "), std::vector<std::string>{"sheet Sheet1 freeze=None filter=A1:K4"});
    for (const char* line :
         {"A1 s \"Postal\" General bold", "A2 s \"01234\" General", "D2 s \"110101199003071234\" General",
          "E2 n 19.9 0.00", "E4 n 1234.5 0.0", "F4 n -7 0", "G2 d 2024-02-29T00:00:00 yyyy\\-mm\\-dd",
          "H3 d 2024-01-05T23:59:59 yyyy\\-mm\\-dd\\ hh:mm:ss", "J2 s \"=1+1\" General"}) {
        EXPECT_NE(std::find(again.begin(), again.end(), line), again.end()) << line;
    }
}

// Typed cells keep their kind: a host's double is written as it is, a
// boolean is one, a date a date; a text cell goes by its column's rule.
TEST(WorkbookWriter, TypedCells) {
    KESTO_REQUIRE_WITNESS(HaveOpenpyxl(), "openpyxl");
    TempDir dir;
    const char* fields[] = {"General", "Fixed", "Flag", "Day", "Moment", "Mixed"};
    auto number = [](double v, int decimals) { return KestoCCell{KESTO_C_CELL_NUMBER, decimals, v, nullptr, 0}; };
    auto text = [](const char* s) { return KestoCCell{KESTO_C_CELL_TEXT, 0, 0, s, std::strlen(s)}; };
    const KestoCCell empty{KESTO_C_CELL_EMPTY, 0, 0, nullptr, 0};
    const KestoCCell cells[] = {
        number(0.1 + 0.2, -1),
        number(1234.5, 2),
        {KESTO_C_CELL_BOOLEAN, 0, 1, nullptr, 0},
        {KESTO_C_CELL_DATE, 0, 45351, nullptr, 0},
        {KESTO_C_CELL_DATETIME, 0, 45296.4375, nullptr, 0},
        number(7, 0),
        number(-1e-300, -1),
        number(2, 0),
        {KESTO_C_CELL_BOOLEAN, 0, 0, nullptr, 0},
        empty,
        {KESTO_C_CELL_DATETIME, 0, 61, nullptr, 0},
        text("8"),
        number(123456789012345678.0, 0),
        text("x"),
        empty,
        text(""),
        empty,
        text("9.50"),
    };
    kesto::WorkbookTable table;
    table.fields = fields;
    table.fieldCount = 6;
    table.cells = cells;
    table.valueCount = 18;
    ASSERT_EQ(kesto::WriteWorkbook((dir / "typed.xlsx").c_str(), table, nullptr), KESTO_C_SUCCESS);
    const std::vector<std::string> lines = Read("cells", dir / "typed.xlsx");
    std::vector<std::string> rows;
    for (const std::string& line : lines) {
        if (line[0] >= 'A' && line[0] <= 'F' && line[1] != '1') rows.push_back(line);
    }
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "A2 n 0.30000000000000004 General", "B2 n 1234.5 0.00", "C2 b true General",
                        "D2 d 2024-02-29T00:00:00 yyyy-mm-dd", "E2 d 2024-01-05T10:30:00 yyyy-mm-dd hh:mm:ss",
                        "F2 n 7 0", "A3 n -1e-300 General", "B3 n 2 0", "C3 b false General",
                        "E3 d 1900-03-01T00:00:00 yyyy-mm-dd hh:mm:ss",
                        // The column's texts are numbers: "8" and "9.50" become numbers.
                        "F3 n 8 0", "A4 n 123456789012345680 0", "B4 s \"x\" General", "F4 n 9.5 0.00"}));
}

// Each switch of the options, and a kind per column.
TEST(WorkbookWriter, Options) {
    KESTO_REQUIRE_WITNESS(HaveOpenpyxl(), "openpyxl");
    TempDir dir;
    Texts t;
    t.fields = {"Code", "Amount", "When", "Long"};
    t.values = {"42", "007", "2024-01-05", std::string(200, 'w'), "43", "123456789012345678", "soon", "x"};

    KestoCWorkbookOptions all = KESTO_C_WORKBOOK_OPTIONS_INIT;
    all.flags = KESTO_C_WORKBOOK_ALL_TEXT;
    ASSERT_EQ(Write(dir / "text.xlsx", t, &all), KESTO_C_SUCCESS);
    auto lines = Read("cells", dir / "text.xlsx");
    EXPECT_EQ(Starting(lines, "A2 "), std::vector<std::string>{"A2 s \"42\" General"});
    EXPECT_EQ(Starting(lines, "C2 "), std::vector<std::string>{"C2 s \"2024-01-05\" General"});

    // Column kinds: a number column of texts that the rule takes (the ID
    // becomes a number of its 15 digits a double holds), a date column
    // whose non-dates stay texts, a text column of numbers.
    const int kinds[] = {KESTO_C_COLUMN_TEXT, KESTO_C_COLUMN_NUMBER, KESTO_C_COLUMN_DATE, KESTO_C_COLUMN_AUTO};
    KestoCWorkbookOptions typed = KESTO_C_WORKBOOK_OPTIONS_INIT;
    typed.column_kinds = kinds;
    ASSERT_EQ(Write(dir / "kinds.xlsx", t, &typed), KESTO_C_SUCCESS);
    lines = Read("cells", dir / "kinds.xlsx");
    for (const char* line : {"A2 s \"42\" General", "B2 s \"007\" General", "B3 n 123456789012345680 0",
                             "C2 d 2024-01-05T00:00:00 yyyy-mm-dd", "C3 s \"soon\" General"})
        EXPECT_EQ(Starting(lines, std::string(line).substr(0, 3)), std::vector<std::string>{line});

    // No freeze, no filter, no widths; the header plain.
    KestoCWorkbookOptions bare = KESTO_C_WORKBOOK_OPTIONS_INIT;
    bare.flags = KESTO_C_WORKBOOK_NO_FREEZE | KESTO_C_WORKBOOK_NO_FILTER | KESTO_C_WORKBOOK_NO_AUTOFIT;
    ASSERT_EQ(Write(dir / "bare.xlsx", t, &bare), KESTO_C_SUCCESS);
    lines = Read("cells", dir / "bare.xlsx");
    EXPECT_EQ(lines[0], "sheet Sheet1 freeze=None filter=None");
    EXPECT_TRUE(Starting(lines, "width ").empty());
    EXPECT_EQ(Starting(lines, "A1 "), std::vector<std::string>{"A1 s \"Code\" General"});
    EXPECT_TRUE(Read("names", dir / "bare.xlsx").empty());

    // The width cap: 60 by default, or the caller's.
    ASSERT_EQ(Write(dir / "wide.xlsx", t), KESTO_C_SUCCESS);
    EXPECT_EQ(Starting(Read("cells", dir / "wide.xlsx"), "width D "), std::vector<std::string>{"width D 60.7109375"});
    KestoCWorkbookOptions narrow = KESTO_C_WORKBOOK_OPTIONS_INIT;
    narrow.max_column_width = 12.5;
    narrow.sheet_name = "It's <mine> & yours";
    ASSERT_EQ(Write(dir / "narrow.xlsx", t, &narrow), KESTO_C_SUCCESS);
    lines = Read("cells", dir / "narrow.xlsx");
    EXPECT_EQ(Starting(lines, "width D "), std::vector<std::string>{"width D 13.28515625"});
    EXPECT_EQ(lines[0], "sheet It's <mine> & yours freeze=A2 filter=A1:D3");
    EXPECT_EQ(Read("names", dir / "narrow.xlsx"),
              std::vector<std::string>{"_xlnm._FilterDatabase 0 1 'It''s <mine> & yours'!$A$1:$D$3"});
}

// Texts come back as they went in: the format's escape, characters XML
// cannot hold, white space at the ends, line ends, emoji.
TEST(WorkbookWriter, TextsComeBackExactly) {
    KESTO_REQUIRE_WITNESS(HaveOpenpyxl(), "openpyxl");
    TempDir dir;
    Texts t;
    t.fields = {"T"};
    t.values = {"a_x0041_b", "\x01\x02\x1F",     "\xEF\xBF\xBE\xEF\xBF\xBF",      " lead",  "trail\t",
                "_x005F_",   "line\nbreak\r\nx", "\xF0\x9F\x98\x80 \xEF\xBC\x8C", "<&>\"'", std::string(32767, 'z')};
    ASSERT_EQ(Write(dir / "texts.xlsx", t), KESTO_C_SUCCESS);
    const auto lines = Read("cells", dir / "texts.xlsx");
    const std::vector<std::string> expected = {"A2 s \"a_x0041_b\" General",
                                               "A3 s \"\\u0001\\u0002\\u001f\" General",
                                               "A4 s \"\xEF\xBF\xBE\xEF\xBF\xBF\" General",
                                               "A5 s \" lead\" General",
                                               "A6 s \"trail\\t\" General",
                                               "A7 s \"_x005F_\" General",
                                               "A8 s \"line\\nbreak\\r\\nx\" General",
                                               "A9 s \"\xF0\x9F\x98\x80 \xEF\xBC\x8C\" General",
                                               "A10 s \"<&>\\\"'\" General"};
    std::vector<std::string> cells;
    for (const std::string& line : lines) {
        if (line[0] == 'A' && line.rfind("A1 ", 0) != 0) cells.push_back(line);
    }
    ASSERT_EQ(cells.size(), expected.size() + 1);
    // The longest text a cell holds, whole (compared, not printed).
    EXPECT_TRUE(cells.back() == "A11 s \"" + std::string(32767, 'z') + "\" General");
    cells.pop_back();
    EXPECT_EQ(cells, expected);
}

// A table longer than a sheet (here, by the seam, three records a sheet)
// continues on further sheets: each with the header, its freeze, its filter
// and widths of its own records.
struct SmallSheets {
    explicit SmallSheets(size_t records) { previous = kesto::workbook::SetRecordsPerSheetForTests(records); }
    ~SmallSheets() { kesto::workbook::SetRecordsPerSheetForTests(previous); }
    size_t previous;
};

TEST(WorkbookWriter, SpillsOntoSheetsWithTheHeader) {
    KESTO_REQUIRE_WITNESS(HaveOpenpyxl(), "openpyxl");
    TempDir dir;
    SmallSheets small(3);
    Texts t;
    t.fields = {"N", "Word"};
    for (int i = 1; i <= 8; ++i) {
        t.values.push_back(std::to_string(i));
        t.values.push_back(i == 5 ? "a rather longer word" : "w");
    }
    KestoCWorkbookOptions options = KESTO_C_WORKBOOK_OPTIONS_INIT;
    options.sheet_name = "Orders";
    ASSERT_EQ(Write(dir / "spill.xlsx", t, &options), KESTO_C_SUCCESS);
    const auto lines = Read("cells", dir / "spill.xlsx");
    EXPECT_EQ(Starting(lines, "sheet "), (std::vector<std::string>{"sheet Orders freeze=A2 filter=A1:B4",
                                                                   "sheet Orders (2) freeze=A2 filter=A1:B4",
                                                                   "sheet Orders (3) freeze=A2 filter=A1:B3"}));
    EXPECT_EQ(Starting(lines, "A1 "), std::vector<std::string>(3, "A1 s \"N\" General bold"));
    EXPECT_EQ(Starting(lines, "A2 "), (std::vector<std::string>{"A2 n 1 0", "A2 n 4 0", "A2 n 7 0"}));
    EXPECT_EQ(Starting(lines, "B3 "),
              (std::vector<std::string>{"B3 s \"w\" General", "B3 s \"a rather longer word\" General",
                                        "B3 s \"w\" General"}));
    // The long word widens its own sheet's column only.
    EXPECT_EQ(Starting(lines, "width B "),
              (std::vector<std::string>{"width B 6.7109375", "width B 20.7109375", "width B 6.7109375"}));
    EXPECT_EQ(Read("names", dir / "spill.xlsx"),
              (std::vector<std::string>{"_xlnm._FilterDatabase 0 1 'Orders'!$A$1:$B$4",
                                        "_xlnm._FilterDatabase 1 1 'Orders (2)'!$A$1:$B$4",
                                        "_xlnm._FilterDatabase 2 1 'Orders (3)'!$A$1:$B$3"}));
    if (kesto::test::HaveWitness(HaveCalc(), "LibreOffice")) {
        const auto calc = Read("calc", dir / "spill.xlsx");
        EXPECT_EQ(Starting(calc, "sheet "),
                  (std::vector<std::string>{"sheet Orders", "sheet Orders (2)", "sheet Orders (3)"}));
        EXPECT_EQ(Starting(calc, "A1 "), std::vector<std::string>(3, "A1 \"N\" \"N\""));
        EXPECT_EQ(Starting(calc, "A3 "),
                  (std::vector<std::string>{"A3 \"2\" \"2\"", "A3 \"5\" \"5\"", "A3 \"8\" \"8\""}));
    }
    // Refused when the table may not leave its sheet; nothing is written.
    options.flags = KESTO_C_WORKBOOK_NO_SPILL;
    Reports reports;
    EXPECT_EQ(Write(dir / "one.xlsx", t, &options), KESTO_C_TABLE_TOO_LARGE);
    EXPECT_FALSE(fs::exists(dir / "one.xlsx"));
    ASSERT_EQ(reports.seen.size(), 1u);
    EXPECT_EQ(reports.seen[0].id, KESTO_MESSAGE_TABLE_TOO_LARGE);
    EXPECT_EQ(reports.seen[0].text,
              "WriteWorkbook: the table has 8 records; a sheet takes at most 3 below its header, and "
              "KESTO_C_WORKBOOK_NO_SPILL keeps the table on one sheet");
    // Exactly a sheet's worth stays on one sheet.
    t.values.resize(6);
    EXPECT_EQ(Write(dir / "one.xlsx", t, &options), KESTO_C_SUCCESS);
}

// The format's own row limit, for real: 1,048,576 rows a sheet, the header
// among them, then the next sheet.
TEST(WorkbookWriter, SpillsAtTheFormatsRowLimit) {
    TempDir dir;
    constexpr size_t kRecords = 1048576 + 1;  // two past the first sheet's 1,048,575
    static const char* const kWords[] = {"7", "8", "9"};
    std::vector<const char*> values(kRecords);
    for (size_t i = 0; i < kRecords; ++i) values[i] = kWords[i % 3];
    const char* fields[] = {"N"};
    kesto::WorkbookTable table;
    table.fields = fields;
    table.fieldCount = 1;
    table.values = values.data();
    table.valueCount = static_cast<ptrdiff_t>(kRecords);
    std::vector<uint64_t> progress;
    auto note = [](uint64_t written, uint64_t total, void* seen) {
        static_cast<std::vector<uint64_t>*>(seen)->push_back(written);
        EXPECT_EQ(total, 1048577u);
    };
    ASSERT_EQ(kesto::WriteWorkbook((dir / "long.xlsx").c_str(), table, nullptr, note, &progress), KESTO_C_SUCCESS);
    // The progress: every 65,536 records, and once at the end.
    ASSERT_EQ(progress.size(), kRecords / 65536 + 1);
    EXPECT_EQ(progress.front(), 65536u);
    EXPECT_EQ(progress.back(), kRecords);
    if (kesto::test::HaveWitness(std::system("/usr/bin/python3 -c 'import zipfile' 2>/dev/null") == 0, "python3")) {
        EXPECT_EQ(Read("summary", dir / "long.xlsx"),
                  (std::vector<std::string>{"sheet xl/worksheets/sheet1.xml 1048576 1048576", "A1 <is><t>N</t></is>",
                                            "A1048576 <v>9</v>", "sheet xl/worksheets/sheet2.xml 3 3",
                                            "A1 <is><t>N</t></is>", "A3 <v>8</v>"}));
    }
    KestoCWorkbookOptions one = KESTO_C_WORKBOOK_OPTIONS_INIT;
    one.flags = KESTO_C_WORKBOOK_NO_SPILL;
    EXPECT_EQ(kesto::WriteWorkbook((dir / "one.xlsx").c_str(), table, &one), KESTO_C_TABLE_TOO_LARGE);
    table.valueCount = 1048575;
    EXPECT_EQ(kesto::WriteWorkbook((dir / "one.xlsx").c_str(), table, &one), KESTO_C_SUCCESS);
}

// Lengths given with the texts: a value may hold any byte, a NUL too.
TEST(WorkbookWriter, TextsWithLengths) {
    KESTO_REQUIRE_WITNESS(HaveOpenpyxl(), "openpyxl");
    TempDir dir;
    const char* fields[] = {"AB"};
    const size_t fieldLengths[] = {1};
    const char* values[] = {"12345", "a\0b", "07"};
    const size_t lengths[] = {2, 3, 2};
    kesto::WorkbookTable table;
    table.fields = fields;
    table.fieldLengths = fieldLengths;
    table.fieldCount = 1;
    table.values = values;
    table.valueLengths = lengths;
    table.valueCount = 3;
    ASSERT_EQ(kesto::WriteWorkbook((dir / "lengths.xlsx").c_str(), table, nullptr), KESTO_C_SUCCESS);
    const auto lines = Read("cells", dir / "lengths.xlsx");
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()),
              (std::vector<std::string>{"A1 s \"A\" General bold", "A2 s \"12\" General", "A3 s \"a\\u0000b\" General",
                                        "A4 s \"07\" General"}));
}

}  // namespace
