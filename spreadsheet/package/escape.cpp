#include "spreadsheet/package/escape.h"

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

}  // namespace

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
