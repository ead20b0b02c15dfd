// The spreadsheet server's data: a workbook's worksheets, each with a
// compact cell store, column settings and interned cell styles.
//
// Cells live in one sorted vector per row, 12 bytes a cell; their texts are
// stored once, already in the form the file's XML takes (UTF-8, escaped:
// package/escape.h), in a chunked arena so that growing never copies what
// is there, and the file writer copies them out as they stand. A 512 x
// 64,001 sheet of short texts takes about 0.7 GB.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "frame/facts.h"
#include "platform/cstring.h"
#include "platform/detail/buffers.h"
#include "platform/detail/memory.h"

namespace kesto::spreadsheet {

constexpr int32_t kMaxRows = 1048576;
constexpr int32_t kMaxColumns = 16384;
// The width of a column nobody set, in characters.
constexpr double kDefaultColumnWidth = 8.43;
constexpr double kMaxColumnWidth = KESTO_COLUMN_WIDTH_LIMIT;

// The file format's border line styles, in its own order.
namespace Line {
enum : uint8_t {
    kNone,
    kThin,
    kMedium,
    kDashed,
    kDotted,
    kThick,
    kDouble,
    kHair,
    kMediumDashed,
    kDashDot,
    kMediumDashDot,
    kDashDotDot,
    kMediumDashDotDot,
    kSlantDashDot,
};
}  // namespace Line

// One side of a cell's border: a line style (Line::kNone for none) and an
// RGB colour (kAutomaticColour for the automatic one).
constexpr uint32_t kAutomaticColour = 0xFFFFFFFFu;
struct Edge {
    uint8_t line = 0;
    uint32_t colour = kAutomaticColour;
    bool operator==(const Edge&) const = default;
};

// A cell's own formatting: a number format (-1: the column's) and borders.
struct Style {
    int32_t numberFormat = -1;
    Edge top, left, bottom, right;
    bool operator==(const Style&) const = default;
    bool HasBorder() const { return top.line || left.line || bottom.line || right.line; }
};

#pragma pack(push, 4)
struct Cell {
    uint64_t text;    // arena offset + 1; 0 when the cell holds no text
    uint16_t column;  // 0-based
    uint16_t style;   // index into the sheet's styles; 0 is the plain style
};
#pragma pack(pop)
static_assert(sizeof(Cell) == 12);

struct Column {
    double width = kDefaultColumnWidth;
    bool hidden = false;
    int32_t numberFormat = -1;  // -1: the sheet's
};

// Stored texts, each with its size, in chunks that never move (from the
// platform's allocator: CMemoryException when there is no memory).
class TextArena {
public:
    // Stores `size` bytes and returns their reference (never 0).
    uint64_t Store(const char* bytes, size_t size);
    std::string_view Get(uint64_t ref) const;
    // Bytes stored so far, texts since replaced included.
    uint64_t bytes() const { return bytes_; }

private:
    static constexpr size_t kChunk = buffers::kCellTextChunk;
    std::vector<std::unique_ptr<char, MemoryDeleter>, Allocator<std::unique_ptr<char, MemoryDeleter>>> chunks_;
    size_t used_ = kChunk;
    size_t chunkSize_ = 0;  // of the last chunk
    uint64_t bytes_ = 0;
};

// One row's cells, sorted by column, in the platform's allocator.
using CellRow = std::vector<Cell, Allocator<Cell>>;

// Why a change to a sheet was refused.
enum class Refusal { kNone, kTooLong, kTooManyStyles };

class Sheet {
public:
    explicit Sheet(CString name);

    const CString& name() const { return name_; }

    // Sets the text of a cell (1-based); an empty text empties the cell.
    Refusal SetText(int32_t row, int32_t column, const WCHAR* text, size_t length);
    // Draws the four sides of a cell's border with `edge`.
    Refusal BorderAround(int32_t row, int32_t column, const Edge& edge);
    // Sets the number format of one cell, or of columns [first, last]
    // (every cell in them takes it; all columns: the whole sheet).
    Refusal SetCellFormat(int32_t row, int32_t column, const CString& format);
    void SetColumnsFormat(int32_t first, int32_t last, const CString& format);
    void SetColumnsWidth(int32_t first, int32_t last, double width);

    // Reading, for the file writer.
    const std::vector<CellRow, Allocator<CellRow>>& rows() const { return rows_; }
    // A cell's text as the file's XML takes it; empty when it has none.
    std::string_view Text(const Cell& cell) const { return cell.text ? arena_.Get(cell.text) : std::string_view(); }
    const Style& StyleOf(const Cell& cell) const { return styles_[cell.style]; }
    const std::vector<Style>& styles() const { return styles_; }
    // The bytes of every text stored (an upper bound of what the cells hold).
    uint64_t textBytes() const { return arena_.bytes(); }
    const Column& ColumnAt(int32_t index0) const;  // 0-based
    bool HasColumnSettings() const { return !columns_.empty(); }
    int32_t sheetFormat() const { return sheetFormat_; }
    const std::vector<std::string>& formats() const { return formats_; }  // UTF-8

private:
    Cell* Find(int32_t row, int32_t column, bool create);
    int32_t FormatId(const CString& format);
    // The style index of `style`, interned; -1 when there is no room.
    int32_t Intern(const Style& style);
    std::vector<Column>& Columns();

    CString name_;
    std::vector<CellRow, Allocator<CellRow>> rows_;
    TextArena arena_;
    std::vector<Style> styles_;
    std::unordered_map<uint64_t, uint16_t> borderMemo_;
    std::vector<Column> columns_;
    int32_t sheetFormat_ = -1;
    std::vector<std::string> formats_;
};

}  // namespace kesto::spreadsheet
