// CString: the parts that are the same on every platform.
#include "platform/detail/cstring.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cwctype>

#include "platform/detail/exceptions.h"
#include "platform/detail/fastpath.h"
#include "platform/detail/memory.h"
#include "platform/detail/stringbatch.h"
#include "platform/detail/textconv.h"
#include "platform/detail/threadobject.h"
#include "platform/utf.h"

size_t WideLength(LPCWSTR text) { return text ? kesto::fastpath::LengthToNul(text) : 0; }

namespace {

// The longest string: its units, null and header fit an int's count of
// bytes and more, on every platform.
constexpr size_t kMaxLength = 0x7FFFFFF0 / sizeof(WCHAR);

using View = CString::View;

}  // namespace

void CString::Free(WCHAR* units) noexcept {
    Header* const head = reinterpret_cast<Header*>(units) - 1;
    if (head->capacity < 0) kesto::StringBatch::Release(units);
    else kesto::FreeMemory(head);
}

WCHAR* CString::Writable(size_t capacity, int keep) {
    if (units_ && Head()->refs.load(std::memory_order_acquire) == 1 &&
        Room() >= capacity) {
        return units_;
    }
    // A string longer than any int can count is exhausted memory, as a
    // request the system cannot meet would be.
    if (capacity > kMaxLength) AfxThrowMemoryException();
    void* memory = kesto::AllocateMemory(1, sizeof(Header) + (capacity + 1) * sizeof(WCHAR));
    Header* head = new (memory) Header{{1}, 0, static_cast<int>(capacity)};
    WCHAR* units = reinterpret_cast<WCHAR*>(head + 1);
    if (keep > 0) std::copy_n(units_, keep, units);
    units[keep] = 0;
    head->length = keep;
    CString owner;
    owner.units_ = units;
    swap(owner);  // the old units are given up as `owner` goes
    return units_;
}

WCHAR* CString::Extend(size_t more) {
    const size_t length = static_cast<size_t>(GetLength());
    if (more > kMaxLength - length) AfxThrowMemoryException();
    const size_t needed = length + more;
    if (units_ && Head()->refs.load(std::memory_order_acquire) == 1 &&
        Room() >= needed) {
        return units_ + length;
    }
    // Half as much again as held, so that appending one unit at a time
    // costs amortised O(1).
    const size_t grown = std::min(kMaxLength, length + length / 2);
    return Writable(std::max(needed, grown), static_cast<int>(length)) + length;
}

void CString::Empty() noexcept {
    if (units_ && Head()->refs.load(std::memory_order_acquire) == 1) SetLength(0);
    else CString().swap(*this);
}

void CString::SetLength(int length) noexcept {
    if (!units_) return;
    Head()->length = length;
    units_[length] = 0;
}

CString::CString(LPCWSTR text) : CString(View(text ? text : _T(""), WideLength(text))) {}

CString::CString(LPCWSTR text, int length)
    : CString(text && length > 0 ? View(text, static_cast<size_t>(length)) : View()) {}

CString::CString(View text) {
    if (text.empty()) return;
    std::copy(text.begin(), text.end(), Writable(text.size(), 0));
    SetLength(static_cast<int>(text.size()));
}

CString& CString::operator=(LPCWSTR text) {
    // The text may point into this string itself: it is copied before this
    // string's units are given up.
    CString(text).swap(*this);
    return *this;
}

WCHAR CString::GetAt(int index) const {
    if (index < 0 || index >= GetLength()) AfxThrowInvalidArgException();
    return units_[index];
}

CString& CString::operator+=(const CString& other) {
    // A string without units, not even room kept, takes a share.
    if (!units_) {
        *this = other;
        return *this;
    }
    Append(other.GetString(), other.GetLength());
    return *this;
}

CString& CString::operator+=(LPCWSTR text) {
    if (text) Append(text, static_cast<int>(std::min(WideLength(text), kMaxLength + 1)));
    return *this;
}

void CString::Append(LPCWSTR text, int length) {
    if (!text || length <= 0) return;
    // The text may lie in these very units: taken as an offset, it is found
    // again in the units that Extend gives.
    const WCHAR* const old = units_;
    const bool inside = old && text >= old && text < old + GetLength();
    const size_t offset = inside ? static_cast<size_t>(text - old) : 0;
    WCHAR* out = Extend(static_cast<size_t>(length));
    if (inside) text = units_ + offset;
    std::copy_n(text, length, out);
    SetLength(GetLength() + length);
}

void CString::AppendRepeated(WCHAR ch, int count) {
    if (count <= 0) return;
    std::fill_n(Extend(static_cast<size_t>(count)), count, ch);
    SetLength(GetLength() + count);
}

void CString::Preallocate(int length) {
    if (length > GetLength()) Writable(static_cast<size_t>(length), GetLength());
}

WCHAR* CString::GetBufferSetLength(int length) {
    length = std::max(length, 0);
    WCHAR* units = Writable(static_cast<size_t>(length), std::min(length, GetLength()));
    SetLength(length);
    return units;
}

