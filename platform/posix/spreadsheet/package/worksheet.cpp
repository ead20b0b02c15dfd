/*
 * Turns one Sheet into the worksheet XML of a package. WriteWorksheet first scans the cells for
 * the used range, then appends the markup to an Out buffer, which hands its contents to the
 * ZipWriter in chunks. CollectFormats walks the same cells and columns and makes the same
 * StyleTable requests without writing. Both rely on Written to decide which cells count, so a
 * change to what is written has to be made in both walks. SheetMayBeLarge estimates the output
 * size from counts alone.
 */
#include "platform/posix/spreadsheet/package/worksheet.h"

#include <charconv>
#include <cstdio>
#include <cstring>

namespace kesto::spreadsheet {

namespace {

// The sheet XML goes to the compressor in chunks of about this size.
constexpr size_t kChunk = 1u << 20;

// Whether a cell goes into the file: it holds a text, or formatting of its
// own (a border, a number format) that shows even when it is empty.
bool Written(const Sheet& sheet, const Cell& cell) {
    if (cell.text) return true;
    const Style& style = sheet.StyleOf(cell);
    // A negative number format means none is set, so 0 already counts as formatting.
    return style.HasBorder() || style.numberFormat >= 0;
}

// An output buffer that grows only while a chunk is being filled.
class Out {
public:
    // The room beyond kChunk takes the cell that carries the buffer over the limit, so that it
    // seldom has to reallocate.
    Out() { data_.reserve(kChunk + (1u << 18)); }
    void Add(const char* text, size_t size) { data_.append(text, size); }
    void Add(const std::string& text) { data_.append(text); }
    template <size_t N>
    void Literal(const char (&text)[N]) {
        // N counts the literal's terminating null, which must not reach the XML.
        data_.append(text, N - 1);
    }
    void Number(uint64_t n) {
        // The largest 64-bit number has 20 digits, so the conversion cannot run out of room and
        // its error code is not looked at.
        char digits[24];
        auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
        data_.append(digits, static_cast<size_t>(end - digits));
    }
    bool Full() const { return data_.size() >= kChunk; }
    bool Drain(ZipWriter& zip) {
        bool ok = zip.Write(data_);
        // The buffer is emptied even when the write failed: a lost chunk cannot be sent again, and
        // the caller has to give up.
        data_.clear();
        return ok;
    }

private:
    std::string data_;
};

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n'; }

std::string FormatWidth(double width) {
    char text[32];
    std::snprintf(text, sizeof text, "%.16g", width);
    return text;
}

}  // namespace

// Takes a zero-based column and builds its letters from the last to the first. The letters have no
// zero digit, hence the n - 1 in each step: column 25 gives "Z", and column 26 starts with n = 27,
// puts down "A", goes on with n = 1 and ends as "AA".
std::string ColumnName(int32_t column) {
    std::string name;
    for (int32_t n = column + 1; n > 0; n = (n - 1) / 26) name.insert(name.begin(), static_cast<char>('A' + (n - 1) % 26));
    return name;
}

double StoredWidth(double width) {
    // Calibri 11's digits are 7 pixels wide, and a cell adds 5 pixels of
    // padding (less below one character).
    constexpr double kDigit = 7, kPadding = 5;
    if (width <= 0) return 0;
    // The two formulas meet at 12 pixels for width 1. A width of 10 gives 70 + 5 = 75 pixels, and
    // 0.5 gives 6.
    unsigned pixels = width < 1 ? static_cast<unsigned>(width * (kDigit + kPadding) + 0.5)
                                : static_cast<unsigned>(width * kDigit + 0.5) + static_cast<unsigned>(kPadding);
    // Back from pixels to characters, cut down to a whole 256th: 75 pixels are 10.714 characters,
    // stored as 2742 / 256 = 10.7109375.
    return static_cast<double>(static_cast<unsigned>(pixels / kDigit * 256.0)) / 256.0;
}

void CollectFormats(const Sheet& sheet, StyleTable& styles) {
    // No cell has column -1, so the first written cell always looks its column's format up; later
    // cells reuse it while the column stays the same.
    int32_t lastColumn = -1, lastFormat = -1;
    for (const auto& cells : sheet.rows()) {
        for (const Cell& cell : cells) {
            if (!Written(sheet, cell)) continue;
            if (cell.column != lastColumn) {
                lastColumn = cell.column;
                lastFormat = styles.ColumnFormat(cell.column);
            }
            styles.ForCell(cell.style, lastFormat);
        }
    }
    // The same condition, negated, guards the column markup in WriteWorksheet.
    if (!sheet.HasColumnSettings() && sheet.sheetFormat() < 0) return;
    for (int32_t c = 0; c < kMaxColumns; ++c) {
        const Column& column = sheet.ColumnAt(c);
        int32_t numberFormat = styles.ColumnFormat(c);
        bool plain = column.width == kDefaultColumnWidth && !column.hidden && numberFormat < 0;
        // A changed width or a hidden column alone asks for no style; only a number format does.
        if (!plain && numberFormat >= 0) styles.ForColumn(numberFormat);
    }
}

bool SheetMayBeLarge(const Sheet& sheet) {
    // Each cell's markup is under 100 bytes beside its text, each row's
    // under 40; the texts are stored as the file takes them.
    uint64_t cells = 0;
    // Cells that Written would skip are counted too, which can only raise the bound.
    for (const auto& row : sheet.rows()) cells += row.size();
    uint64_t bound = sheet.textBytes() + cells * 100 + sheet.rows().size() * 40 + (4u << 20);
    return bound >= 0xFFFFFFFFull;
}

bool WriteWorksheet(const Sheet& sheet, StyleTable& styles, ZipWriter& zip) {
    const auto& rows = sheet.rows();
    // The used range: the rows and columns of the cells written.
    size_t top = SIZE_MAX, bottom = 0;
    int32_t left = INT32_MAX, right = -1;
    for (size_t r = 0; r < rows.size(); ++r) {
        for (const Cell& cell : rows[r]) {
            if (!Written(sheet, cell)) continue;
            top = std::min(top, r);
            bottom = std::max(bottom, r);
            left = std::min<int32_t>(left, cell.column);
            right = std::max<int32_t>(right, cell.column);
        }
    }

    Out out;
    out.Literal("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><dimension ref=\"");
    if (right < 0) {
        out.Literal("A1");
    } else {
        out.Add(ColumnName(left));
        out.Number(top + 1);
        // A single used cell is given alone, as "B3"; a wider range names both corners, as
        // "B3:D7".
        if (top != bottom || left != right) {
            out.Literal(":");
            out.Add(ColumnName(right));
            out.Number(bottom + 1);
        }
    }
    // The schema fixes the order of these elements: views, format defaults, columns, data, then
    // margins.
    out.Literal("\"/><sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"/></sheetViews>"
                "<sheetFormatPr defaultRowHeight=\"15\"/>");

    // Column settings, in runs of equal columns.
    if (sheet.HasColumnSettings() || sheet.sheetFormat() >= 0) {
        bool any = false;
        auto same = [&](int32_t a, int32_t b) {
            const Column& x = sheet.ColumnAt(a);
            const Column& y = sheet.ColumnAt(b);
            return x.width == y.width && x.hidden == y.hidden && styles.ColumnFormat(a) == styles.ColumnFormat(b);
        };
        for (int32_t first = 0; first < kMaxColumns;) {
            int32_t last = first;
            while (last + 1 < kMaxColumns && same(first, last + 1)) ++last;
            const Column& column = sheet.ColumnAt(first);
            int32_t numberFormat = styles.ColumnFormat(first);
            bool custom = column.width != kDefaultColumnWidth;
            if (custom || column.hidden || numberFormat >= 0) {
                // The element is opened at the first run that needs an entry, since the schema
                // does not allow it to be empty.
                if (!any) out.Literal("<cols>");
                any = true;
                out.Literal("<col min=\"");
                // Runs are zero-based and include `last`, while the file counts from 1: columns 2
                // to 4 become min 3 and max 5.
                out.Number(static_cast<uint64_t>(first) + 1);
                out.Literal("\" max=\"");
                out.Number(static_cast<uint64_t>(last) + 1);
                out.Literal("\" width=\"");
                out.Add(FormatWidth(StoredWidth(column.width)));
                out.Literal("\"");
                if (numberFormat >= 0) {
                    out.Literal(" style=\"");
                    out.Number(styles.ForColumn(numberFormat));
                    out.Literal("\"");
                }
                if (column.hidden) out.Literal(" hidden=\"1\"");
                if (custom) out.Literal(" customWidth=\"1\"");
                out.Literal("/>");
            }
            first = last + 1;
        }
        if (any) out.Literal("</cols>");
    }

    if (right < 0) {
        out.Literal("<sheetData/>");
    } else {
        out.Literal("<sheetData>");
        // Indexed by the column itself, so the entries before `left` stay unused. Names and
        // formats are worked out once here instead of for every cell.
        std::vector<std::string> names(static_cast<size_t>(right) + 1);
        for (int32_t c = left; c <= right; ++c) names[c] = ColumnName(c);
        std::vector<int32_t> columnFormats(static_cast<size_t>(right) + 1);
        for (int32_t c = left; c <= right; ++c) columnFormats[c] = styles.ColumnFormat(c);
        char number[24];
        for (size_t r = top; r <= bottom; ++r) {
            bool open = false;
            size_t numberSize = 0;
            for (const Cell& cell : rows[r]) {
                if (!Written(sheet, cell)) continue;
                // The row is opened by its first written cell, so a row without one leaves no
                // markup. Its number is converted once and reused in each cell's reference; it has
                // no terminating null, so its size goes with it.
                if (!open) {
                    numberSize = static_cast<size_t>(std::to_chars(number, number + sizeof number, r + 1).ptr - number);
                    out.Literal("<row r=\"");
                    out.Add(number, numberSize);
                    out.Literal("\">");
                    open = true;
                }
                out.Literal("<c r=\"");
                out.Add(names[cell.column]);
                out.Add(number, numberSize);
                out.Literal("\"");
                uint32_t format = styles.ForCell(cell.style, columnFormats[cell.column]);
                // Format 0 is what a cell without the attribute gets, so it is left out.
                if (format) {
                    out.Literal(" s=\"");
                    out.Number(format);
                    out.Literal("\"");
                }
                const char* text = sheet.Text(cell);
                if (!text) {
                    out.Literal("/>");
                    continue;
                }
                size_t size = std::strlen(text);
                // Leading or trailing white space is kept only when the
                // text says so.
                if (IsXmlSpace(text[0]) || IsXmlSpace(text[size - 1])) {
                    out.Literal(" t=\"inlineStr\"><is><t xml:space=\"preserve\">");
                } else {
                    out.Literal(" t=\"inlineStr\"><is><t>");
                }
                // The text is added as stored, with no escaping here, so the sheet must already
                // hold it in XML form.
                out.Add(text, size);
                out.Literal("</t></is></c>");
                if (out.Full() && !out.Drain(zip)) return false;
            }
            if (open) out.Literal("</row>");
        }
        out.Literal("</sheetData>");
    }
    out.Literal("<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
                "footer=\"0.3\"/></worksheet>");
    // Sends what is left since the last full chunk; for a small sheet this is the only write.
    return out.Drain(zip);
}

}  // namespace kesto::spreadsheet
