// The package's small parts, from fixed templates: the content types, the
// relationships, the workbook, the theme and the document properties.
#pragma once

#include <ctime>
#include <string>
#include <vector>

namespace kesto::spreadsheet {

// A sheet as the workbook part names it: its name (UTF-8) and, when it has
// an autofilter, the range the filter covers ("$A$1:$C$10"), which the
// workbook names for it (the hidden name _xlnm._FilterDatabase).
struct SheetEntry {
    std::string name;
    std::string filterRange;
};

// The parts of a workbook of `sheets` sheets, xl/worksheets/sheet1.xml,
// sheet2.xml, ... (one sheet: the server's workbook).
std::string ContentTypesXml(size_t sheets = 1);
std::string PackageRelationshipsXml();
std::string WorkbookRelationshipsXml(size_t sheets = 1);
// The workbook of the sheets `sheets`, the first one selected.
std::string WorkbookXml(const std::vector<SheetEntry>& sheets);
// The workbook of one sheet named `sheetName` (UTF-8).
std::string WorkbookXml(const std::string& sheetName);
std::string ThemeXml();
// The core properties, created and modified at `created` (UTC).
std::string CorePropertiesXml(std::time_t created);
std::string AppPropertiesXml(const std::vector<std::string>& sheetNames);
std::string AppPropertiesXml(const std::string& sheetName);

}  // namespace kesto::spreadsheet
