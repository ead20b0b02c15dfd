// Sheet names as the format takes them: 1 to 31 characters (UTF-16 code
// units), none of []:*?/\ nor a character XML cannot hold, no apostrophe
// at either end, not "History" (a name the spreadsheet program keeps for
// itself), and unique in the workbook whatever their case.
#pragma once

#include <string>
#include <vector>

#include "frame/facts.h"

namespace kesto::workbook {

// The longest sheet name, in UTF-16 code units.
inline constexpr size_t kMaxSheetName = KESTO_SHEET_NAME_LIMIT;

// Why `name` (valid UTF-8) is no sheet name, in a few words ("it is 32
// characters long; a sheet name has at most 31"), or "" when it is one.
std::string SheetNameFault(const std::string& name);

// The names of `count` sheets of one table: `first`, then "first (2)",
// "first (3)", ..., each first cut (between characters) to leave room for
// its suffix within kMaxSheetName, and every one unique regardless of case.
std::vector<std::string> SpillSheetNames(const std::string& first, size_t count);

// The name in a formula's sheet reference: in apostrophes, an apostrophe
// in it doubled ('It''s'!).
std::string QuotedSheetName(const std::string& name);

}  // namespace kesto::workbook
