#include "spreadsheet/package/package.h"

#include <cerrno>
#include <ctime>
#include <new>

#include "platform/exceptions.h"
#include "spreadsheet/package/fileio.h"
#include "spreadsheet/package/parts.h"
#include "spreadsheet/package/styles.h"
#include "spreadsheet/package/worksheet.h"
#include "spreadsheet/package/zip.h"

namespace kesto::spreadsheet {

namespace {

bool Write(const Sheet& sheet, int fd, std::string* error, int* number) {
    ZipWriter zip(fd);
    const std::string name = sheet.name().ToUtf8();
    auto part = [&](const char* partName, const std::string& xml) {
        return zip.Begin(partName, false) && zip.Write(xml) && zip.End();
    };
    // The formats are numbered as the sheet XML uses them; styles.xml,
    // which lists them, follows the sheet.
    StyleTable styles(sheet);
    CollectFormats(sheet, styles);
    bool ok = part("[Content_Types].xml", ContentTypesXml()) && part("_rels/.rels", PackageRelationshipsXml()) &&
              part("xl/_rels/workbook.xml.rels", WorkbookRelationshipsXml()) &&
              zip.Begin("xl/worksheets/sheet1.xml", SheetMayBeLarge(sheet)) && WriteWorksheet(sheet, styles, zip) &&
              zip.End() && part("xl/workbook.xml", WorkbookXml(name)) && part("xl/theme/theme1.xml", ThemeXml()) &&
              part("xl/styles.xml", styles.Xml()) && part("docProps/core.xml", CorePropertiesXml(std::time(nullptr))) &&
              part("docProps/app.xml", AppPropertiesXml(name)) && zip.Finish();
    if (!ok && error) *error = zip.error().empty() ? "the workbook file cannot be written" : zip.error();
    if (!ok) *number = zip.errorNumber();
    return ok;
}

}  // namespace

bool WritePackage(const Sheet& sheet, int fd, std::string* error) {
    // The headers are completed at their offsets from the start of the
    // file, which an append-only file or one written from elsewhere than its
    // start would put in the wrong place.
    if (!io::WritesFromStart(fd)) {
        if (error) *error = "the file is not open for writing from its start";
        return false;
    }
    try {
        // The caller names the cause by errno, which the writer's clean-up
        // (its threads' ending) may change: it is set here once more.
        int number = 0;
        const bool ok = Write(sheet, fd, error, &number);
        if (!ok) errno = number;
        return ok;
    } catch (const std::bad_alloc&) {
        if (error) *error = "out of memory";
        return false;
    } catch (const CMemoryException&) {
        if (error) *error = "out of memory";
        return false;
    }
}

}  // namespace kesto::spreadsheet
