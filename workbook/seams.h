// The writer's seam for tests: a sheet that holds fewer records, so that a
// table continues on further sheets without a million records.
#pragma once

#include <cstddef>

namespace kesto::workbook {

// Sets the records a sheet holds below its header (0: the format's
// 1,048,575) for every call from now on, and returns the number set before.
size_t SetRecordsPerSheetForTests(size_t records);

}  // namespace kesto::workbook
