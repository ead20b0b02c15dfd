// POSIX backend of the locale conversion: the C runtime's wcrtomb and
// mbrtowc in the current locale. wchar_t is UTF-32 here, so a surrogate
// pair is combined into one code point first.
#include <cstring>
#include <climits>
#include <cwchar>

#include "platform/detail/backend.h"
#include "platform/textconv.h"

namespace kesto::detail {

size_t AppendOneChar(std::string& out, const WCHAR* text, size_t available) {
    char32_t cp = text[0];
    size_t used = 1;
    if (cp >= 0xD800 && cp <= 0xDBFF && available > 1 && text[1] >= 0xDC00 && text[1] <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (text[1] - 0xDC00);
        used = 2;
    }
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    size_t n = (cp >= 0xD800 && cp <= 0xDFFF) ? static_cast<size_t>(-1)
                                               : std::wcrtomb(bytes, static_cast<wchar_t>(cp), &state);
    if (n == static_cast<size_t>(-1)) out += '?';
    else out.append(bytes, n);
    return used;
}

}  // namespace kesto::detail

namespace kesto {

bool DecodeLocaleBytes(const char* bytes, std::basic_string<WCHAR>& out) {
    std::mbstate_t state{};
    const char* p = bytes;
    const char* end = bytes + std::strlen(bytes);
    while (p < end) {
        wchar_t wc = 0;
        size_t n = std::mbrtowc(&wc, p, static_cast<size_t>(end - p), &state);
        if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2)) return false;
        if (n == 0) n = 1;
        char32_t cp = static_cast<char32_t>(wc);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<WCHAR>(0xD800 + (cp >> 10));
            out += static_cast<WCHAR>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<WCHAR>(cp);
        }
        p += n;
    }
    return true;
}

}  // namespace kesto
