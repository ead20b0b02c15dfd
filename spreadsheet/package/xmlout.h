// What both sheet writers share (the server's, from its cell store:
// worksheet.cpp; the workbook writer's, from a host's arrays: workbook/):
// the chunked output buffer that streams a sheet's XML into the zip
// container, the column names and the stored column widths. Header-only,
// so that the package writer's objects stay the container, the escapes and
// the small parts.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/detail/buffers.h"
#include "platform/detail/memory.h"
#include "spreadsheet/package/zip.h"

namespace kesto::spreadsheet {

// The output buffer: the XML goes to the compressor a chunk at a time
// (buffers.h). Each step of a writer (a cell, a row's start or end, a
// column's settings) starts with Ready(), which hands a full chunk on, so
// that a step finds at least kRoom bytes free past what is there; the
// fixed-size copies of a cell's markup rely on that. Add() copies what may
// be longer than the room (a text, the fixed parts) and hands full buffers
// on as it goes.
class XmlOut {
public:
    static constexpr size_t kChunk = buffers::kSheetChunk;
    static constexpr size_t kRoom = buffers::kSheetRoom;
    static constexpr size_t kCapacity = kChunk + kRoom;

    explicit XmlOut(ZipWriter& zip) : data_(static_cast<char*>(AllocateMemory(kCapacity, 1))), zip_(zip) {}
    char* at() { return data_.get() + used_; }
    // The end of the buffer.
    const char* end() const { return data_.get() + kCapacity; }
    // Bytes free in the buffer.
    size_t free() const { return kCapacity - used_; }
    void Advance(char* to) {
        used_ = static_cast<size_t>(to - data_.get());
        KESTO_CHECK_ROOM(used_ <= kCapacity);
    }
    // Starts a step: hands a full chunk to the compressor, so that at least
    // kRoom bytes are free.
    bool Ready() { return used_ < kChunk ? ok_ : Drain(); }
    void Add(const char* text, size_t size) {
        if (size <= free()) {
            std::memcpy(at(), text, size);
            used_ += size;
            return;
        }
        AddInParts(text, size);
    }
    void Add(std::string_view text) { Add(text.data(), text.size()); }
    template <size_t N>
    void Literal(const char (&text)[N]) {
        Add(text, N - 1);
    }
    void Number(uint64_t n) {
        char digits[24];
        Add(digits, static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, n).ptr - digits));
    }
    // Hands everything there is to the compressor.
    bool Drain() {
        bool ok = ok_ && zip_.Write(data_.get(), used_);
        used_ = 0;
        ok_ = ok;
        return ok;
    }

private:
    // A copy longer than the room left: in parts, each filling the buffer.
    void AddInParts(const char* text, size_t size) {
        while (size > 0) {
            if (used_ == kCapacity) Drain();
            const size_t n = std::min(size, free());
            std::memcpy(at(), text, n);
            used_ += n;
            text += n;
            size -= n;
        }
    }

    std::unique_ptr<char, MemoryDeleter> data_;
    size_t used_ = 0;
    ZipWriter& zip_;
    bool ok_ = true;
};

// The column name of a 0-based column index ("A", ..., "XFD").
inline std::string ColumnName(int32_t column) {
    std::string name;
    for (int32_t n = column + 1; n > 0; n = (n - 1) / 26)
        name.insert(name.begin(), static_cast<char>('A' + (n - 1) % 26));
    return name;
}

// A column width as the file stores it: the width in characters of the
// default font's digits, rounded to whole pixels as a spreadsheet program
// shows it, plus the cell padding.
inline double StoredWidth(double width) {
    // Calibri 11's digits are 7 pixels wide, and a cell adds 5 pixels of
    // padding (less below one character).
    constexpr double kDigit = 7, kPadding = 5;
    if (width <= 0) return 0;
    unsigned pixels = width < 1 ? static_cast<unsigned>(width * (kDigit + kPadding) + 0.5)
                                : static_cast<unsigned>(width * kDigit + 0.5) + static_cast<unsigned>(kPadding);
    return static_cast<double>(static_cast<unsigned>(pixels / kDigit * 256.0)) / 256.0;
}

}  // namespace kesto::spreadsheet
