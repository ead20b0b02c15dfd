/*
 * Prints the lines it is given, then tries the workbook export with the fields and values. The
 * text is turned from UTF-16 into UTF-8 by hand, so the conversion does not depend on a locale.
 * Printing comes before the count is tested, so a wrong set of lines can still be read; a wrong
 * count skips the export.
 */
#include "check.h"

#include <cstdio>
#include <string>

namespace consumer {
namespace {

std::string Utf8(const CString& text) {
    std::string out;
    const int length = text.GetLength();
    for (int i = 0; i < length; ++i) {
        char32_t c = static_cast<char16_t>(text[i]);
        // A high surrogate is joined only with a low one right after it; the bound keeps the
        // look-ahead inside the text.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < length) {
            const char32_t low = static_cast<char16_t>(text[i + 1]);
            if (low >= 0xDC00 && low < 0xE000) {
                // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written below as F0 9F 98
                // 80.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace

int Check(CStringArray& fields, CStringArray& values, const CStringArray& lines) {
    for (INT_PTR i = 0; i < lines.GetSize(); ++i) {
        std::printf("%s\n", Utf8(lines[i]).c_str());
    }
    if (lines.GetSize() != 12) {
        std::fprintf(stderr, "consumer: %d lines instead of 12\n", static_cast<int>(lines.GetSize()));
        return 1;
    }
    const int saved = KestoExportToExcel(_T("table.xlsx"), &fields, &values, nullptr, nullptr, 0, 1);
    if (saved != 0) {
        std::fprintf(stderr, "consumer: the workbook export returned %d\n", saved);
        return 1;
    }
    return 0;
}

}  // namespace consumer
