#include "platform/textconv.h"

#include "platform/detail/backend.h"

namespace kesto {

void AppendLocaleBytes(std::string& out, const WCHAR* text, size_t length) {
    detail::BeginLocaleText();
    const size_t start = out.size();
    out.resize(start + length * detail::kMaxBytesPerUnit);
    char* end = detail::EncodeLocale(out.data() + start, text, length);
    out.resize(static_cast<size_t>(end - out.data()));
}

}  // namespace kesto
