// The package's cell formats: each distinct pair of number format and
// borders that the sheet uses gets a format index (0: the plain one), in
// the order the sheet XML first uses it, and styles.xml lists them.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "spreadsheet/sheet.h"

namespace kesto::spreadsheet {

class StyleTable {
public:
    explicit StyleTable(const Sheet& sheet);

    // The number format a cell of `column` (0-based) falls back to: the
    // column's, else the whole sheet's; -1 for none.
    int32_t ColumnFormat(int32_t column) const;
    // The format index for a cell of sheet style `style` whose column
    // falls back to `columnFormat`; 0 is the plain format.
    uint32_t ForCell(uint16_t style, int32_t columnFormat) {
        uint64_t key = static_cast<uint64_t>(style) << 32 | static_cast<uint32_t>(columnFormat);
        if (key != lastKey_) {
            lastKey_ = key;
            last_ = Lookup(style, columnFormat);
        }
        return last_;
    }
    // The format index for a run of columns with number format
    // `numberFormat` (-1: none).
    uint32_t ForColumn(int32_t numberFormat);

    // styles.xml, listing every format handed out so far.
    std::string Xml() const;

private:
    struct Format {
        int32_t numberFormat;  // into the sheet's formats; -1: none
        Style borders;         // its numberFormat unused
    };
    uint32_t Lookup(uint16_t style, int32_t columnFormat);
    uint32_t Intern(const Format& format);

    const Sheet& sheet_;
    std::vector<Format> formats_;  // index 0: the plain format
    std::unordered_map<uint64_t, uint32_t> byCell_;
    uint64_t lastKey_ = UINT64_MAX;
    uint32_t last_ = 0;
};

}  // namespace kesto::spreadsheet
