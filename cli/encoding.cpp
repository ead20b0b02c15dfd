#include "cli/encoding.h"

#include <langinfo.h>

#include <climits>
#include <cwchar>

namespace kesto::cli {

std::string Codeset() { return nl_langinfo(CODESET); }

Unwritable FindUnwritable(const CString* title, const CStringArray& fields, const CStringArray& values) {
    LocaleCharset charset;
    Unwritable found;
    // A UTF-8 locale holds every character but a lone surrogate.
    const bool utf8 = Codeset() == "UTF-8";
    auto scan = [&](const CString& text, long long record, int column) {
        // Most texts are ASCII alone, which every locale holds, or hold no
        // surrogate at all in a UTF-8 locale: one pass over their units tells.
        WCHAR any = 0;
        bool surrogate = false;
        for (const WCHAR unit : text.str()) {
            any |= unit;
            surrogate |= utf::IsSurrogate(unit);
        }
        if (any < 0x80 || (utf8 && !surrogate)) return;
        ForEachCharacter(text, [&](char32_t cp, size_t, size_t) {
            if (charset.Holds(cp)) return;
            if (found.count++ == 0) {
                found.first = cp;
                found.record = record;
                found.column = column;
            }
        });
    };
    if (title) scan(*title, -2, -1);
    const INT_PTR columns = fields.GetSize();
    for (INT_PTR i = 0; i < columns; ++i) scan(fields[i], -1, static_cast<int>(i));
    if (columns == 0) return found;
    // Values after the last whole record are not shown.
    const INT_PTR shown = values.GetSize() / columns * columns;
    for (INT_PTR k = 0; k < shown; ++k) scan(values[k], k / columns, static_cast<int>(k % columns));
    return found;
}

}  // namespace kesto::cli
