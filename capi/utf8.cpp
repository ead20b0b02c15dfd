#include "capi/utf8.h"

#include <cstdint>
#include <cstring>

#include "platform/detail/utf16.h"
#include "platform/exceptions.h"

namespace kesto::capi {

namespace {

constexpr uint64_t kHighBits = 0x8080808080808080ull;

// The code point of the multi-byte sequence at `p` (lead byte `lead`, whose
// top bit is set) and its length, or a length of 0 when the sequence is not
// strict UTF-8. The bytes after `p` up to the terminating null are readable,
// and a null ends a sequence early since it is no continuation byte.
struct Sequence {
    char32_t cp;
    int length;
};

Sequence ReadSequence(const unsigned char* p) {
    const unsigned char lead = p[0];
    auto continuation = [](unsigned char c) { return (c & 0xC0) == 0x80; };
    if (lead >= 0xC2 && lead <= 0xDF) {
        if (!continuation(p[1])) return {0, 0};
        return {static_cast<char32_t>(((lead & 0x1F) << 6) | (p[1] & 0x3F)), 2};
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (!continuation(p[1]) || !continuation(p[2])) return {0, 0};
        const char32_t cp = ((lead & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
        if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return {0, 0};
        return {cp, 3};
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (!continuation(p[1]) || !continuation(p[2]) || !continuation(p[3])) return {0, 0};
        const char32_t cp = ((lead & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
        if (cp < 0x10000 || cp > 0x10FFFF) return {0, 0};
        return {cp, 4};
    }
    // A continuation byte, an overlong two-byte lead (C0, C1) or F5 to FF.
    return {0, 0};
}

}  // namespace

std::ptrdiff_t DecodeUtf8(const char* text, CString& out) {
    const size_t size = std::strlen(text);
    if (size == 0) {
        out.Empty();
        return -1;
    }
    // No more units than bytes; the string is cut to what was decoded.
    if (size > static_cast<size_t>(INT32_MAX)) AfxThrowMemoryException();
    WCHAR* const units = out.GetBufferSetLength(static_cast<int>(size));
    const auto* in = reinterpret_cast<const unsigned char*>(text);
    size_t i = 0;
    WCHAR* o = units;
    while (i < size) {
        // Eight ASCII bytes at a time, the common case of table text.
        if (size - i >= 8) {
            uint64_t word;
            std::memcpy(&word, in + i, 8);
            if ((word & kHighBits) == 0) {
                for (int k = 0; k < 8; ++k) o[k] = in[i + k];
                o += 8;
                i += 8;
                continue;
            }
        }
        if (in[i] < 0x80) {
            *o++ = in[i++];
            continue;
        }
        const Sequence s = ReadSequence(in + i);
        if (s.length == 0) {
            out.Empty();
            return static_cast<std::ptrdiff_t>(i);
        }
        if (s.cp >= 0x10000) {
            const char32_t v = s.cp - 0x10000;
            *o++ = static_cast<WCHAR>(0xD800 + (v >> 10));
            *o++ = static_cast<WCHAR>(0xDC00 + (v & 0x3FF));
        } else {
            *o++ = static_cast<WCHAR>(s.cp);
        }
        i += static_cast<size_t>(s.length);
    }
    // Text outside ASCII takes fewer units than bytes.
    if (static_cast<size_t>(o - units) != size) out.GetBufferSetLength(static_cast<int>(o - units));
    return -1;
}

size_t Utf8Length(const WCHAR* units, size_t length) {
    size_t bytes = 0;
    for (size_t i = 0; i < length; ++i) {
        const WCHAR u = units[i];
        if (u < 0x80) {
            bytes += 1;
        } else if (u < 0x800) {
            bytes += 2;
        } else if (detail::IsHighSurrogate(u) && i + 1 < length && detail::IsLowSurrogate(units[i + 1])) {
            bytes += 4;
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            bytes += 1;  // a lone surrogate: "?"
        } else {
            bytes += 3;
        }
    }
    return bytes;
}

char* EncodeUtf8(const WCHAR* units, size_t length, char* out) {
    size_t i = 0;
    while (i < length) {
        if (units[i] < 0x80) {
            *out++ = static_cast<char>(units[i++]);
            continue;
        }
        out = detail::PutUtf8(out, units, i, length);
    }
    return out;
}

std::string ToUtf8(LPCWSTR text) {
    if (!text) return std::string();
    const size_t length = WideLength(text);
    std::string out(Utf8Length(text, length), '\0');
    EncodeUtf8(text, length, out.data());
    return out;
}

}  // namespace kesto::capi
