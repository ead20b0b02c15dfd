#include "platform/detail/textconv.h"

#include <cstring>
#include <cwchar>

#include "platform/detail/backend.h"
#include "platform/detail/exceptions.h"
#include "platform/detail/memory.h"
#include "platform/utf.h"

namespace kesto {

namespace {

bool DecodeInto(const char* bytes, std::basic_string<WCHAR>& out) {
    // The C runtime's mbrtowc gives a UTF-32 code point where wchar_t is 32
    // bits and a UTF-16 code unit where it is 16; both append as they are.
    std::mbstate_t state{};
    const char* p = bytes;
    const char* end = bytes + std::strlen(bytes);
    while (p < end) {
        wchar_t wc = 0;
        size_t n = std::mbrtowc(&wc, p, static_cast<size_t>(end - p), &state);
        if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2)) return false;
        if (n == 0) n = 1;
        utf::AppendUtf16(out, static_cast<char32_t>(wc));
        p += n;
    }
    return true;
}

}  // namespace

void AppendLocaleBytes(std::string& out, const WCHAR* text, size_t length) {
    detail::LocaleEncoder* encoder = nullptr;
    detail::BeginLocaleText(&encoder);
    const size_t start = out.size();
    // Room for the longest encoding, then cut to what was written.
    if (length > (out.max_size() - start) / detail::kMaxBytesPerUnit) AfxThrowMemoryException();
    const size_t room = length * detail::kMaxBytesPerUnit;
    detail::CheckAllocation(start + room);
    detail::RaisingMemoryException([&] { out.resize(start + room); });
    char* end = detail::EncodeLocale(out.data() + start, text, length, &encoder);
    out.resize(static_cast<size_t>(end - out.data()));
}

bool DecodeLocaleBytes(const char* bytes, std::basic_string<WCHAR>& out) {
    return detail::RaisingMemoryException([&] { return DecodeInto(bytes, out); });
}

}  // namespace kesto
