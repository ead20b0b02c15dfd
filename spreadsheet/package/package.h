// The workbook file itself: the .xlsx package of one sheet, written by this
// server from its cell store.
#pragma once

#include <string>

#include "spreadsheet/sheet.h"

namespace kesto::spreadsheet {

// Writes the whole workbook package for `sheet` to the open file `fd`
// (positioned at 0, empty), checking every write; returns false with a short
// reason in *error on any failure (never a partial success). The file must
// be a regular file: a few header fields are filled in once their part is
// written.
bool WritePackage(const Sheet& sheet, int fd, std::string* error);

}  // namespace kesto::spreadsheet
