// Saving a workbook's sheet as an .xlsx file.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/posix/spreadsheet/sheet.h"

namespace kesto::spreadsheet {

// Writes `sheets` to `path` (the system's form). The file is written beside
// the target under a temporary name and renamed over it only once it is
// complete, so a failed save leaves an earlier file as it was. Returns an
// empty text, or what went wrong.
std::string SaveXlsx(const std::vector<std::shared_ptr<Sheet>>& sheets, const std::string& path);

}  // namespace kesto::spreadsheet
