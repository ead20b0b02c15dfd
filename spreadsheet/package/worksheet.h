// The sheet XML (xl/worksheets/sheet1.xml), generated straight from the
// cell store and streamed into the package a chunk at a time.
#pragma once

#include "spreadsheet/package/styles.h"
#include "spreadsheet/package/xmlout.h"
#include "spreadsheet/package/zip.h"
#include "spreadsheet/sheet.h"

namespace kesto::spreadsheet {

// Hands every format the sheet uses to `styles` (cells first, in the order
// they are written, then columns), as the sheet XML will number them.
void CollectFormats(const Sheet& sheet, StyleTable& styles);

// Whether the sheet XML may reach 4 GiB (a bound, from the stored texts).
bool SheetMayBeLarge(const Sheet& sheet);

// Writes the sheet XML as the current part of `zip`.
bool WriteWorksheet(const Sheet& sheet, StyleTable& styles, ZipWriter& zip);

}  // namespace kesto::spreadsheet
