// The consumer's check of what the README's example produced.
#pragma once

#include "frame/kesto.h"

namespace consumer {

// Prints each line as UTF-8 followed by a bare "\n", and saves the table as
// the workbook table.xlsx (which needs all of the library's own link
// dependencies in a static link). Returns the program's exit status: 0 for
// the 12 lines of the example table and a saved workbook, else 1.
int Check(CStringArray& fields, CStringArray& values, const CStringArray& lines);

}  // namespace consumer
