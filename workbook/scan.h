// The writer's first pass over the table: every value checked, each
// column's rule for its texts chosen, the widths and the number formats
// collected. It reads the table once, row by row, and keeps a few numbers
// a column (and a width a column for each sheet): nothing that grows with
// the records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "workbook/styles.h"
#include "workbook/table.h"

namespace kesto::workbook {

// How a column's texts go into cells (a typed cell keeps its kind).
enum class TextRule : uint8_t {
    kText,    // every text a text
    kNumber,  // each plain decimal a number, the others texts
    kDate,    // each ISO date or date-time a date, the others texts
};

// What the options ask for, once checked.
struct Settings {
    bool allText = false;
    bool freeze = true;
    bool filter = true;
    bool autofit = true;
    const int* kinds = nullptr;  // a KestoCColumnKind a column, or null for AUTO
    double maxWidth = 60;
    size_t recordsPerSheet = 0;  // below the header
};

// What the first pass found.
struct Plan {
    std::vector<TextRule> rules;  // a column each
    FormatSet formats = 0;        // every format a cell uses
    size_t sheets = 1;
    // With autofit: the display width of each column of each sheet, the
    // caption's among them (widths[sheet * fieldCount + column]).
    std::vector<double> widths;
    // The bytes of each sheet's texts, the captions' among them.
    std::vector<uint64_t> textBytes;
};

// Why the table cannot be written: a KestoCResult and a few words.
struct Fault {
    int result = 0;
    std::string text;
};

// The first pass. False with *fault at the first value that is refused: a
// null text, a text that is not valid UTF-8 or longer than a cell holds, a
// cell of no kind, a number that is not finite, a date out of range.
bool Scan(const Table& table, const Settings& settings, Plan* plan, Fault* fault);

// The offset of the first byte of `size` bytes at `text` that begins no
// character of valid UTF-8, or -1 when all are valid.
ptrdiff_t FirstInvalidUtf8(const char* text, size_t size);

// The width a typed number shows with `decimals` decimals (-1: General).
double NumberWidth(double value, int decimals);

}  // namespace kesto::workbook
