#include "spreadsheet/package/worksheet.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "spreadsheet/package/escape.h"

namespace kesto::spreadsheet {

namespace {

// The sheet XML goes to the compressor in chunks of about this size.
constexpr size_t kChunk = 1u << 20;

// Whether a cell goes into the file: it holds a text, or formatting of its
// own (a border, a number format) that shows even when it is empty.
bool Written(const Sheet& sheet, const Cell& cell) {
    if (cell.text) return true;
    const Style& style = sheet.StyleOf(cell);
    return style.HasBorder() || style.numberFormat >= 0;
}

// The output buffer: the XML goes to the compressor whenever a chunk's
// worth is there, and there is always room for one more cell (the largest
// takes kMaxTextLength escapes) or one more piece of markup.
class Out {
public:
    static constexpr size_t kRoom = EncodedCapacity(kMaxTextLength) + 4096;

    Out() : data_(new char[kChunk + kRoom]) {}
    char* at() { return data_.get() + used_; }
    void Advance(char* to) { used_ = static_cast<size_t>(to - data_.get()); }
    void Add(const char* text, size_t size) {
        std::memcpy(at(), text, size);
        used_ += size;
    }
    void Add(std::string_view text) { Add(text.data(), text.size()); }
    template <size_t N>
    void Literal(const char (&text)[N]) {
        Add(text, N - 1);
    }
    void Number(uint64_t n) { Advance(std::to_chars(at(), at() + 24, n).ptr); }
    bool Full() const { return used_ >= kChunk; }
    // Hands what is there to the compressor when a chunk is full.
    bool Drain(ZipWriter& zip, bool always = false) {
        if (!always && !Full()) return true;
        bool ok = zip.Write(data_.get(), used_);
        used_ = 0;
        return ok;
    }

private:
    std::unique_ptr<char[]> data_;
    size_t used_ = 0;
};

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
    unsigned pixels = width < 1 ? static_cast<unsigned>(width * (kDigit + kPadding) + 0.5)
                                : static_cast<unsigned>(width * kDigit + 0.5) + static_cast<unsigned>(kPadding);
    return static_cast<double>(static_cast<unsigned>(pixels / kDigit * 256.0)) / 256.0;
}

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

    Out out;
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
                if (!out.Drain(zip)) return false;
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
                // Copies of a fixed size (the buffer has room past its end):
                // they compile to a few moves, where a call would cost more
                // than the copy.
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
                std::memcpy(at, text.data(), text.size());
                at += text.size();
                std::memcpy(at, "</t></is></c>", 13);
                out.Advance(at + 13);
                if (!out.Drain(zip)) return false;
            }
            if (rowOpen) out.Literal("</row>");
        }
        out.Literal("</sheetData>");
    }
    out.Literal("<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
                "footer=\"0.3\"/></worksheet>");
    return out.Drain(zip, true);
}

}  // namespace kesto::spreadsheet
