// Every message box the four exports of the DLL can show under Wine, with
// the result of the call that showed it, as one table held against
// tests/win32/golden/boxes-windows.txt byte for byte, in the format of the
// Linux table (tests/frame/golden/boxes-linux.txt; tests/support.h,
// BoxTableLine). The boxes are real here: a CBT hook on the calling thread
// (boxes.h) reads each box's caption, text and style as it shows them, and
// closes it. The style is read back from the box's buttons and icon.
//
// The texts of the file errors end in the system's own words, Wine's in the
// language of the locale the test runs in (CTest sets C.UTF-8: English).
// The temporary folder's path stands as "<dir>" in the texts.
//
// The workbook export runs against the tests' recording server
// (com_server.h) where it needs a server: that server saves wherever it is
// asked to, so a save into a missing folder does not fail here; the case of
// a failed save is the server failing SaveAs instead.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support.h"
#include "tests/win32/boxes.h"
#include "tests/win32/com_server.h"
#include "tests/win32/library.h"

using kesto::test::Array;
using kesto::test::BoxCapture;
using kesto::test::BoxTableLine;
using kesto::test::Message;
using kesto::test::ReplaceAll;
using kesto::test::TempDir;
using kesto::test::WriteBytes;

namespace {

using Path = std::filesystem::path;

std::string Utf8(const std::wstring& text) { return CString(text.c_str()).ToUtf8(); }

// The four exports, and the recording server for the workbook.
struct Exports {
    kesto::test::Library library;
    kesto::test::DrawListFn draw = library.Get<kesto::test::DrawListFn>("KestoDrawList");
    kesto::test::ExportToTxtFn txt = library.Get<kesto::test::ExportToTxtFn>("KestoExportToTxt");
    kesto::test::ExportToHtmlFn html = library.Get<kesto::test::ExportToHtmlFn>("KestoExportToHtml");
    kesto::test::ExportToExcelFn excel = library.Get<kesto::test::ExportToExcelFn>("KestoExportToExcel");
    kesto::test::RecordingServer server;
    bool ok() const { return draw && txt && html && excel && server.ok(); }
};

// The boxes as the table has them.
std::vector<Message> Shown(const std::vector<kesto::test::Box>& boxes) {
    std::vector<Message> shown;
    for (const auto& box : boxes) shown.push_back({Utf8(box.caption), Utf8(box.text), box.style});
    return shown;
}

struct Case {
    const char* name;
    // Makes whatever the case needs in the folder and calls the export;
    // gives its result and the boxes it showed.
    std::function<int(const Exports& e, const Path& dir, std::vector<kesto::test::Box>& boxes)> call;
};

// The call on this thread, its boxes caught.
template <typename F>
int Caught(std::vector<kesto::test::Box>& boxes, F call) {
    BoxCapture capture;
    const int result = call();
    boxes = capture.boxes();
    return result;
}

// A file at `path` held open without sharing, as another program holds it.
class Held {
public:
    explicit Held(const Path& path) {
        WriteBytes(path, "held");
        file_ = CreateFileW(path.wstring().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    ~Held() {
        if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    }
    bool ok() const { return file_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE file_;
};

int Draw(const Exports& e, std::vector<kesto::test::Box>& boxes, std::vector<int> widths) {
    CStringArray fields = Array({"A", "B"}), values = Array({"1", "2"}), lines = Array({"kept"});
    return Caught(boxes, [&] { return e.draw(nullptr, &fields, &values, widths.data(), &lines, 1); });
}

int Txt(const Exports& e, std::vector<kesto::test::Box>& boxes, const Path& path) {
    CStringArray fields = Array({"A", "B"}), values = Array({"1", "2"});
    return Caught(boxes, [&] { return e.txt(path.wstring().c_str(), L"T", &fields, &values, nullptr, 1); });
}

int Html(const Exports& e, std::vector<kesto::test::Box>& boxes, const Path& path,
         const std::vector<std::string>& captions = {"A"}) {
    CStringArray lines = Array({"line"}), fields = Array(captions), values = Array({"1"});
    return Caught(boxes, [&] { return e.html(path.wstring().c_str(), L"T", &lines, &fields, &values); });
}

int Excel(const Exports& e, std::vector<kesto::test::Box>& boxes, const Path& path, CStringArray fields,
          CStringArray values) {
    return Caught(boxes, [&] { return e.excel(path.wstring().c_str(), &fields, &values, nullptr, nullptr, 0, 0); });
}

// The calls of a workbook of one field and one record, in order: 1
// Workbooks, 2 Add, 3 Worksheets, 4 Item, 5 Cells, 6 NumberFormat, 7-8 the
// cells, 9 Columns, 10-11 the width, 12 SaveAs.
constexpr LONG kSaveAsCall = 12;

const std::vector<Case>& Cases() {
    using Boxes = std::vector<kesto::test::Box>;
    static const std::vector<Case> cases = {
        {"KestoDrawList: no lines given", [](const Exports& e, const Path&, Boxes& boxes) {
             CStringArray fields = Array({"A"}), values;
             return Caught(boxes, [&] { return e.draw(nullptr, &fields, &values, nullptr, nullptr, 1); });
         }},
        {"KestoDrawList: no captions", [](const Exports& e, const Path&, Boxes& boxes) {
             CStringArray fields, values, lines;
             return Caught(boxes, [&] { return e.draw(nullptr, &fields, &values, nullptr, &lines, 1); });
         }},
        {"KestoDrawList: too wide",
         [](const Exports& e, const Path&, Boxes& boxes) { return Draw(e, boxes, {KESTO_LAYOUT_WIDTH_LIMIT - 4, 0}); }},
        {"KestoDrawList: too wide once negative widths count as 0",
         [](const Exports& e, const Path&, Boxes& boxes) {
             return Draw(e, boxes, {KESTO_LAYOUT_WIDTH_LIMIT, -KESTO_LAYOUT_WIDTH_LIMIT});
         }},
        {"KestoDrawList: drawn", [](const Exports& e, const Path&, Boxes& boxes) { return Draw(e, boxes, {4, 4}); }},

        {"KestoExportToTxt: no table", [](const Exports& e, const Path& dir, Boxes& boxes) {
             return Caught(boxes,
                           [&] { return e.txt((dir / "t.txt").wstring().c_str(), nullptr, nullptr, nullptr, nullptr, 1); });
         }},
        {"KestoExportToTxt: too wide", [](const Exports& e, const Path& dir, Boxes& boxes) {
             CStringArray fields = Array({std::string(KESTO_LAYOUT_WIDTH_LIMIT, 'x')}), values;
             return Caught(boxes, [&] {
                 return e.txt((dir / "wide.txt").wstring().c_str(), nullptr, &fields, &values, nullptr, 1);
             });
         }},
        {"KestoExportToTxt: missing folder",
         [](const Exports& e, const Path& dir, Boxes& boxes) { return Txt(e, boxes, dir / "missing" / "t.txt"); }},
        {"KestoExportToTxt: a file where its folder should be", [](const Exports& e, const Path& dir, Boxes& boxes) {
             WriteBytes(dir / "plain", "");
             return Txt(e, boxes, dir / "plain" / "t.txt");
         }},
        {"KestoExportToTxt: a folder at its path", [](const Exports& e, const Path& dir, Boxes& boxes) {
             std::filesystem::create_directory(dir / "folder.txt");
             return Txt(e, boxes, dir / "folder.txt");
         }},
        {"KestoExportToTxt: held by another program", [](const Exports& e, const Path& dir, Boxes& boxes) {
             Held held(dir / "held.txt");
             return held.ok() ? Txt(e, boxes, dir / "held.txt") : 99;
         }},
        {"KestoExportToTxt: written",
         [](const Exports& e, const Path& dir, Boxes& boxes) { return Txt(e, boxes, dir / "t.txt"); }},

        {"KestoExportToHtml: no table", [](const Exports& e, const Path& dir, Boxes& boxes) {
             return Caught(boxes,
                           [&] { return e.html((dir / "r.htm").wstring().c_str(), nullptr, nullptr, nullptr, nullptr); });
         }},
        {"KestoExportToHtml: no captions",
         [](const Exports& e, const Path& dir, Boxes& boxes) { return Html(e, boxes, dir / "none" / "r.htm", {}); }},
        {"KestoExportToHtml: missing folder",
         [](const Exports& e, const Path& dir, Boxes& boxes) { return Html(e, boxes, dir / "missing" / "r.htm"); }},
        {"KestoExportToHtml: image cannot be created", [](const Exports& e, const Path& dir, Boxes& boxes) {
             WriteBytes(dir / "page.htm", "");
             return Html(e, boxes, dir / "page.htm" / "r.htm");
         }},
        {"KestoExportToHtml: a folder at the page's path", [](const Exports& e, const Path& dir, Boxes& boxes) {
             std::filesystem::create_directories(dir / "site" / "folder.htm");
             return Html(e, boxes, dir / "site" / "folder.htm");
         }},
        {"KestoExportToHtml: written", [](const Exports& e, const Path& dir, Boxes& boxes) {
             std::filesystem::create_directory(dir / "report");
             return Html(e, boxes, dir / "report" / "r.htm");
         }},

        {"KestoExportToExcel: no table", [](const Exports& e, const Path& dir, Boxes& boxes) {
             return Caught(boxes, [&] {
                 return e.excel((dir / "n.xlsx").wstring().c_str(), nullptr, nullptr, nullptr, nullptr, 0, 0);
             });
         }},
        {"KestoExportToExcel: fields and values do not match", [](const Exports& e, const Path& dir, Boxes& boxes) {
             return Excel(e, boxes, dir / "m.xlsx", Array({"A", "B"}), Array({"1", "2", "3"}));
         }},
        {"KestoExportToExcel: no fields", [](const Exports& e, const Path& dir, Boxes& boxes) {
             return Excel(e, boxes, dir / "f.xlsx", Array({}), Array({}));
         }},
        {"KestoExportToExcel: too many fields", [](const Exports& e, const Path& dir, Boxes& boxes) {
             return Excel(e, boxes, dir / "c.xlsx",
                          Array(std::vector<std::string>(KESTO_WORKBOOK_MAX_COLUMNS + 1, "C")), Array({}));
         }},
        {"KestoExportToExcel: too many records", [](const Exports& e, const Path& dir, Boxes& boxes) {
             CStringArray values;
             values.SetSize(KESTO_WORKBOOK_MAX_RECORDS + 1);
             return Excel(e, boxes, dir / "r.xlsx", Array({"A"}), values);
         }},
        {"KestoExportToExcel: COM cannot be initialised", [](const Exports& e, const Path& dir, Boxes& boxes) {
             // A thread of the multithreaded apartment cannot enter the
             // single-threaded one that the export asks for; its boxes are
             // caught on that thread.
             int result = 99;
             std::thread([&] {
                 CoInitializeEx(nullptr, COINIT_MULTITHREADED);
                 result = Excel(e, boxes, dir / "com.xlsx", Array({"A"}), Array({"1"}));
                 CoUninitialize();
             }).join();
             return result;
         }},
        {"KestoExportToExcel: no server", [](const Exports& e, const Path& dir, Boxes& boxes) {
             kesto::test::RemoveServerRegistration();
             return Excel(e, boxes, dir / "s.xlsx", Array({"A"}), Array({"1"}));
         }},
        {"KestoExportToExcel: held by another program", [](const Exports& e, const Path& dir, Boxes& boxes) {
             kesto::test::ServerRegistration registration;
             Held held(dir / "held.xlsx");
             if (!registration.ok() || !held.ok()) return 99;
             return Excel(e, boxes, dir / "held.xlsx", Array({"A"}), Array({"1"}));
         }},
        {"KestoExportToExcel: the server's save fails", [](const Exports& e, const Path& dir, Boxes& boxes) {
             kesto::test::ServerRegistration registration;
             if (!registration.ok()) return 99;
             e.server.Reset(kSaveAsCall);
             const int result = Excel(e, boxes, dir / "x.xlsx", Array({"A"}), Array({"1"}));
             // The failing call was the save.
             const std::wstring log = e.server.Log();
             e.server.Reset();
             return log.find(L"SaveAs") != std::wstring::npos ? result : 98;
         }},
        {"KestoExportToExcel: saved", [](const Exports& e, const Path& dir, Boxes& boxes) {
             kesto::test::ServerRegistration registration;
             if (!registration.ok()) return 99;
             return Excel(e, boxes, dir / "w.xlsx", Array({"A"}), Array({"1"}));
         }},
    };
    return cases;
}

// The table's bytes as the golden file holds them: kept with LF line ends,
// which the table's lines end in too.
std::string Golden() {
    return kesto::test::ReadBytes(kesto::test::SourceDir() / "tests" / "win32" / "golden" / "boxes-windows.txt");
}

}  // namespace

TEST(BoxesGolden, EveryBoxAndResultOfTheFourExportsOfTheDll) {
    Exports exports;
    ASSERT_NE(exports.library.module(), nullptr);
    ASSERT_TRUE(exports.ok());
    exports.server.Reset();
    TempDir temp;
    const std::string dir = Utf8(temp.path().wstring());
    std::string table;
    for (const Case& c : Cases()) {
        std::vector<kesto::test::Box> boxes;
        const int result = c.call(exports, temp.path(), boxes);
        std::vector<Message> shown = Shown(boxes);
        for (Message& box : shown) box.text = ReplaceAll(box.text, dir, "<dir>");
        table += BoxTableLine(c.name, result, shown);
    }
    const std::string golden = Golden();
    EXPECT_EQ(golden.find('\r'), std::string::npos) << "the golden file is kept with LF line ends";
    EXPECT_EQ(table, golden);
}
