// CString: the parts that are the same on every platform.
#include "platform/cstring.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cwctype>

#include "platform/exceptions.h"
#include "platform/textconv.h"
#include "platform/detail/memory.h"
#include "platform/detail/utf16.h"

// Eight code units at a time from the 16-byte block that holds the
// string's start: an aligned block never crosses into another page, so the
// units before the string and after its null that the block holds are read
// but never used (as the C library's own strlen does it; hidden from the
// address and thread sanitizers, which would take them for a read outside
// the string, or of a neighbouring block freed by another thread).
#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
__attribute__((no_sanitize("address", "thread")))
#endif
size_t WideLength(LPCWSTR text) {
    if (!text) return 0;
#if defined(__SSE2__)
    const uintptr_t start = reinterpret_cast<uintptr_t>(text);
    if (start % sizeof(WCHAR) == 0) {
        const __m128i zero = _mm_setzero_si128();
        uintptr_t block = start & ~static_cast<uintptr_t>(15);
        unsigned nulls = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(block)), zero)));
        nulls &= ~0u << (start - block);  // not the units before the string
        while (nulls == 0) {
            block += 16;
            nulls = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(block)), zero)));
        }
        return (block + static_cast<unsigned>(__builtin_ctz(nulls)) - start) / sizeof(WCHAR);
    }
#endif
    size_t n = 0;
    while (text[n]) ++n;
    return n;
}

CString::CString(LPCWSTR text) {
    if (text) data_.assign(text, WideLength(text));
}

CString::CString(LPCWSTR text, int length) {
    if (text && length > 0) data_.assign(text, static_cast<size_t>(length));
}

CString& CString::operator=(LPCWSTR text) {
    if (!text) {
        data_.clear();
    } else {
        // The text may point into this string itself.
        String copy(text, WideLength(text));
        data_.swap(copy);
    }
    return *this;
}

WCHAR CString::GetAt(int index) const {
    if (index < 0 || index >= GetLength()) AfxThrowInvalidArgException();
    return data_[static_cast<size_t>(index)];
}

CString& CString::operator+=(LPCWSTR text) {
    if (text) data_.append(text, WideLength(text));
    return *this;
}

void CString::Append(LPCWSTR text, int length) {
    if (text && length > 0) data_.append(text, static_cast<size_t>(length));
}

void CString::Preallocate(int length) {
    if (length > 0) data_.reserve(static_cast<size_t>(length));
}

WCHAR* CString::GetBufferSetLength(int length) {
    data_.resize(static_cast<size_t>(std::max(length, 0)));
    return data_.data();
}

namespace {

// The calling thread's room for a formatted result: it keeps its size from
// call to call, so that formatting allocates nothing once it is large
// enough; an unusually large result does not keep its room.
constexpr size_t kKeptFormatRoom = 64 * 1024;
thread_local CString::String t_formatted;

}  // namespace

void CString::Format(LPCWSTR format, ...) {
    // Built apart and then copied in, since the format or an argument may
    // lie in this string itself.
    CString::String& out = t_formatted;
    out.clear();
    va_list args;
    va_start(args, format);
    const WCHAR* p = format;
    while (p && *p) {
        // The literal run up to the next directive, at once.
        const WCHAR* run = p;
        while (*p && *p != u'%') ++p;
        if (p != run) out.append(run, static_cast<size_t>(p - run));
        if (!*p) break;
        switch (p[1]) {
        case u'%':
            out += u'%';
            p += 2;
            break;
        case u's': {
            const WCHAR* arg = va_arg(args, const WCHAR*);
            if (arg) out.append(arg, WideLength(arg));
            else out.append(_T("(null)"));
            p += 2;
            break;
        }
        case u'd':
        case u'u': {
            long long v = p[1] == u'd' ? static_cast<long long>(va_arg(args, int))
                                       : static_cast<long long>(va_arg(args, unsigned int));
            std::string digits = std::to_string(v);
            out.append(digits.begin(), digits.end());
            p += 2;
            break;
        }
        default:
            // An unknown directive (or a lone % at the end) stands as written.
            out += u'%';
            ++p;
            break;
        }
    }
    va_end(args);
    data_.assign(out);
    if (out.capacity() > kKeptFormatRoom) CString::String().swap(out);
}

