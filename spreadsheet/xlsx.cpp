/*
 * Saves a workbook's only sheet by letting PlaceFile supply the descriptor that WritePackage
 * fills.
 */
#include "spreadsheet/xlsx.h"

#include "spreadsheet/package/package.h"
#include "spreadsheet/save.h"

namespace kesto::spreadsheet {

std::string SaveXlsx(const std::vector<std::shared_ptr<Sheet>>& sheets, const std::string& path) {
    // Checked first, so a refusal leaves the path untouched and front() has a sheet.
    if (sheets.size() != 1) return "a workbook file holds exactly one sheet here";
    const Sheet& sheet = *sheets.front();
    std::string reason;
    PlaceResult result = PlaceFile(
        path, [&](int fd, std::string* error) { return WritePackage(sheet, fd, error); }, &reason);
    return result == PlaceResult::kPlaced ? std::string() : reason;
}

}  // namespace kesto::spreadsheet
