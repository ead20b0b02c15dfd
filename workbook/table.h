// The caller's table as the writer reads it, in place: the captions, and
// the values as texts or as typed cells. Nothing is copied.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "capi/kesto_c.h"

namespace kesto::workbook {

struct Table {
    const char* const* fields = nullptr;
    const size_t* fieldLengths = nullptr;
    size_t fieldCount = 0;
    // The texts, or (when null) the cells.
    const char* const* values = nullptr;
    const size_t* valueLengths = nullptr;
    const KestoCCell* cells = nullptr;
    size_t records = 0;

    bool typed() const { return values == nullptr; }
    std::string_view Field(size_t i) const {
        return {fields[i], fieldLengths ? fieldLengths[i] : std::strlen(fields[i])};
    }
    // The text of value `i` (the values' form; the writer checked it is
    // there).
    std::string_view Text(size_t i) const {
        return {values[i], valueLengths ? valueLengths[i] : std::strlen(values[i])};
    }
    // The text of a TEXT cell.
    static std::string_view CellText(const KestoCCell& cell) {
        return cell.length ? std::string_view(cell.text, cell.length) : std::string_view();
    }
};

}  // namespace kesto::workbook
