// The package writer as the Windows build has it (ZipWriter over zlib and
// the C runtime's descriptors, each file put in place by ReplaceFileWith),
// writing into the current folder what check_package.py then reads back
// with Python's zipfile and openpyxl:
//   parts.zip, parts64.zip  parts that check_package.py makes again: one of
//                           several input buffers (deflated on the helper
//                           thread), bytes that do not deflate, an empty
//                           one; the second with Zip64 records throughout;
//   book.xlsx               a small workbook from the package's parts and
//                           a sheet of its own: numbers, a code with a
//                           leading zero as text, the pane frozen below the
//                           header.
// Each file is first made with other content and then replaced. Prints "ok"
// and exits 0 when every file was written.
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/detail/replace.h"
#include "spreadsheet/package/parts.h"
#include "spreadsheet/package/zip.h"

using kesto::spreadsheet::ZipWriter;

namespace {

// The parts of parts.zip, as check_package.py makes them too.
std::string Repetitive() {
    std::string text;
    for (int i = 0; i < 250000; ++i) text += "<c r=\"A" + std::to_string(i) + "\"><v>" + std::to_string(i * 7 % 1000) + "</v></c>";
    return text;
}

std::string Noise() {
    std::string bytes(3u << 20, '\0');
    uint32_t x = 1;
    for (char& byte : bytes) {
        x = x * 1103515245u + 12345u;
        byte = static_cast<char>(x >> 16);
    }
    return bytes;
}

// Writes `text` in pieces of an odd size, so that they cross every buffer's
// end at another place.
bool WriteInPieces(ZipWriter& zip, const std::string& text) {
    constexpr size_t kPiece = 7919;
    for (size_t at = 0; at < text.size(); at += kPiece)
        if (!zip.Write(text.data() + at, std::min(kPiece, text.size() - at))) return false;
    return true;
}

bool Part(ZipWriter& zip, const char* name, const std::string& content, bool mayBeLarge = false) {
    return zip.Begin(name, mayBeLarge) && WriteInPieces(zip, content) && zip.End();
}

bool Parts(int fd, std::string* error, bool zip64) {
    ZipWriter zip(fd);
    if (zip64) zip.ForceZip64();
    const bool ok = Part(zip, "a.xml", Repetitive(), zip64) && Part(zip, "dir/noise.bin", Noise()) &&
                    Part(zip, "empty", "") && Part(zip, "small.txt", "small\n") && zip.Finish();
    // The writes may have run on the helper thread: its errno is handed
    // back here, as the package writers do.
    if (!ok) {
        *error = zip.error();
        errno = zip.errorNumber();
    }
    return ok;
}

std::string SheetXml() {
    std::string x =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<sheetViews><sheetView workbookViewId=\"0\"><pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" "
        "state=\"frozen\"/></sheetView></sheetViews><sheetData>"
        "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>\xE7\xBC\x96\xE5\x8F\xB7</t></is></c>"
        "<c r=\"B1\" t=\"inlineStr\"><is><t>price</t></is></c></row>";
    for (int r = 2; r <= 40001; ++r) {
        char code[16];
        std::snprintf(code, sizeof code, "%05d", r == 2 ? 123 : r);
        x += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\" t=\"inlineStr\"><is><t>" + code +
             "</t></is></c><c r=\"B" + std::to_string(r) + "\"><v>" + std::to_string(r / 2) + ".5</v></c></row>";
    }
    return x + "</sheetData></worksheet>";
}

constexpr char kStyles[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
    "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/>"
    "</fill></fills><borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
    "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
    "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles></styleSheet>";

bool Book(int fd, std::string* error) {
    using namespace kesto::spreadsheet;
    const std::string name = "\xE8\xA1\xA8\xE4\xB8\x80";  // 表一
    ZipWriter zip(fd);
    const bool ok = Part(zip, "[Content_Types].xml", ContentTypesXml()) &&
                    Part(zip, "_rels/.rels", PackageRelationshipsXml()) &&
                    Part(zip, "xl/_rels/workbook.xml.rels", WorkbookRelationshipsXml()) &&
                    Part(zip, "xl/worksheets/sheet1.xml", SheetXml()) && Part(zip, "xl/workbook.xml", WorkbookXml(name)) &&
                    Part(zip, "xl/theme/theme1.xml", ThemeXml()) && Part(zip, "xl/styles.xml", kStyles) &&
                    Part(zip, "docProps/core.xml", CorePropertiesXml(1700000000)) &&
                    Part(zip, "docProps/app.xml", AppPropertiesXml(name)) && zip.Finish();
    if (!ok) {
        *error = zip.error();
        errno = zip.errorNumber();
    }
    return ok;
}

bool Place(const char* path, const kesto::ReplaceWriter& write) {
    // Something stands there first, so that the package replaces it.
    const auto other = [](int fd, std::string*) { return ::_write(fd, "other content", 13) == 13; };
    kesto::ReplaceFailure failure;
    if (kesto::ReplaceFileWith(path, other, &failure) != kesto::Replaced::kReplaced ||
        kesto::ReplaceFileWith(path, write, &failure) != kesto::Replaced::kReplaced) {
        std::printf("FAILED: %s: step %d, code %ld, errno %d: %s\n", path, static_cast<int>(failure.step),
                    failure.code, failure.error, failure.reason.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main() {
    const bool ok = Place("parts.zip", [](int fd, std::string* error) { return Parts(fd, error, false); }) &&
                    Place("parts64.zip", [](int fd, std::string* error) { return Parts(fd, error, true); }) &&
                    Place("book.xlsx", Book);
    if (!ok) return 1;
    std::printf("ok\n");
    return 0;
}
