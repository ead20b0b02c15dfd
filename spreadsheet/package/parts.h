// The package's small parts, from fixed templates: the content types, the
// relationships, the workbook, the theme and the document properties.
#pragma once

#include <ctime>
#include <string>

namespace kesto::spreadsheet {

std::string ContentTypesXml();
std::string PackageRelationshipsXml();
std::string WorkbookRelationshipsXml();
// The workbook of one sheet named `sheetName` (UTF-8).
std::string WorkbookXml(const std::string& sheetName);
std::string ThemeXml();
// The core properties, created and modified at `created` (UTC).
std::string CorePropertiesXml(std::time_t created);
std::string AppPropertiesXml(const std::string& sheetName);

}  // namespace kesto::spreadsheet
