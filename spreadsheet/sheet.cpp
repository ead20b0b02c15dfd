/*
 * Holds one worksheet in memory while it is filled and for reading afterwards. A cell carries only
 * references: its text lies encoded in an append-only arena and its formatting in a table of
 * distinct styles that many cells share. SetText, BorderAround and SetCellFormat reach cells
 * through Find, which keeps each row sorted by column; a formatting change alters a copy of the
 * cell's style and interns the result. Rows and columns arrive 1-based and are stored 0-based, and
 * callers must pass them in range.
 */
#include "spreadsheet/sheet.h"

#include <algorithm>
#include <cstring>

#include "spreadsheet/package/escape.h"

namespace kesto::spreadsheet {

// ---- texts ----------------------------------------------------------------

uint64_t TextArena::Store(const char* bytes, size_t size) {
    // Each text is led by its size: one byte below 255, else 255 and four.
    size_t head = size < 255 ? 1 : 5;
    size_t need = head + size;
    // used_ starts at kChunk, so the first text opens a chunk too. A text larger than a chunk gets
    // one of its own size, which leaves used_ past kChunk and sends the next text to a new chunk.
    if (used_ + need > kChunk) {
        chunks_.push_back(std::make_unique<char[]>(std::max(kChunk, need)));
        used_ = 0;
    }
    auto* at = reinterpret_cast<unsigned char*>(chunks_.back().get() + used_);
    if (size < 255) {
        at[0] = static_cast<unsigned char>(size);
    } else {
        at[0] = 255;
        // Low byte first, as Get reads it back: a size of 300 is stored as 255, 44, 1, 0, 0.
        for (int k = 0; k < 4; ++k) at[1 + k] = static_cast<unsigned char>(size >> (8 * k));
    }
    std::memcpy(at + head, bytes, size);
    // Chunk index in the upper half, offset in the lower; the added 1 leaves 0 free to mean no
    // text. If "abc" is stored first its reference is 1, and the next text's is 5.
    uint64_t ref = (static_cast<uint64_t>(chunks_.size() - 1) << 32 | used_) + 1;
    used_ += need;
    bytes_ += size;
    return ref;
}

std::string_view TextArena::Get(uint64_t ref) const {
    --ref;
    const auto* at = reinterpret_cast<const unsigned char*>(chunks_[ref >> 32].get() + (ref & 0xFFFFFFFFu));
    size_t size = at[0];
    if (size < 255) return {reinterpret_cast<const char*>(at + 1), size};
    size = 0;
    for (int k = 0; k < 4; ++k) size |= static_cast<size_t>(at[1 + k]) << (8 * k);
    return {reinterpret_cast<const char*>(at + 5), size};
}

// ---- the sheet ----------------------------------------------------------------

Sheet::Sheet(CString name) : name_(std::move(name)), styles_(1) {}

std::vector<Column>& Sheet::Columns() {
    // Made whole at the first setting, so HasColumnSettings stays false until then.
    if (columns_.empty()) columns_.resize(kMaxColumns);
    return columns_;
}

const Column& Sheet::ColumnAt(int32_t index0) const {
    static const Column kDefault;
    return columns_.empty() ? kDefault : columns_[index0];
}

// The pointer holds only until another cell is added to the same row, which may move the row's
// cells.
Cell* Sheet::Find(int32_t row, int32_t column, bool create) {
    size_t r = static_cast<size_t>(row - 1);
    auto c = static_cast<uint16_t>(column - 1);
    if (r >= rows_.size()) {
        if (!create) return nullptr;
        rows_.resize(r + 1);
    }
    auto& cells = rows_[r];
    // Cells mostly arrive left to right: try the end first.
    if (cells.empty() || cells.back().column < c) {
        if (!create) return nullptr;
        cells.push_back(Cell{0, c, 0});
        return &cells.back();
    }
    // A row filled from its first column holds column c at index c (the
    // border pass goes down the columns).
    if (c < cells.size() && cells[c].column == c) return &cells[c];
    auto it = std::lower_bound(cells.begin(), cells.end(), c, [](const Cell& a, uint16_t b) { return a.column < b; });
    if (it != cells.end() && it->column == c) return &*it;
    if (!create) return nullptr;
    return &*cells.insert(it, Cell{0, c, 0});
}

Refusal Sheet::SetText(int32_t row, int32_t column, const WCHAR* text, size_t length) {
    if (length == 0) {
        // Only the reference goes: the cell keeps its style, and a missing cell is not created.
        if (Cell* cell = Find(row, column, false)) cell->text = 0;
        return Refusal::kNone;
    }
    if (length > kMaxTextLength) return Refusal::kTooLong;
    // One worst-case buffer per thread, reused by later calls; the length check above keeps the
    // encoded text within it.
    thread_local std::unique_ptr<char[]> encoded(new char[EncodedCapacity(kMaxTextLength)]);
    size_t size = EncodeCellText(text, length, encoded.get());
    uint64_t ref = arena_.Store(encoded.get(), size);
    Find(row, column, true)->text = ref;
    return Refusal::kNone;
}

int32_t Sheet::Intern(const Style& style) {
    for (size_t i = 0; i < styles_.size(); ++i) {
        if (styles_[i] == style) return static_cast<int32_t>(i);
    }
    // Cells hold a 16-bit index, so the table stops at 65,536 styles.
    if (styles_.size() > UINT16_MAX) return -1;
    styles_.push_back(style);
    return static_cast<int32_t>(styles_.size() - 1);
}

Refusal Sheet::BorderAround(int32_t row, int32_t column, const Edge& edge) {
    Cell* cell = Find(row, column, true);
    // One table a border call, looked up once per style it meets: a border
    // pass over a large block costs a hash lookup a cell.
    uint64_t key = static_cast<uint64_t>(cell->style) << 40 | static_cast<uint64_t>(edge.line) << 32 | edge.colour;
    auto found = borderMemo_.find(key);
    if (found != borderMemo_.end()) {
        cell->style = found->second;
        return Refusal::kNone;
    }
    Style style = styles_[cell->style];
    style.top = style.left = style.bottom = style.right = edge;
    int32_t index = Intern(style);
    if (index < 0) return Refusal::kTooManyStyles;
    borderMemo_.emplace(key, static_cast<uint16_t>(index));
    cell->style = static_cast<uint16_t>(index);
    return Refusal::kNone;
}

int32_t Sheet::FormatId(const CString& format) {
    std::string utf8 = format.ToUtf8();
    for (size_t i = 0; i < formats_.size(); ++i) {
        if (formats_[i] == utf8) return static_cast<int32_t>(i);
    }
    formats_.push_back(utf8);
    return static_cast<int32_t>(formats_.size() - 1);
}

Refusal Sheet::SetCellFormat(int32_t row, int32_t column, const CString& format) {
    Cell* cell = Find(row, column, true);
    Style style = styles_[cell->style];
    style.numberFormat = FormatId(format);
    int32_t index = Intern(style);
    if (index < 0) return Refusal::kTooManyStyles;
    cell->style = static_cast<uint16_t>(index);
    return Refusal::kNone;
}

void Sheet::SetColumnsFormat(int32_t first, int32_t last, const CString& format) {
    int32_t id = FormatId(format);
    if (first == 1 && last == kMaxColumns) {
        sheetFormat_ = id;
        // Columns fall back to the sheet's format at -1, so their own must go for the new one to
        // show.
        for (auto& column : columns_) column.numberFormat = -1;
    } else {
        auto& columns = Columns();
        for (int32_t c = first; c <= last; ++c) columns[c - 1].numberFormat = id;
    }
    // A format given to whole columns replaces the cells' own there.
    bool hasOwn = false;
    for (const auto& s : styles_) hasOwn = hasOwn || s.numberFormat >= 0;
    if (!hasOwn) return;
    // Maps each style to its twin without a number format, borders kept. The size is taken before
    // Intern appends twins, which no cell uses yet.
    std::vector<uint16_t> plain(styles_.size());
    for (size_t i = 0; i < plain.size(); ++i) {
        Style s = styles_[i];
        s.numberFormat = -1;
        int32_t index = Intern(s);
        plain[i] = static_cast<uint16_t>(index < 0 ? i : index);
    }
    for (auto& cells : rows_) {
        for (auto& cell : cells) {
            if (cell.column + 1 >= first && cell.column + 1 <= last) cell.style = plain[cell.style];
        }
    }
    borderMemo_.clear();
}

void Sheet::SetColumnsWidth(int32_t first, int32_t last, double width) {
    auto& columns = Columns();
    for (int32_t c = first; c <= last; ++c) {
        columns[c - 1].width = width;
        // Width 0 hides a column, and a later non-zero width shows it again.
        columns[c - 1].hidden = width == 0;
    }
}

}  // namespace kesto::spreadsheet