namespace {

// The calling thread's room for a formatted result: it keeps its size from
// call to call, so that formatting allocates nothing once it is large
// enough; an unusually large result does not keep its room.
constexpr size_t kKeptFormatRoom = 64 * 1024;
struct FormatRoom {
    CString::String units;
};

}  // namespace

void CString::Format(LPCWSTR format, ...) {
    // Built apart and then copied in, since the format or an argument may
    // lie in this string itself.
    CString::String& out = kesto::ThreadObject<FormatRoom>().units;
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
    if (out.empty()) Empty();
    else {
        std::copy(out.begin(), out.end(), Writable(out.size(), 0));
        SetLength(static_cast<int>(out.size()));
    }
    if (out.capacity() > kKeptFormatRoom) CString::String().swap(out);
}

int CString::Replace(WCHAR from, WCHAR to) {
    const View text = str();
    const size_t first = text.find(from);
    if (first == View::npos) return 0;
    // Units shared with other strings are copied only when one changes.
    WCHAR* units = Writable(text.size(), GetLength());
    int count = 0;
    for (size_t i = first; i < static_cast<size_t>(GetLength()); ++i) {
        if (units[i] == from) {
            units[i] = to;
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
    const View text = str();
    String out;
    int count = 0;
    size_t pos = 0;
    for (;;) {
        size_t hit = text.find(pattern, pos);
        if (hit == View::npos) break;
        out.append(text, pos, hit - pos);
        out.append(replacement);
        pos = hit + fromLen;
        ++count;
    }
    if (count) {
        out.append(text, pos, View::npos);
        *this = CString(View(out));
    }
    return count;
}

int CString::ReverseFind(WCHAR ch) const {
    size_t pos = str().rfind(ch);
    return pos == View::npos ? -1 : static_cast<int>(pos);
}

CString CString::Left(int count) const {
    if (count <= 0) return CString();
    if (count >= GetLength()) return *this;
    return CString(str().substr(0, static_cast<size_t>(count)));
}

CString CString::Mid(int first) const {
    if (first <= 0) return *this;
    if (first >= GetLength()) return CString();
    return CString(str().substr(static_cast<size_t>(first)));
}

CString& CString::TrimRight() {
    const View text = str();
    size_t end = text.size();
    while (end > 0 && std::iswspace(static_cast<wint_t>(text[end - 1]))) --end;
    if (end == 0) {
        Empty();
    } else if (end < text.size()) {
        Writable(end, static_cast<int>(end));
        SetLength(static_cast<int>(end));
    }
    return *this;
}

namespace {
// Simple case folding of one code unit, as the C runtime's towlower does it.
WCHAR Fold(WCHAR ch) {
    return static_cast<WCHAR>(std::towlower(static_cast<wint_t>(ch)));
}
}  // namespace

int CString::CompareNoCase(LPCWSTR other) const {
    const WCHAR* a = GetString();
    const WCHAR* b = other ? other : _T("");
    for (;; ++a, ++b) {
        WCHAR x = Fold(*a), y = Fold(*b);
        if (x != y) return x < y ? -1 : 1;
        if (!x) return 0;
    }
}

int CString::Compare(LPCWSTR other) const {
    return str().compare(View(other ? other : _T("")));
}

CString CString::FromUtf8(std::string_view in) {
    CString result;
    if (in.empty()) return result;
    // No more units than bytes.
    WCHAR* const units = result.Writable(in.size(), 0);
    WCHAR* out = units;
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    const auto* const end = p + in.size();
    while (p < end) {
        char32_t cp;
        const int length = kesto::utf::DecodeUtf8(p, end, cp);
        if (length == 0) {
            // Each byte that starts no character stands for one U+FFFD.
            *out++ = static_cast<WCHAR>(kesto::utf::kReplacementCharacter);
            ++p;
            continue;
        }
        out = kesto::utf::PutUtf16(out, cp);
        p += length;
    }
    result.SetLength(static_cast<int>(out - units));
    return result;
}

namespace {

// The UTF-8 form of UTF-16 text; a lone surrogate becomes U+FFFD.
std::string Utf8Of(CString::View text) {
    kesto::detail::CheckAllocation(text.size());
    std::string out;
    out.reserve(text.size());
    char bytes[kesto::utf::kMaxUtf8Bytes];
    for (size_t i = 0; i < text.size();) {
        const char* end = kesto::utf::PutUtf8(bytes, text.data(), i, text.size(), kesto::utf::kReplacementCharacter);
        out.append(bytes, static_cast<size_t>(end - bytes));
    }
    return out;
}

}  // namespace

std::string CString::ToUtf8() const {
    return kesto::detail::RaisingMemoryException([&] { return Utf8Of(str()); });
}

std::string CString::ToLocale() const {
    std::string out;
    kesto::AppendLocaleBytes(out, GetString(), static_cast<size_t>(GetLength()));
    return out;
}
