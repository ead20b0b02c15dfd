#include "workbook/sheet.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "spreadsheet/package/escape.h"
#include "spreadsheet/package/xmlout.h"
#include "workbook/kinds.h"

namespace kesto::workbook {

using spreadsheet::ColumnName;
using spreadsheet::XmlOut;

namespace {

// A short piece of markup, kept with its size and copied whole: a cell's
// steps copy pieces of a fixed size, which compile to a few moves.
struct Piece {
    static constexpr size_t kSize = 56;
    char text[kSize] = {};
    uint8_t size = 0;
    void Set(std::string_view s) {
        std::memcpy(text, s.data(), s.size());
        size = static_cast<uint8_t>(s.size());
    }
};

// The longest value a number's or date's cell holds: a number of the rule
// as its text has it (a sign, 15 digits, a point and 30 decimals at most,
// with zeros), or a double's shortest form (24 characters at most).
constexpr size_t kMaxValue = 48;
// A cell's fixed copies: the row's start (18) before its first cell, its
// reference (16), its row (8) and quote, a piece, a value and the closing "</v></c>".
static_assert(18 + 16 + 8 + 1 + Piece::kSize + kMaxValue + 8 <= XmlOut::kRoom, "a cell's fixed copies fit in the room");

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n'; }

std::string FormatWidth(double width) {
    char text[32];
    std::snprintf(text, sizeof text, "%.16g", width);
    return text;
}

// What a text of a number or date column becomes: its value's characters
// and its format, or (`text`) a text after all.
struct Value {
    bool text = true;
    uint8_t format = kPlainFormat;
    const char* chars = nullptr;
    size_t size = 0;
};

// A text of a number column: a number of the rule goes in as its text has
// it (the exact decimal, which a reader turns into the same double); a
// longer plain decimal as the double it rounds to; anything else is text.
Value NumberOf(std::string_view text, char* room) {
    Value v;
    Decimal d;
    if (!ParseDecimal(text, &d)) return v;
    if (d.significant <= kMaxSignificantDigits && d.decimals <= kMaxDecimals) {
        v.text = false;
        v.format = DecimalsFormat(d.decimals);
        v.chars = text.data();
        v.size = text.size();
        return v;
    }
    double number;
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), number);
    if (parsed.ec != std::errc() || parsed.ptr != text.data() + text.size()) return v;
    v.text = false;
    v.format = DecimalsFormat(std::min(d.decimals, kMaxDecimals));
    v.chars = room;
    v.size = static_cast<size_t>(std::to_chars(room, room + kMaxValue, number).ptr - room);
    return v;
}

// A text of a date column: its serial number and its form's format.
Value DateOf(std::string_view text, char* room) {
    Value v;
    Date date;
    if (!ParseDate(text, &date)) return v;
    v.text = false;
    v.format = DateFormatOf(date.form);
    v.chars = room;
    v.size = static_cast<size_t>((date.seconds == 0 ? std::to_chars(room, room + kMaxValue, date.day)
                                                    : std::to_chars(room, room + kMaxValue, date.Serial()))
                                     .ptr -
                                 room);
    return v;
}

// The writer of one sheet's cells.
class CellWriter {
public:
    CellWriter(XmlOut& out, const Styles& styles, size_t columns, bool boldHeader) : out_(out) {
        names_.resize(columns);
        for (size_t c = 0; c < columns; ++c) names_[c].Set("<c r=\"" + ColumnName(static_cast<int32_t>(c)));
        const std::string header = boldHeader ? " s=\"" + std::to_string(styles.IndexOf(kHeaderFormat)) + "\"" : "";
        text_[0].Set(" t=\"inlineStr\"><is><t>");
        text_[1].Set(" t=\"inlineStr\"><is><t xml:space=\"preserve\">");
        headerText_[0].Set(header + " t=\"inlineStr\"><is><t>");
        headerText_[1].Set(header + " t=\"inlineStr\"><is><t xml:space=\"preserve\">");
        boolean_.Set(" t=\"b\"><v>");
        for (int f = 0; f < kFormatCount; ++f) {
            const uint32_t index = styles.IndexOf(f);
            values_[f].Set(index ? " s=\"" + std::to_string(index) + "\"><v>" : std::string("><v>"));
        }
    }