int CString::Replace(WCHAR from, WCHAR to) {
    int count = 0;
    for (auto& ch : data_) {
        if (ch == from) {
            ch = to;
            ++count;
        }
    }
    return count;
}

int CString::Replace(LPCWSTR from, LPCWSTR to) {
    size_t fromLen = WideLength(from);
    if (fromLen == 0) return 0;
    std::basic_string_view<WCHAR> pattern(from, fromLen);
    std::basic_string_view<WCHAR> replacement(to ? to : _T(""), WideLength(to));
    String out;
    int count = 0;
    size_t pos = 0;
    for (;;) {
        size_t hit = data_.find(pattern, pos);
        if (hit == String::npos) break;
        out.append(data_, pos, hit - pos);
        out.append(replacement);
        pos = hit + fromLen;
        ++count;
    }
    if (count) {
        out.append(data_, pos, String::npos);
        data_.swap(out);
    }
    return count;
}

int CString::ReverseFind(WCHAR ch) const {
    size_t pos = data_.rfind(ch);
    return pos == String::npos ? -1 : static_cast<int>(pos);
}

CString CString::Left(int count) const {
    if (count <= 0) return CString();
    return CString(std::basic_string_view<WCHAR>(data_).substr(0, static_cast<size_t>(count)));
}

CString CString::Mid(int first) const {
    if (first <= 0) return *this;
    if (first >= GetLength()) return CString();
    return CString(std::basic_string_view<WCHAR>(data_).substr(static_cast<size_t>(first)));
}

CString& CString::TrimRight() {
    size_t end = data_.size();
    while (end > 0 && std::iswspace(static_cast<wint_t>(data_[end - 1]))) --end;
    data_.resize(end);
    return *this;
}

namespace {
// Simple case folding of one code unit, as the C runtime's towlower does it.
WCHAR Fold(WCHAR ch) {
    return static_cast<WCHAR>(std::towlower(static_cast<wint_t>(ch)));
}
}  // namespace

int CString::CompareNoCase(LPCWSTR other) const {
    const WCHAR* a = data_.c_str();
    const WCHAR* b = other ? other : _T("");
    for (;; ++a, ++b) {
        WCHAR x = Fold(*a), y = Fold(*b);
        if (x != y) return x < y ? -1 : 1;
        if (!x) return 0;
    }
}

int CString::Compare(LPCWSTR other) const {
    return data_.compare(other ? other : _T(""));
}

CString CString::FromUtf8(std::string_view in) {
    CString result;
    auto& out = result.data_;
    out.reserve(in.size());
    size_t i = 0;
    while (i < in.size()) {
        unsigned char c = static_cast<unsigned char>(in[i]);
        if (c < 0x80) {
            out += static_cast<WCHAR>(c);
            ++i;
            continue;
        }
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
        char32_t cp = extra == 3 ? c & 0x07 : extra == 2 ? c & 0x0F : c & 0x1F;
        bool ok = extra > 0 && c <= 0xF4 && i + static_cast<size_t>(extra) < in.size();
        for (int k = 1; ok && k <= extra; ++k) {
            unsigned char cc = static_cast<unsigned char>(in[i + k]);
            if ((cc & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are invalid.
        static const char32_t minimum[4] = {0, 0x80, 0x800, 0x10000};
        if (ok && (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (!ok) {
            out += static_cast<WCHAR>(0xFFFD);
            ++i;
            continue;
        }
        kesto::detail::AppendCodePoint(out, cp);
        i += static_cast<size_t>(extra) + 1;
    }
    return result;
}

namespace {

// The UTF-8 form of UTF-16 text; a lone surrogate becomes U+FFFD.
std::string Utf8Of(const CString::String& text) {
    kesto::detail::CheckAllocation(text.size());
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (kesto::detail::IsHighSurrogate(text[i]) && i + 1 < text.size() &&
            kesto::detail::IsLowSurrogate(text[i + 1])) {
            cp = kesto::detail::CombineSurrogates(text[i], text[i + 1]);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;  // a lone surrogate has no UTF-8 form
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

}  // namespace

std::string CString::ToUtf8() const {
    return kesto::detail::RaisingMemoryException([&] { return Utf8Of(data_); });
}

std::string CString::ToLocale() const {
    std::string out;
    kesto::AppendLocaleBytes(out, data_.data(), data_.size());
    return out;
}
