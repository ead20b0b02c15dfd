// Every message box the four exports can show, with the result of the call
// that showed it, as one table held against tests/frame/golden/boxes-linux.txt
// byte for byte: one line per case, the case's name and the result, then the
// caption, text and style of each box (tests/support.h, BoxTableLine). The
// boxes are caught by the plain message handler (KestoSetMessageHandler),
// which receives exactly what a box would show. Each export is driven into
// each of its ways out: every refusal and failure, and a success. Reports
// that are no box (a failed save) do not reach that handler, so their rows
// hold the result alone.
//
// The temporary folder's path stands as "<dir>" in the texts, in both of the
// forms the library writes it: as given, and with every separator a
// backslash (the report images' paths).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "frame/kesto.h"
#include "platform/detail/dispatch.h"
#include "platform/file.h"
#include "tests/support.h"

using kesto::test::Array;
using kesto::test::BoxTableLine;
using kesto::test::Message;
using kesto::test::MessageCapture;
using kesto::test::ReplaceAll;
using kesto::test::TempDir;
using kesto::test::W;
using kesto::test::WriteBytes;

namespace {

using Path = std::filesystem::path;

struct Case {
    const char* name;
    // Makes whatever the case needs in the folder, calls the export and
    // gives its result.
    std::function<int(const Path& dir)> call;
};

CString P(const Path& path) { return W(path.string()); }

// A table of `records` empty records of one field.
CStringArray Empty(size_t records) {
    CStringArray values;
    values.SetSize(static_cast<INT_PTR>(records));
    return values;
}

// While it lives, no server answers to "Excel.Application": the built-in
// one is set aside and put back after.
class NoServer {
public:
    NoServer() { KestoRegisterAutomationServer(_T("Excel.Application"), nullptr, nullptr, &previous_, &context_); }
    ~NoServer() { KestoRegisterAutomationServer(_T("Excel.Application"), previous_, context_); }

private:
    KestoServerFactory previous_ = nullptr;
    void* context_ = nullptr;
};

int Draw(const std::vector<int>& widths) {
    CStringArray fields = Array({"A", "B"}), values = Array({"1", "2"}), lines = Array({"kept"});
    std::vector<int> given = widths;
    return KestoDrawList(nullptr, &fields, &values, given.data(), &lines, 1);
}

int Txt(const Path& path) {
    CStringArray fields = Array({"A", "B"}), values = Array({"1", "2"});
    return KestoExportToTxt(P(path), _T("T"), &fields, &values, nullptr, 1);
}

int Html(const Path& path, const std::vector<std::string>& captions = {"A"}) {
    CStringArray lines = Array({"line"}), fields = Array(captions), values = Array({"1"});
    return KestoExportToHtml(P(path), _T("T"), &lines, &fields, &values);
}

int Excel(const Path& path, CStringArray fields, CStringArray values) {
    return KestoExportToExcel(P(path), &fields, &values, nullptr, nullptr, 0, 0);
}

const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        // KestoDrawList: no box but for a table too wide, whichever sum
        // reaches the limit.
        {"KestoDrawList: no lines given", [](const Path&) {
             CStringArray fields = Array({"A"}), values;
             return KestoDrawList(nullptr, &fields, &values, nullptr, nullptr, 1);
         }},
        {"KestoDrawList: no captions", [](const Path&) {
             CStringArray fields, values, lines;
             return KestoDrawList(nullptr, &fields, &values, nullptr, &lines, 1);
         }},
        {"KestoDrawList: too wide", [](const Path&) { return Draw({KESTO_LAYOUT_WIDTH_LIMIT - 4, 0}); }},
        {"KestoDrawList: too wide once negative widths count as 0",
         [](const Path&) { return Draw({KESTO_LAYOUT_WIDTH_LIMIT, -KESTO_LAYOUT_WIDTH_LIMIT}); }},
        {"KestoDrawList: drawn", [](const Path&) { return Draw({4, 4}); }},

        // KestoExportToTxt: the layout's box, or the file's open failure.
        {"KestoExportToTxt: no table", [](const Path& dir) {
             return KestoExportToTxt(P(dir / "t.txt"), nullptr, nullptr, nullptr, nullptr, 1);
         }},
        {"KestoExportToTxt: too wide", [](const Path& dir) {
             // A caption as long as the limit gives a computed width beyond it.
             CStringArray fields = Array({std::string(KESTO_LAYOUT_WIDTH_LIMIT, 'x')}), values;
             return KestoExportToTxt(P(dir / "wide.txt"), nullptr, &fields, &values, nullptr, 1);
         }},
        {"KestoExportToTxt: missing folder", [](const Path& dir) { return Txt(dir / "missing" / "t.txt"); }},
        {"KestoExportToTxt: a file where its folder should be", [](const Path& dir) {
             WriteBytes(dir / "plain", "");
             return Txt(dir / "plain" / "t.txt");
         }},
        {"KestoExportToTxt: a folder at its path", [](const Path& dir) {
             std::filesystem::create_directory(dir / "folder.txt");
             return Txt(dir / "folder.txt");
         }},
        {"KestoExportToTxt: held by another program", [](const Path& dir) {
             // A text output file holds its file exclusively while open.
             CStdioFile held;
             if (!held.Open(P(dir / "held.txt"), CFile::modeCreate | CFile::modeWrite | CFile::typeText)) return 99;
             return Txt(dir / "held.txt");
         }},
        {"KestoExportToTxt: written", [](const Path& dir) { return Txt(dir / "t.txt"); }},

