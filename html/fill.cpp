#include "html/fill.h"

namespace kesto::html {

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
    out.Empty();
    out.Preallocate(before_.GetLength() + length + after_.GetLength());
    out += before_;
    out.Append(text, length);
    out += after_;
}

}  // namespace kesto::html
