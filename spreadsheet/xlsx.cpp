/*
 * Saves one sheet by handing ReplaceFile a callback that writes the package to the descriptor it
 * is given.
 */
#include "spreadsheet/xlsx.h"

#include "spreadsheet/package/package.h"

namespace kesto::spreadsheet {

std::string SaveXlsx(const std::vector<std::shared_ptr<Sheet>>& sheets, const std::string& path,
                     posix::PlaceCause* cause) {
    // This refuses an empty list too, as front() needs an element; *cause is left untouched.
    if (sheets.size() != 1) return "a workbook file holds exactly one sheet here";
    const Sheet& sheet = *sheets.front();
    std::string reason;
    const auto write = [&](int fd, std::string* error) { return WritePackage(sheet, fd, error); };
    return posix::ReplaceFile(path, write, &reason, true, cause) == posix::Placed::kPlaced ? std::string() : reason;
}

}  // namespace kesto::spreadsheet
