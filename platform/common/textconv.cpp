#include "platform/textconv.h"

#include "platform/detail/backend.h"

namespace kesto {

void AppendLocaleBytes(std::string& out, const WCHAR* text, size_t length) {
    size_t i = 0;
    while (i < length) {
        // Every locale the C runtimes here accept encodes ASCII as itself,
        // so the conversion call is needed only for other characters.
        WCHAR ch = text[i];
        if (ch < 0x80) {
            out += static_cast<char>(ch);
            ++i;
        } else {
            i += detail::AppendOneChar(out, text + i, length - i);
        }
    }
}

}  // namespace kesto
