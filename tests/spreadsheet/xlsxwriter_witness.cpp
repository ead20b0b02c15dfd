/*
 * Writes a sheet model to an .xlsx file through libxlsxwriter, giving tests a second,
 * independently made workbook. The entry function opens the workbook, then WriteColumns sets
 * widths, hiding and formats, and WriteCells walks the rows from the top. Both get format pointers
 * from one shared Formats object, which makes a library format on first use and hands it out again
 * later. The first library error stops the writing, but the workbook is still closed, since
 * closing writes the package and frees it.
 */
#include "tests/spreadsheet/xlsxwriter_witness.h"

#include <xlsxwriter.h>

#include <memory>
#include <unordered_map>

namespace kesto::test {

using spreadsheet::Column;
using spreadsheet::Edge;
using spreadsheet::Sheet;
using spreadsheet::Style;

// SetEdge passes the sheet's line codes to the library unconverted, so the two numberings must
// agree; the build stops if one of these three differs.
static_assert(int{spreadsheet::Line::kThin} == int{LXW_BORDER_THIN} &&
              int{spreadsheet::Line::kHair} == int{LXW_BORDER_HAIR} &&
              int{spreadsheet::Line::kSlantDashDot} == int{LXW_BORDER_SLANT_DASH_DOT});

namespace {

// libxlsxwriter's colour 0 means "none set": black has a code of its own.
lxw_color_t LibraryColour(uint32_t rgb) { return rgb == 0 ? static_cast<lxw_color_t>(LXW_COLOR_BLACK) : rgb; }

// One format for each pair of number format and borders the cells use.
class Formats {
public:
    Formats(lxw_workbook* workbook, const Sheet& sheet) : workbook_(workbook), sheet_(sheet) {}

    // Returns null when there is neither a number format nor a border, which the library takes as
    // default formatting. A negative numberFormat means none.
    lxw_format* Get(int32_t numberFormat, uint16_t styleIndex, const Style& style) {
        bool borders = style.HasBorder();
        if (numberFormat < 0 && !borders) return nullptr;
        // The upper half holds the number format plus one, so -1 becomes 0; the lower half holds
        // the style index if there are borders. Format 2 with bordered style 5 gives 3 << 32 | 5,
        // while borderless styles with format 2 share 3 << 32.
        uint64_t key = static_cast<uint64_t>(static_cast<uint32_t>(numberFormat + 1)) << 32 |
                       (borders ? styleIndex : 0u);
        auto found = made_.find(key);
        if (found != made_.end()) return found->second;
        lxw_format* format = workbook_add_format(workbook_);
        if (numberFormat >= 0) format_set_num_format(format, sheet_.formats()[numberFormat].c_str());
        if (borders) {
            SetEdge(format, style.top, &format_set_top, &format_set_top_color);
            SetEdge(format, style.left, &format_set_left, &format_set_left_color);
            SetEdge(format, style.bottom, &format_set_bottom, &format_set_bottom_color);
            SetEdge(format, style.right, &format_set_right, &format_set_right_color);
        }
        // The workbook owns the format and frees it on closing, so the map keeps a bare pointer.
        made_.emplace(key, format);
        return format;
    }

private:
    static void SetEdge(lxw_format* format, const Edge& edge, void (*line)(lxw_format*, uint8_t),
                        void (*colour)(lxw_format*, lxw_color_t)) {
        if (!edge.line) return;
        line(format, edge.line);
        if (edge.colour != spreadsheet::kAutomaticColour) colour(format, LibraryColour(edge.colour));
    }

    lxw_workbook* workbook_;
    const Sheet& sheet_;
    std::unordered_map<uint64_t, lxw_format*> made_;
};

lxw_error WriteColumns(lxw_worksheet* worksheet, const Sheet& sheet, Formats& formats) {
    if (!sheet.HasColumnSettings() && sheet.sheetFormat() < 0) return LXW_NO_ERROR;
    static const Style kPlain;
    auto same = [&](int32_t a, int32_t b) {
        const Column& x = sheet.ColumnAt(a);
        const Column& y = sheet.ColumnAt(b);
        return x.width == y.width && x.hidden == y.hidden && x.numberFormat == y.numberFormat;
    };
    // Neighbouring columns with equal settings go out as one range: if columns 0 to 2 match and 3
    // differs, the first run covers 0 to 2 and the next starts at 3.
    for (int32_t first = 0; first < spreadsheet::kMaxColumns;) {
        int32_t last = first;
        while (last + 1 < spreadsheet::kMaxColumns && same(first, last + 1)) ++last;
        const Column& column = sheet.ColumnAt(first);
        int32_t numberFormat = column.numberFormat >= 0 ? column.numberFormat : sheet.sheetFormat();
        bool plain = column.width == spreadsheet::kDefaultColumnWidth && !column.hidden && numberFormat < 0;
        if (!plain) {
            lxw_row_col_options options{};
            options.hidden = column.hidden ? 1 : 0;
            lxw_error error = worksheet_set_column_opt(worksheet, static_cast<lxw_col_t>(first),
                                                       static_cast<lxw_col_t>(last), column.width,
                                                       formats.Get(numberFormat, 0, kPlain), &options);
            if (error) return error;
        }
        first = last + 1;
    }
    return LXW_NO_ERROR;
}

lxw_error WriteCells(lxw_worksheet* worksheet, const Sheet& sheet, Formats& formats,
                     const std::map<std::pair<int, int>, std::string>& texts) {
    const auto& rows = sheet.rows();
    // In constant-memory mode the library flushes a row once a later one is started, so rows must
    // be written in ascending order.
    for (size_t r = 0; r < rows.size(); ++r) {
        for (const auto& cell : rows[r]) {
            const Style& style = sheet.StyleOf(cell);
            // A cell's format replaces its column's instead of adding to it, so an inherited
            // number format is resolved here: the cell's style first, then the column, then the
            // sheet.
            int32_t numberFormat = style.numberFormat;
            if (numberFormat < 0) numberFormat = sheet.ColumnAt(cell.column).numberFormat;
            if (numberFormat < 0) numberFormat = sheet.sheetFormat();
            lxw_format* format = formats.Get(numberFormat, cell.style, style);
            lxw_error error = LXW_NO_ERROR;
            auto text = texts.find({static_cast<int>(r) + 1, cell.column + 1});
            if (cell.text && text != texts.end()) {
                error = worksheet_write_string(worksheet, static_cast<lxw_row_t>(r), cell.column,
                                               text->second.c_str(), format);
            } else if (format && (style.HasBorder() || style.numberFormat >= 0)) {
                // Without text, a cell is written just for its own border or number format; a
                // format inherited from column or sheet is already set by WriteColumns.
                error = worksheet_write_blank(worksheet, static_cast<lxw_row_t>(r), cell.column, format);
            }
            if (error) return error;
        }
    }
    return LXW_NO_ERROR;
}

}  // namespace

bool WriteWithLibxlsxwriter(const Sheet& sheet, const std::map<std::pair<int, int>, std::string>& texts,
                            const std::string& path) {
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* workbook = workbook_new_opt(path.c_str(), &options);
    if (!workbook) return false;
    lxw_worksheet* worksheet = workbook_add_worksheet(workbook, sheet.name().ToUtf8().c_str());
    Formats formats(workbook, sheet);
    lxw_error error = worksheet ? WriteColumns(worksheet, sheet, formats) : LXW_ERROR_PARAMETER_VALIDATION;
    if (!error) error = WriteCells(worksheet, sheet, formats, texts);
    lxw_error closed = workbook_close(workbook);
    return !error && !closed;
}

}  // namespace kesto::test
