// UTF-16 code units from and to code points.
#pragma once

#include <string>

#include "platform/types.h"

namespace kesto::detail {

// Appends `cp` as one code unit, or as a surrogate pair above U+FFFF.
inline void AppendCodePoint(std::basic_string<WCHAR>& out, char32_t cp) {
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

}  // namespace kesto::detail
