#include "spreadsheet/package/escape.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/utf.h"

namespace kesto::spreadsheet {

namespace {

bool IsHex(WCHAR c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }
using utf::IsHighSurrogate;
using utf::IsLowSurrogate;

// Whether unit i goes into the file as an escape of its own (so that what
// is written for it begins with "_").
bool Escaped(const WCHAR* text, size_t length, size_t i) {
    WCHAR c = text[i];
    if (c < 0x20) return c != u'\t' && c != u'\n';
    if (c == 0xFFFE || c == 0xFFFF) return true;
    if (IsHighSurrogate(c)) return !(i + 1 < length && IsLowSurrogate(text[i + 1]));
    if (IsLowSurrogate(c)) return !(i > 0 && IsHighSurrogate(text[i - 1]));
    return false;
}

// A "_" at i that a reader would take for the start of an escape.
bool LooksLikeEscape(const WCHAR* text, size_t length, size_t i) {
    if (i + 6 >= length) return false;
    if (text[i + 1] != u'x' && text[i + 1] != u'X') return false;
    for (size_t k = 2; k < 6; ++k) {
        if (!IsHex(text[i + k])) return false;
    }
    return text[i + 6] == u'_' || Escaped(text, length, i + 6);
}

char* PutEscape(char* out, uint32_t unit) {
    static const char kDigits[] = "0123456789ABCDEF";
    out[0] = '_';
    out[1] = 'x';
    out[2] = kDigits[unit >> 12 & 0xF];
    out[3] = kDigits[unit >> 8 & 0xF];
    out[4] = kDigits[unit >> 4 & 0xF];
    out[5] = kDigits[unit & 0xF];
    out[6] = '_';
    return out + 7;
}

// UTF-8: whether the byte at text[i] begins a character written as an
// escape (a C0 control other than tab and line feed, U+FFFE, U+FFFF).
bool EscapedUtf8(const unsigned char* text, size_t size, size_t i) {
    const unsigned char c = text[i];
    if (c < 0x20) return c != '\t' && c != '\n';
    return c == 0xEF && i + 2 < size && text[i + 1] == 0xBF && (text[i + 2] & 0xFE) == 0xBE;
}

bool LooksLikeEscapeUtf8(const unsigned char* text, size_t size, size_t i) {
    if (i + 6 >= size) return false;
    if (text[i + 1] != 'x' && text[i + 1] != 'X') return false;
    for (size_t k = 2; k < 6; ++k) {
        if (!IsHex(text[i + k])) return false;
    }
    return text[i + 6] == '_' || EscapedUtf8(text, size, i + 6);
}

// The bytes that go into a cell text as they are: all but the C0 controls
// (tab and line feed aside), "&", "<", ">", "_" and 0xEF (which begins
// U+FFFE and U+FFFF, among others).
struct PlainBytes {
    bool plain[256];
    constexpr PlainBytes() : plain() {
        for (int c = 0; c < 256; ++c) plain[c] = c >= 0x20 && c != '&' && c != '<' && c != '>' && c != '_' && c != 0xEF;
        plain[static_cast<int>('\t')] = plain[static_cast<int>('\n')] = true;
    }
};
constexpr PlainBytes kPlainBytes;

}  // namespace

char* EncodeCellTextUtf8(const char* text, size_t size, size_t* at, char* out, const char* end) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    size_t i = *at;
    while (i < size && static_cast<size_t>(end - out) >= kMaxStepBytes) {
        // A run of plain bytes, as much of it as fits, in one copy.
        size_t run = i;
        const size_t limit = std::min(size, i + static_cast<size_t>(end - out));
        while (run < limit && kPlainBytes.plain[bytes[run]]) ++run;
        if (run > i) {
            std::memcpy(out, text + i, run - i);
            out += run - i;
            i = run;
            continue;
        }
        const unsigned char c = bytes[i];
        switch (c) {
        case '&': std::memcpy(out, "&amp;", 5), out += 5, ++i; continue;
        case '<': std::memcpy(out, "&lt;", 4), out += 4, ++i; continue;
        case '>': std::memcpy(out, "&gt;", 4), out += 4, ++i; continue;
        case '_':
            if (LooksLikeEscapeUtf8(bytes, size, i)) out = PutEscape(out, c);
            else *out++ = '_';
            ++i;
            continue;
        default: break;
        }
        if (c < 0x20) {
            out = PutEscape(out, c);
            ++i;
        } else if (EscapedUtf8(bytes, size, i)) {
            out = PutEscape(out, 0xFFFEu | (bytes[i + 2] & 1u));
            i += 3;
        } else {
            // 0xEF beginning any other character: its three bytes.
            const size_t n = std::min<size_t>(3, size - i);
            std::memcpy(out, text + i, n);
            out += n;
            i += n;
        }
    }
    *at = i;
    return out;
}

size_t EncodeCellText(const WCHAR* text, size_t length, char* out) {
    if (length > kMaxTextLength) return SIZE_MAX;
    char* at = out;
    for (size_t i = 0; i < length; ++i) {
        WCHAR c = text[i];
        // Most units are plain ASCII and go as they are.
        if (c < 0x80 && c >= 0x20 && c != u'&' && c != u'<' && c != u'>' && c != u'_') {
            *at++ = static_cast<char>(c);
            continue;
        }
        switch (c) {
        case u'&': std::memcpy(at, "&amp;", 5), at += 5; continue;
        case u'<': std::memcpy(at, "&lt;", 4), at += 4; continue;
        case u'>': std::memcpy(at, "&gt;", 4), at += 4; continue;
        case u'_':
            // "_x005F_" reads back as "_".
            if (LooksLikeEscape(text, length, i)) at = PutEscape(at, c);
            else *at++ = '_';
            continue;
        case u'\t':
        case u'\n': *at++ = static_cast<char>(c); continue;
        default: break;
        }
        // A lone surrogate, which has no UTF-8 form, is one of the escaped
        // units: a high surrogate here begins a pair.
        if (Escaped(text, length, i)) {
            at = PutEscape(at, c);
        } else if (IsHighSurrogate(c)) {
            at = utf::PutUtf8(at, utf::CombineSurrogates(c, text[i + 1]));
            ++i;
        } else {
            at = utf::PutUtf8(at, c);
        }
    }
    return static_cast<size_t>(at - out);
}

bool EncodeCellText(const WCHAR* text, size_t length, std::string& out) {
    out.clear();
    if (length > kMaxTextLength) return false;
    out.resize(EncodedCapacity(length));
    out.resize(EncodeCellText(text, length, out.data()));
    return true;
}

void AppendAttribute(std::string& out, const std::string& text) {
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        // A reader turns these into spaces in an attribute as they stand.
        case '\t': out += "&#9;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        default: out += c;
        }
    }
}

}  // namespace kesto::spreadsheet
