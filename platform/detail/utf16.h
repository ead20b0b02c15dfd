// The codec (platform/utf.h) as the platform layer's backends use it, with
// the text conversion's rule for a lone surrogate.
#pragma once

#include "platform/utf.h"

namespace kesto::detail {

using utf::CombineSurrogates;
using utf::IsHighSurrogate;
using utf::IsLowSurrogate;
using utf::IsSurrogate;

// Appends `cp` as one code unit, or as a surrogate pair above U+FFFF.
template <typename String>
void AppendCodePoint(String& out, char32_t cp) {
    utf::AppendUtf16(out, cp);
}

// Writes the UTF-8 form of the character at text[i] at `out` and moves `i`
// past it: a surrogate pair (both units before `length`) as its one
// character, a lone surrogate as "?", as the C runtime's wcrtomb does it in
// a UTF-8 locale. Returns the end of what it wrote (at most 4 bytes).
inline char* PutUtf8(char* out, const WCHAR* text, size_t& i, size_t length) {
    return utf::PutUtf8(out, text, i, length, u'?');
}

}  // namespace kesto::detail
