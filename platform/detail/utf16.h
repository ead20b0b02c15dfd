// UTF-16 code units from and to code points.
#pragma once

#include <string>

#include "platform/types.h"

namespace kesto::detail {

// Appends `cp` as one code unit, or as a surrogate pair above U+FFFF.
template <typename String>
void AppendCodePoint(String& out, char32_t cp) {
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out += static_cast<WCHAR>(0xD800 + (cp >> 10));
        out += static_cast<WCHAR>(0xDC00 + (cp & 0x3FF));
    } else {
        out += static_cast<WCHAR>(cp);
    }
}

// The code point of the surrogate pair `high`, `low`.
inline char32_t CombineSurrogates(WCHAR high, WCHAR low) {
    return 0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
}

inline bool IsHighSurrogate(WCHAR ch) { return ch >= 0xD800 && ch <= 0xDBFF; }
inline bool IsLowSurrogate(WCHAR ch) { return ch >= 0xDC00 && ch <= 0xDFFF; }

// Writes the UTF-8 form of the character at text[i] at `out` and moves `i`
// past it: a surrogate pair (both units before `length`) as its one
// character, a lone surrogate as "?", as the C runtime's wcrtomb does it in
// a UTF-8 locale. Returns the end of what it wrote (at most 4 bytes).
inline char* PutUtf8(char* out, const WCHAR* text, size_t& i, size_t length) {
    char32_t cp = text[i++];
    if (cp < 0x80) {
        *out++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        out += 2;
    } else if (cp < 0xD800 || cp > 0xDFFF) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        out += 3;
    } else if (cp <= 0xDBFF && i < length && IsLowSurrogate(text[i])) {
        cp = CombineSurrogates(static_cast<WCHAR>(cp), text[i++]);
        out[0] = static_cast<char>(0xF0 | (cp >> 18));
        out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[3] = static_cast<char>(0x80 | (cp & 0x3F));
        out += 4;
    } else {
        *out++ = '?';
    }
    return out;
}

}  // namespace kesto::detail