        // KestoExportToHtml: an image's or the page's open failure.
        {"KestoExportToHtml: no table", [](const Path& dir) {
             return KestoExportToHtml(P(dir / "r.htm"), nullptr, nullptr, nullptr, nullptr);
         }},
        {"KestoExportToHtml: no captions", [](const Path& dir) { return Html(dir / "none" / "r.htm", {}); }},
        {"KestoExportToHtml: missing folder", [](const Path& dir) { return Html(dir / "missing" / "r.htm"); }},
        {"KestoExportToHtml: image cannot be created", [](const Path& dir) {
             WriteBytes(dir / "page.htm", "");
             return Html(dir / "page.htm" / "r.htm");
         }},
        {"KestoExportToHtml: a folder at the page's path", [](const Path& dir) {
             std::filesystem::create_directories(dir / "site" / "folder.htm");
             return Html(dir / "site" / "folder.htm");
         }},
        {"KestoExportToHtml: written", [](const Path& dir) {
             std::filesystem::create_directory(dir / "report");
             return Html(dir / "report" / "r.htm");
         }},

        // KestoExportToExcel: the refusals, COM, the server, the target.
        {"KestoExportToExcel: no table", [](const Path& dir) {
             return KestoExportToExcel(P(dir / "n.xlsx"), nullptr, nullptr, nullptr, nullptr, 0, 0);
         }},
        {"KestoExportToExcel: fields and values do not match",
         [](const Path& dir) { return Excel(dir / "m.xlsx", Array({"A", "B"}), Array({"1", "2", "3"})); }},
        {"KestoExportToExcel: no fields", [](const Path& dir) { return Excel(dir / "f.xlsx", Array({}), Array({})); }},
        {"KestoExportToExcel: too many fields", [](const Path& dir) {
             return Excel(dir / "c.xlsx", Array(std::vector<std::string>(KESTO_WORKBOOK_MAX_COLUMNS + 1, "C")),
                          Array({}));
         }},
        {"KestoExportToExcel: too many records", [](const Path& dir) {
             return Excel(dir / "r.xlsx", Array({"A"}), Empty(KESTO_WORKBOOK_MAX_RECORDS + 1));
         }},
        {"KestoExportToExcel: COM cannot be initialised", [](const Path& dir) {
             // A thread of the multithreaded apartment cannot enter the
             // single-threaded one that the export asks for.
             int result = 99;
             std::thread([&] {
                 CoInitializeEx(nullptr, COINIT_MULTITHREADED);
                 result = Excel(dir / "com.xlsx", Array({"A"}), Array({"1"}));
                 CoUninitialize();
             }).join();
             return result;
         }},
        {"KestoExportToExcel: no server", [](const Path& dir) {
             NoServer none;
             return Excel(dir / "s.xlsx", Array({"A"}), Array({"1"}));
         }},
        {"KestoExportToExcel: held by another program", [](const Path& dir) {
             CStdioFile held;
             if (!held.Open(P(dir / "held.xlsx"), CFile::modeCreate | CFile::modeWrite | CFile::typeText)) return 99;
             return Excel(dir / "held.xlsx", Array({"A"}), Array({"1"}));
         }},
        {"KestoExportToExcel: save fails in a missing folder",
         [](const Path& dir) { return Excel(dir / "missing" / "x.xlsx", Array({"A"}), Array({"1"})); }},
        {"KestoExportToExcel: saved", [](const Path& dir) { return Excel(dir / "w.xlsx", Array({"A"}), Array({"1"})); }},
    };
    return cases;
}

// The table's bytes as the golden file holds them: kept with LF line ends,
// which the table's lines end in too.
std::string Golden() {
    return kesto::test::ReadBytes(kesto::test::SourceDir() / "tests" / "frame" / "golden" / "boxes-linux.txt");
}

}  // namespace

TEST(BoxesGolden, EveryBoxAndResultOfTheFourExports) {
    TempDir temp;
    const std::string dir = temp.path().string();
    const std::string backslashed = ReplaceAll(dir, "/", "\\");
    std::string table;
    for (const Case& c : Cases()) {
        int result;
        std::vector<Message> boxes;
        {
            MessageCapture capture;
            result = c.call(temp.path());
            boxes = capture.messages();
        }
        for (Message& box : boxes) box.text = ReplaceAll(ReplaceAll(box.text, dir, "<dir>"), backslashed, "<dir>");
        table += BoxTableLine(c.name, result, boxes);
    }
    const std::string golden = Golden();
    EXPECT_EQ(golden.find('\r'), std::string::npos) << "the golden file is kept with LF line ends";
    EXPECT_EQ(table, golden);
}
