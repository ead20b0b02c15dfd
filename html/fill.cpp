#include "html/fill.h"

#include <algorithm>

#include "platform/detail/fastpath.h"

namespace kesto::html {

namespace {

// The number of units of text[0..length) before the first NUL, or `length`
// when it holds none.
int UnitsBeforeNul(const WCHAR* text, int length) {
    return static_cast<int>(fastpath::FindUnit(text, static_cast<size_t>(length), 0));
}

}  // namespace

FilledTemplate::FilledTemplate(LPCWSTR format) : format_(format) {
    CString* into = &before_;
    int directives = 0;
    const WCHAR* p = format_.GetString();
    while (*p) {
        if (*p != u'%') {
            const WCHAR* run = p;
            while (*p && *p != u'%') ++p;
            into->Append(run, static_cast<int>(p - run));
        } else if (p[1] == u'%') {
            *into += u'%';
            p += 2;
        } else if (p[1] == u's') {
            ++directives;
            into = &after_;
            p += 2;
        } else {
            return;  // some other directive: formatted as it stands
        }
    }
    split_ = directives == 1;
}

void FilledTemplate::Fill(CString& out, LPCWSTR text, int length) const {
    if (!split_) {
        const CString argument(text, length);
        out.Format(format_, argument.GetString());
        return;
    }
    // "%s" takes the text up to its first NUL, if it holds one; the rest of
    // the template follows all the same.
    length = UnitsBeforeNul(text, length);
    // The three pieces at once, into the room `out` keeps from call to call.
    const int before = before_.GetLength(), after = after_.GetLength();
    WCHAR* units = out.GetBufferSetLength(before + length + after);
    units = std::copy_n(before_.GetString(), before, units);
    units = std::copy_n(text, length, units);
    std::copy_n(after_.GetString(), after, units);
}

void FilledTemplate::Write(CStdioFile& file, CString& scratch, LPCWSTR text, int length) const {
    if (!split_) {
        Fill(scratch, text, length);
        file.WriteString(scratch.GetString());
        return;
    }
    const CString::View before(before_.GetString(), static_cast<size_t>(before_.GetLength()));
    const CString::View after(after_.GetString(), static_cast<size_t>(after_.GetLength()));
    file.WriteString({before, CString::View(text, static_cast<size_t>(UnitsBeforeNul(text, length))), after});
}

}  // namespace kesto::html