    // Starts row `row` (from 1); its cells follow.
    bool Row(uint64_t row) {
        rowSize_ = static_cast<size_t>(std::to_chars(row_, row_ + sizeof row_, row).ptr - row_);
        rowOpen_ = false;
        next_ = 0;
        return out_.Ready();
    }
    bool EndRow() {
        if (rowOpen_) out_.Literal("</row>");
        return out_.Ready();
    }

    bool Text(size_t column, std::string_view text, bool header = false) {
        if (text.empty()) return true;
        char* at = Start(column);
        const Piece* pieces = header ? headerText_ : text_;
        const Piece& open = pieces[IsXmlSpace(text.front()) || IsXmlSpace(text.back()) ? 1 : 0];
        std::memcpy(at, open.text, Piece::kSize);
        out_.Advance(at + open.size);
        size_t i = 0;
        for (;;) {
            out_.Advance(spreadsheet::EncodeCellTextUtf8(text.data(), text.size(), &i, out_.at(), out_.end()));
            if (i == text.size()) break;
            if (!out_.Drain()) return false;
        }
        out_.Literal("</t></is></c>");
        return out_.Ready();
    }

    bool Number(size_t column, uint8_t format, const char* chars, size_t size) {
        char* at = Start(column);
        const Piece& open = values_[format];
        std::memcpy(at, open.text, Piece::kSize);
        at += open.size;
        std::memcpy(at, chars, size);
        at += size;
        std::memcpy(at, "</v></c>", 8);
        out_.Advance(at + 8);
        return out_.Ready();
    }

    bool Double(size_t column, uint8_t format, double value) {
        char digits[kMaxValue];
        const size_t size = static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits);
        return Number(column, format, digits, size);
    }

    bool Boolean(size_t column, bool value) {
        char* at = Start(column);
        std::memcpy(at, boolean_.text, Piece::kSize);
        at += boolean_.size;
        std::memcpy(at, value ? "1</v></c>" : "0</v></c>", 9);
        out_.Advance(at + 9);
        return out_.Ready();
    }

private:
    // The cell's start, after the row's start when it is the row's first
    // cell. A cell that stands right after the one before it (or first in
    // its row) goes without its reference, which the format leaves out as
    // the next column: the references were two fifths of the compressed
    // sheet. A cell after an empty one names its place. Every step began
    // with Ready(): there is room for the fixed copies.
    char* Start(size_t column) {
        char* at = out_.at();
        if (!rowOpen_) {
            std::memcpy(at, "<row r=\"", 8);
            at += 8;
            std::memcpy(at, row_, 8);
            at += rowSize_;
            std::memcpy(at, "\">", 2);
            at += 2;
            rowOpen_ = true;
        }
        if (column == next_) {
            next_ = column + 1;
            std::memcpy(at, "<c", 2);
            return at + 2;
        }
        next_ = column + 1;
        const Piece& name = names_[column];
        std::memcpy(at, name.text, 16);
        at += name.size;
        std::memcpy(at, row_, 8);
        at += rowSize_;
        *at = '"';
        return at + 1;
    }

    XmlOut& out_;
    std::vector<Piece> names_;
    Piece text_[2], headerText_[2], boolean_;
    Piece values_[kFormatCount];
    char row_[16] = {};
    size_t rowSize_ = 0;
    size_t next_ = 0;  // the column a cell without its reference stands in
    bool rowOpen_ = false;
};

}  // namespace

std::string FilterRange(size_t columns, size_t rows) {
    return "$A$1:$" + ColumnName(static_cast<int32_t>(columns - 1)) + "$" + std::to_string(rows);
}

bool SheetMayBeLarge(const Plan& plan, const SheetRange& range, size_t columns) {
    // Each cell's markup is under 100 bytes beside its text, each row's
    // under 40.
    const uint64_t rows = range.end - range.first + 1;
    const uint64_t bound = plan.textBytes[range.index] * 7 + rows * columns * 100 + rows * 40 + (4u << 20);
    return bound >= 0xFFFFFFFFull;
}

