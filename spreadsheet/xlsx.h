// Saving a workbook's sheet as an .xlsx file.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "spreadsheet/sheet.h"

namespace kesto::spreadsheet {

// Writes `sheets` (one sheet) to `path` (the system's form), as PlaceFile
// puts a file in place (save.h): written in the target's folder, put over
// it only once complete, never over a file that another open holds or that
// is not a regular file. Returns an empty text, or what went wrong.
std::string SaveXlsx(const std::vector<std::shared_ptr<Sheet>>& sheets, const std::string& path);

}  // namespace kesto::spreadsheet
