#include "spreadsheet/package/worksheet.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/detail/buffers.h"
#include "platform/detail/memory.h"
#include "spreadsheet/package/escape.h"
#include "spreadsheet/package/xmlout.h"

namespace kesto::spreadsheet {

namespace {

// Whether a cell goes into the file: it holds a text, or formatting of its
// own (a border, a number format) that shows even when it is empty.
bool Written(const Sheet& sheet, const Cell& cell) {
    if (cell.text) return true;
    const Style& style = sheet.StyleOf(cell);
    return style.HasBorder() || style.numberFormat >= 0;
}

using Out = XmlOut;

// A short piece of markup, kept with its size.
struct Piece {
    char text[80] = {};
    uint8_t size = 0;
    void Set(std::string_view s) {
        std::memcpy(text, s.data(), s.size());
        size = static_cast<uint8_t>(s.size());
    }
};

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n'; }

std::string FormatWidth(double width) {
    char text[32];
    std::snprintf(text, sizeof text, "%.16g", width);
    return text;
}

}  // namespace

void CollectFormats(const Sheet& sheet, StyleTable& styles) {
    std::vector<int32_t> columnFormats(kMaxColumns);
    for (int32_t c = 0; c < kMaxColumns; ++c) columnFormats[c] = styles.ColumnFormat(c);
    for (const auto& cells : sheet.rows()) {
        for (const Cell& cell : cells) {
            if (Written(sheet, cell)) styles.ForCell(cell.style, columnFormats[cell.column]);
        }
    }
    if (!sheet.HasColumnSettings() && sheet.sheetFormat() < 0) return;
    for (int32_t c = 0; c < kMaxColumns; ++c) {
        const Column& column = sheet.ColumnAt(c);
        int32_t numberFormat = styles.ColumnFormat(c);
        bool plain = column.width == kDefaultColumnWidth && !column.hidden && numberFormat < 0;
        if (!plain && numberFormat >= 0) styles.ForColumn(numberFormat);
    }
}

bool SheetMayBeLarge(const Sheet& sheet) {
    // Each cell's markup is under 100 bytes beside its text, each row's
    // under 40; the texts are stored as the file takes them.
    uint64_t cells = 0;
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

    Out out(zip);
    out.Literal("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><dimension ref=\"");
    if (right < 0) {
        out.Literal("A1");
    } else {
        out.Add(ColumnName(left));
        out.Number(top + 1);
        if (top != bottom || left != right) {
            out.Literal(":");
            out.Add(ColumnName(right));
            out.Number(bottom + 1);
        }
    }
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
                if (!any) out.Literal("<cols>");
                any = true;
                out.Literal("<col min=\"");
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
                if (!out.Ready()) return false;
            }
            first = last + 1;
        }
        if (any) out.Literal("</cols>");
    }

    if (right < 0) {
        out.Literal("<sheetData/>");
    } else {
        out.Literal("<sheetData>");
        // Each cell is "<c r=\"" NAME ROW, then its format's attributes and
        // the opening of its text, then the text and "</t></is></c>": all
        // but the text and the row number made once.
        std::vector<Piece> names(static_cast<size_t>(right) + 1);
        std::vector<int32_t> columnFormats(static_cast<size_t>(right) + 1);
        for (int32_t c = left; c <= right; ++c) {
            names[c].Set("<c r=\"" + ColumnName(c));
            columnFormats[c] = styles.ColumnFormat(c);
        }
        // By format index: [0] an empty cell, [1] a text, [2] a text whose
        // white space at an end must be kept.
        std::vector<std::array<Piece, 3>> opens;
        auto open = [&](uint32_t format) -> const std::array<Piece, 3>& {
            while (opens.size() <= format) {
                std::string s = "\"";
                if (opens.size()) s += " s=\"" + std::to_string(opens.size()) + "\"";
                opens.emplace_back();
                opens.back()[0].Set(s + "/>");
                opens.back()[1].Set(s + " t=\"inlineStr\"><is><t>");
                opens.back()[2].Set(s + " t=\"inlineStr\"><is><t xml:space=\"preserve\">");
            }
            return opens[format];
        };
        char number[24] = {};
        for (size_t r = top; r <= bottom; ++r) {
            bool rowOpen = false;
            size_t numberSize = 0;
            for (const Cell& cell : rows[r]) {
                if (!Written(sheet, cell)) continue;
                if (!rowOpen) {
                    numberSize = static_cast<size_t>(std::to_chars(number, number + sizeof number, r + 1).ptr - number);
                    out.Literal("<row r=\"");
                    out.Add(number, numberSize);
                    out.Literal("\">");
                    rowOpen = true;
                }
                const Piece& name = names[cell.column];
                const auto& pieces = open(styles.ForCell(cell.style, columnFormats[cell.column]));
                std::string_view text = sheet.Text(cell);
                // Every cell, with a text or without, starts a step: a full
                // chunk goes to the compressor first, so that the copies of a
                // fixed size below find their room.
                if (!out.Ready()) return false;
                // Copies of a fixed size (the buffer has room past its end):
                // they compile to a few moves, where a call would cost more
                // than the copy.
                static_assert(16 + 8 + sizeof(Piece::text) <= Out::kRoom, "a cell's fixed copies fit in the room");
                char* at = out.at();
                std::memcpy(at, name.text, 16);
                at += name.size;
                std::memcpy(at, number, 8);
                at += numberSize;
                if (text.empty()) {
                    std::memcpy(at, pieces[0].text, sizeof pieces[0].text);
                    out.Advance(at + pieces[0].size);
                    continue;
                }
                // Leading or trailing white space is kept only when the
                // text says so.
                const Piece& start = pieces[IsXmlSpace(text.front()) || IsXmlSpace(text.back()) ? 2 : 1];
                std::memcpy(at, start.text, sizeof start.text);
                at += start.size;
                out.Advance(at);
                if (text.size() + 13 <= out.free()) {
                    std::memcpy(at, text.data(), text.size());
                    at += text.size();
                    std::memcpy(at, "</t></is></c>", 13);
                    out.Advance(at + 13);
                } else {
                    // Longer than the room left: in parts.
                    out.Add(text);
                    out.Literal("</t></is></c>");
                }
            }
            if (rowOpen) out.Literal("</row>");
        }
        out.Literal("</sheetData>");
    }
    out.Literal("<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
                "footer=\"0.3\"/></worksheet>");
    return out.Drain();
}

}  // namespace kesto::spreadsheet
