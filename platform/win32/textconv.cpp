// Win32 backend of the locale conversion: the C runtime's wcrtomb and
// mbrtowc in the process's current locale (msvcrt's, which the host sets
// with setlocale). wchar_t is one UTF-16 code unit here, and the runtime
// converts one code unit at a time, so a surrogate pair, which no code page
// that the runtime can select holds, becomes one "?" as one character.
#include <climits>
#include <cstring>
#include <cwchar>

#include "platform/detail/backend.h"
#include "platform/textconv.h"

namespace {
bool IsHighSurrogate(WCHAR ch) { return ch >= 0xD800 && ch <= 0xDBFF; }
bool IsLowSurrogate(WCHAR ch) { return ch >= 0xDC00 && ch <= 0xDFFF; }
}  // namespace

namespace kesto::detail {

size_t AppendOneChar(std::string& out, const WCHAR* text, size_t available) {
    WCHAR ch = text[0];
    if (IsHighSurrogate(ch) && available > 1 && IsLowSurrogate(text[1])) {
        out += '?';
        return 2;
    }
    if (IsHighSurrogate(ch) || IsLowSurrogate(ch)) {
        out += '?';
        return 1;
    }
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    size_t n = std::wcrtomb(bytes, ch, &state);
    if (n == static_cast<size_t>(-1)) out += '?';
    else out.append(bytes, n);
    return 1;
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
        out += wc;
        p += n;
    }
    return true;
}

}  // namespace kesto
