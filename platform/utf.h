// UTF-16 and UTF-8, one character at a time: the one codec of the platform
// layer, the library and the tool.
//
// Strings are UTF-16 (WCHAR); paths, the workbook package and the tool's
// files are UTF-8. Each function here converts one character. What becomes
// of text that has no form on the other side (a lone surrogate in UTF-16,
// bytes that are not valid UTF-8) is left to the caller, which states it:
// the string class writes U+FFFD, the text file "?", the workbook package an
// escape of its own, and the tool refuses its input.
#pragma once

#include <cstddef>

#include "platform/types.h"

namespace kesto::utf {

// The most bytes one character takes in UTF-8 (a surrogate pair's
// character; a single unit takes at most 3).
constexpr size_t kMaxUtf8Bytes = 4;

// The character that stands for text that has no form of its own.
constexpr char32_t kReplacementCharacter = 0xFFFD;

constexpr bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
constexpr bool IsSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

// Whether `cp` is a character at all, one that UTF-8 and UTF-16 can hold:
// not a surrogate, and at most U+10FFFF.
constexpr bool IsScalarValue(char32_t cp) { return cp <= 0x10FFFF && !IsSurrogate(cp); }

// The code point of the surrogate pair `high`, `low`.
constexpr char32_t CombineSurrogates(char32_t high, char32_t low) {
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// The character at text[i], moving `i` past it: a surrogate pair whose two
// units stand before `length` is its code point; any other unit, a lone
// surrogate included, is its own value.
inline char32_t NextCharacter(const WCHAR* text, size_t& i, size_t length) {
    const char32_t unit = text[i++];
    if (IsHighSurrogate(unit) && i < length && IsLowSurrogate(text[i])) return CombineSurrogates(unit, text[i++]);
    return unit;
}

// Writes `cp` (at most U+10FFFF) as one code unit, or as a surrogate pair
// above U+FFFF, and returns the end of what it wrote.
inline WCHAR* PutUtf16(WCHAR* out, char32_t cp) {
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out[0] = static_cast<WCHAR>(0xD800 + (cp >> 10));
        out[1] = static_cast<WCHAR>(0xDC00 + (cp & 0x3FF));
        return out + 2;
    }
    *out = static_cast<WCHAR>(cp);
    return out + 1;
}

// Appends `cp` to a string of code units, as PutUtf16 writes it.
template <typename String>
void AppendUtf16(String& out, char32_t cp) {
    WCHAR units[2];
    const WCHAR* end = PutUtf16(units, cp);
    for (const WCHAR* u = units; u < end; ++u) out += *u;
}

// Writes the UTF-8 form of `cp`, a code point up to U+10FFFF that is not a
// surrogate (1 to 4 bytes), and returns the end of what it wrote.
inline char* PutUtf8(char* out, char32_t cp) {
    if (cp < 0x80) {
        *out = static_cast<char>(cp);
        return out + 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return out + 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return out + 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return out + 4;
}

// The number of bytes PutUtf8 writes for `cp` (1 to 4).
constexpr size_t Utf8Size(char32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

// Writes the UTF-8 form of the character at text[i] (NextCharacter's) and
// moves `i` past it. A lone surrogate has no UTF-8 form: `lone` (a code
// point, "?" or U+FFFD) is written in its place.
inline char* PutUtf8(char* out, const WCHAR* text, size_t& i, size_t length, char32_t lone) {
    const char32_t cp = NextCharacter(text, i, length);
    return PutUtf8(out, IsSurrogate(cp) ? lone : cp);
}

// The number of bytes the PutUtf8 above writes for the character at text[i],
// moving `i` past it as that does.
inline size_t Utf8Size(const WCHAR* text, size_t& i, size_t length, char32_t lone) {
    const char32_t cp = NextCharacter(text, i, length);
    return Utf8Size(IsSurrogate(cp) ? lone : cp);
}

// Whether `byte` continues a character's UTF-8 form (10xxxxxx) rather than
// beginning one: a cut between two characters never stands before it.
constexpr bool IsUtf8Continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The character whose UTF-8 form starts at `p` (before `end`): its code
// point in `cp` and its length in bytes, 1 to 4. Returns 0, leaving `cp`
// undefined, when no character starts there: a continuation byte, a lead
// byte that no byte of UTF-8 is (0xC0, 0xC1, 0xF5 to 0xFF), a sequence cut
// short by a byte that does not continue it or by `end`, an overlong form,
// a surrogate, or a value past U+10FFFF.
inline int DecodeUtf8(const unsigned char* p, const unsigned char* end, char32_t& cp) {
    const unsigned char c = *p;
    const ptrdiff_t left = end - p;
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    if (c < 0xC2 || c > 0xF4) return 0;
    if (c < 0xE0) {
        if (left < 2 || !IsUtf8Continuation(p[1])) return 0;
        cp = (char32_t{c} & 0x1F) << 6 | (p[1] & 0x3F);
        return 2;
    }
    if (c < 0xF0) {
        if (left < 3 || !IsUtf8Continuation(p[1]) || !IsUtf8Continuation(p[2])) return 0;
        cp = (char32_t{c} & 0x0F) << 12 | (char32_t{p[1]} & 0x3F) << 6 | (p[2] & 0x3F);
        if (cp < 0x800 || IsSurrogate(cp)) return 0;
        return 3;
    }
    if (left < 4 || !IsUtf8Continuation(p[1]) || !IsUtf8Continuation(p[2]) || !IsUtf8Continuation(p[3])) return 0;
    cp = (char32_t{c} & 0x07) << 18 | (char32_t{p[1]} & 0x3F) << 12 | (char32_t{p[2]} & 0x3F) << 6 | (p[3] & 0x3F);
    if (cp < 0x10000 || cp > 0x10FFFF) return 0;
    return 4;
}

}  // namespace kesto::utf