bool WriteSheet(const Table& table, const Settings& settings, const Plan& plan, const Styles& styles,
                const SheetRange& range, spreadsheet::ZipWriter& zip, Progress& progress) {
    const size_t columns = table.fieldCount;
    const uint64_t rows = range.end - range.first + 1;
    const std::string last = ColumnName(static_cast<int32_t>(columns - 1)) + std::to_string(rows);
    XmlOut out(zip);
    out.Literal(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><dimension ref=\"");
    out.Add(columns == 1 && rows == 1 ? std::string("A1") : "A1:" + last);
    out.Literal("\"/><sheetViews><sheetView ");
    if (range.index == 0) out.Literal("tabSelected=\"1\" ");
    out.Literal("workbookViewId=\"0\"");
    if (settings.freeze) {
        // The pane below the header row, frozen: the header stays on screen.
        out.Literal(
            "><pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>"
            "<selection pane=\"bottomLeft\" activeCell=\"A2\" sqref=\"A2\"/></sheetView>");
    } else {
        out.Literal("/>");
    }
    out.Literal("</sheetViews><sheetFormatPr defaultRowHeight=\"15\"/>");
    if (settings.autofit) {
        const double* widths = plan.widths.data() + range.index * columns;
        bool any = false;
        for (size_t c = 0; c < columns; ++c) {
            if (widths[c] <= 0) continue;
            if (!any) out.Literal("<cols>");
            any = true;
            out.Literal("<col min=\"");
            out.Number(c + 1);
            out.Literal("\" max=\"");
            out.Number(c + 1);
            out.Literal("\" width=\"");
            out.Add(FormatWidth(spreadsheet::StoredWidth(std::min(widths[c], settings.maxWidth))));
            out.Literal("\" customWidth=\"1\"/>");
            if (!out.Ready()) return false;
        }
        if (any) out.Literal("</cols>");
    }
    out.Literal("<sheetData>");
    if (!out.Ready()) return false;

    CellWriter cells(out, styles, columns, settings.freeze);
    if (!cells.Row(1)) return false;
    for (size_t c = 0; c < columns; ++c) {
        if (!cells.Text(c, table.Field(c), true)) return false;
    }
    if (!cells.EndRow()) return false;

    char room[kMaxValue];
    uint64_t row = 2;
    for (size_t r = range.first; r < range.end; ++r, ++row) {
        if (!cells.Row(row)) return false;
        const size_t base = r * columns;
        for (size_t c = 0; c < columns; ++c) {
            std::string_view text;
            if (table.typed()) {
                const KestoCCell& cell = table.cells[base + c];
                bool ok = true;
                switch (cell.kind) {
                case KESTO_C_CELL_TEXT: text = Table::CellText(cell); break;
                case KESTO_C_CELL_NUMBER:
                    ok = cells.Double(c, cell.decimals < 0 ? uint8_t{kPlainFormat} : DecimalsFormat(cell.decimals),
                                      cell.number);
                    break;
                case KESTO_C_CELL_BOOLEAN: ok = cells.Boolean(c, cell.number != 0); break;
                case KESTO_C_CELL_DATE: ok = cells.Double(c, kDateFormat, cell.number); break;
                case KESTO_C_CELL_DATETIME: ok = cells.Double(c, kSecondsFormat, cell.number); break;
                default: break;  // empty
                }
                if (!ok) return false;
                if (cell.kind != KESTO_C_CELL_TEXT) continue;
            } else {
                text = table.Text(base + c);
            }
            if (text.empty()) continue;
            Value value;
            switch (plan.rules[c]) {
            case TextRule::kNumber: value = NumberOf(text, room); break;
            case TextRule::kDate: value = DateOf(text, room); break;
            case TextRule::kText: break;
            }
            const bool ok = value.text ? cells.Text(c, text) : cells.Number(c, value.format, value.chars, value.size);
            if (!ok) return false;
        }
        if (!cells.EndRow()) return false;
        progress.Records(1);
    }
    out.Literal("</sheetData>");
    if (settings.filter) {
        out.Literal("<autoFilter ref=\"");
        out.Add(columns == 1 && rows == 1 ? std::string("A1") : "A1:" + last);
        out.Literal("\"/>");
    }
    out.Literal(
        "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
        "footer=\"0.3\"/></worksheet>");
    return out.Drain();
}

}  // namespace kesto::workbook
