// Win32 backend of the locale conversion: the C runtime's wcrtomb and
// mbrtowc in the process's current locale (msvcrt's, which the host sets
// with setlocale and which the program and the DLL share). wchar_t is one
// UTF-16 code unit here and the runtime converts one code unit at a time;
// no code page that it can select holds a character outside the Basic
// Multilingual Plane, so a surrogate pair becomes one "?", as one character.
#include <climits>
#include <cstring>
#include <cwchar>

#include "platform/detail/backend.h"
#include "platform/detail/utf16.h"
#include "platform/textconv.h"

namespace kesto::detail {

// The runtime reads its locale at each call; there is nothing to notice.
// None of the code pages msvcrt's setlocale accepts is UTF-8.
bool BeginLocaleText() { return false; }

char* EncodeLocale(char* out, const WCHAR* text, size_t length) {
    static_assert(MB_LEN_MAX <= kMaxBytesPerUnit);
    for (size_t i = 0; i < length; ++i) {
        const WCHAR ch = text[i];
        // Every code page the runtime accepts encodes ASCII as itself.
        if (ch < 0x80) {
            *out++ = static_cast<char>(ch);
            continue;
        }
        if (IsHighSurrogate(ch) && i + 1 < length && IsLowSurrogate(text[i + 1])) {
            *out++ = '?';
            ++i;
            continue;
        }
        std::mbstate_t state{};
        size_t n = IsHighSurrogate(ch) || IsLowSurrogate(ch) ? static_cast<size_t>(-1)
                                                               : std::wcrtomb(out, ch, &state);
        if (n == static_cast<size_t>(-1)) *out++ = '?';
        else out += n;
    }
    return out;
}

}  // namespace kesto::detail
