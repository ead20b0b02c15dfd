// The C interface's UTF-8, over the platform's codec (platform/utf.h): its
// strict decoding refuses what the codec finds no character in, and a lone
// surrogate is written as "?".
#include "capi/utf8.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/detail/fastpath.h"
#include "platform/exceptions.h"
#include "platform/utf.h"

namespace kesto::capi {

namespace {

// What stands for a lone surrogate, as the platform writes it in a UTF-8
// locale.
constexpr char32_t kLone = u'?';

}  // namespace

std::ptrdiff_t DecodeUtf8(const char* text, CString& out) {
    const size_t size = std::strlen(text);
    if (size == 0) {
        out.Empty();
        return -1;
    }
    // No more units than bytes; the string is cut to what was decoded.
    if (size > static_cast<size_t>(INT32_MAX)) throw CMemoryException();
    WCHAR* const units = out.GetBufferSetLength(static_cast<int>(size));
    const auto* const in = reinterpret_cast<const unsigned char*>(text);
    const auto* const end = in + size;
    const unsigned char* p = in;
    WCHAR* o = units;
    while (p < end) {
        // A run of ASCII, the common case of table text, as its units (the
        // room left is at least a unit a byte left).
        const size_t n = fastpath::WidenAscii(reinterpret_cast<const char*>(p), static_cast<size_t>(end - p), o);
        o += n;
        p += n;
        if (p == end) break;
        char32_t cp;
        const int length = utf::DecodeUtf8(p, end, cp);
        if (length == 0) {
            out.Empty();
            return p - in;
        }
        o = utf::PutUtf16(o, cp);
        p += length;
    }
    // Text outside ASCII takes fewer units than bytes.
    if (static_cast<size_t>(o - units) != size) out.GetBufferSetLength(static_cast<int>(o - units));
    return -1;
}

size_t Utf8Length(const WCHAR* units, size_t length) {
    size_t bytes = 0;
    for (size_t i = 0; i < length;) {
        if (units[i] < 0x80) {
            ++bytes;
            ++i;
            continue;
        }
        bytes += utf::Utf8Size(units, i, length, kLone);
    }
    return bytes;
}

char* EncodeUtf8(const WCHAR* units, size_t length, char* out) {
    for (size_t i = 0; i < length;) {
        if (units[i] < 0x80) {
            *out++ = static_cast<char>(units[i++]);
            continue;
        }
        out = utf::PutUtf8(out, units, i, length, kLone);
    }
    return out;
}

std::string ToUtf8(LPCWSTR text) {
    if (!text) return std::string();
    const size_t length = std::char_traits<WCHAR>::length(text);
    std::string out(Utf8Length(text, length), '\0');
    EncodeUtf8(text, length, out.data());
    return out;
}

}  // namespace kesto::capi
