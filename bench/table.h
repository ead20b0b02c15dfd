// The generated tables of the benchmarks, on Linux and Windows alike.
#pragma once

#include "platform/cstringarray.h"

namespace kesto::bench {

struct Table {
    CStringArray fields;
    CStringArray values;
};

// `records` records of `columns` short values: ASCII ("r123c4"), or with
// Chinese text mixed in.
Table MakeTable(int records, int columns, bool chinese);

}  // namespace kesto::bench
