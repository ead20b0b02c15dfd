// Saving a workbook's sheet as an .xlsx file.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/posix/place.h"
#include "spreadsheet/sheet.h"

namespace kesto::spreadsheet {

// Writes `sheets` (one sheet) to `path` (the system's form), as the placing
// module puts a file in place (ReplaceFile, platform/posix/place.h): written
// in the target's folder, put over it only once complete, never over a file
// that another open holds or that is not a regular file. Returns an empty
// text, or what went wrong, and then *cause, when given, names the step
// that failed and its errno.
std::string SaveXlsx(const std::vector<std::shared_ptr<Sheet>>& sheets, const std::string& path,
                     posix::PlaceCause* cause = nullptr);

}  // namespace kesto::spreadsheet
