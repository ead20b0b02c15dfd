// POSIX backend of the locale conversion: the C runtime's wcrtomb and
// mbrtowc in the current locale. wchar_t is UTF-32 here, so a surrogate
// pair is combined into one code point first. In a UTF-8 locale the bytes
// that wcrtomb would give are computed here directly.
#include <cstdint>
#include <cstring>
#include <climits>
#include <cwchar>
#include <langinfo.h>

#include "platform/detail/backend.h"
#include "platform/detail/fastpath.h"
#include "platform/detail/textconv.h"
#include "platform/detail/utf16.h"
#include "platform/utf.h"

namespace kesto::detail {

using fastpath::NarrowAscii;
using fastpath::PutRun;

namespace {

// Conversions of recent characters, per thread, for the encoding they were
// made in: frame characters and ideographs repeat on every line, and
// wcrtomb costs far more than a table lookup. The cache is keyed on the
// name of the current locale's encoding, read again before every string:
// neither the thread's locale object (a freed one's address is handed out
// again for the next one made) nor the global LC_CTYPE name (which a
// thread's own locale leaves as it is) tells that the encoding is the same.
struct EncoderCache {
    static constexpr size_t kSlots = 1024;
    // The encoding's name (nl_langinfo(CODESET)); `primed` is false until
    // the first BeginLocaleText, and while the name is too long to keep
    // (every name glibc gives is far shorter), so that the cache is then
    // emptied before every string.
    char codeset[64] = {};
    bool primed = false;
    bool utf8 = false;    // the locale's encoding is UTF-8: converted here, no cache
    WCHAR key[kSlots] = {};
    unsigned char length[kSlots] = {};  // 0: empty slot, or a form too long to keep
    char bytes[kSlots][8] = {};
};

thread_local EncoderCache g_cache;

// The C runtime's conversion of one code point; a lone surrogate or a
// character the locale cannot encode becomes "?".
char* Encode(char* out, char32_t cp) {
    std::mbstate_t state{};
    size_t n = utf::IsSurrogate(cp) ? static_cast<size_t>(-1) : std::wcrtomb(out, static_cast<wchar_t>(cp), &state);
    if (n == static_cast<size_t>(-1)) {
        *out = '?';
        return out + 1;
    }
    return out + n;
}

}  // namespace

bool BeginLocaleText(LocaleEncoder** encoder) {
    *encoder = nullptr;
    EncoderCache& c = g_cache;
    // The encoding of the calling thread's locale: its own (uselocale) or
    // else the global one.
    const char* codeset = nl_langinfo(CODESET);
    if (!codeset) codeset = "";
    if (c.primed && std::strcmp(c.codeset, codeset) == 0) return c.utf8;
    const size_t length = std::strlen(codeset);
    c.primed = length < sizeof c.codeset;
    if (c.primed) std::memcpy(c.codeset, codeset, length + 1);
    std::memset(c.length, 0, sizeof c.length);
    c.utf8 = std::strcmp(codeset, "UTF-8") == 0;
    return c.utf8;
}

namespace {

char* EncodeUtf8(char* out, const WCHAR* text, size_t length) {
    for (size_t i = 0; i < length;) out = PutUtf8(out, text, i, length);
    return out;
}

}  // namespace

char* EncodeLocale(char* out, const WCHAR* text, size_t length, LocaleEncoder** /*encoder*/) {
    static_assert(MB_LEN_MAX <= kMaxBytesPerUnit);
    EncoderCache& c = g_cache;
    if (c.utf8) return EncodeUtf8(out, text, length);
    for (size_t i = 0; i < length; ++i) {
        const WCHAR ch = text[i];
        // Every locale glibc accepts encodes ASCII as itself; a run of it
        // is its bytes (written within the room of its units).
        if (ch < 0x80) {
            const size_t n = NarrowAscii(text + i, length - i, out);
            out += n;
            i += n - 1;
            continue;
        }
        // A surrogate pair is one character. A lone surrogate is one "?" of
        // its own: it is neither cached nor taken as the start of a run,
        // since a copy of it that follows may begin a valid pair.
        if (utf::IsSurrogate(ch)) {
            if (utf::IsHighSurrogate(ch) && i + 1 < length && utf::IsLowSurrogate(text[i + 1])) {
                out = Encode(out, utf::CombineSurrogates(ch, text[i + 1]));
                ++i;
            } else {
                *out++ = '?';
            }
            continue;
        }
        const size_t slot = ch % EncoderCache::kSlots;
        if (!(c.length[slot] && c.key[slot] == ch)) {
            char* end = Encode(out, ch);
            const size_t n = static_cast<size_t>(end - out);
            if (n > sizeof c.bytes[slot]) {  // too long to keep: written as it is
                out = end;
                continue;
            }
            c.key[slot] = ch;
            c.length[slot] = static_cast<unsigned char>(n);
            std::memcpy(c.bytes[slot], out, n);
        }
        // The character and any run of it that follows (a border's
        // horizontals): a fixed-size copy is one move, and the output has
        // room for it.
        out = PutRun<sizeof c.bytes[slot]>(out, c.bytes[slot], c.length[slot], text, i, length);
        --i;  // the loop steps past the run
    }
    return out;
}

}  // namespace kesto::detail
