// The witness for the workbook package: the same sheet written by
// libxlsxwriter (constant-memory mode), as the server wrote it before it
// wrote its packages itself.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "spreadsheet/sheet.h"

namespace kesto::test {

// Writes `sheet` (its cells, styles, formats and columns) to `path` with
// libxlsxwriter; each cell's text comes from `texts`, by 1-based row and
// column, in UTF-8 as libxlsxwriter takes it. Returns false on failure.
bool WriteWithLibxlsxwriter(const spreadsheet::Sheet& sheet, const std::map<std::pair<int, int>, std::string>& texts,
                            const std::string& path);

}  // namespace kesto::test
