#include "text/pad.h"

namespace kesto {

namespace {

void AppendCopies(CString& out, const CString& fill, int count) {
    if (fill.GetLength() == 1) {
        out.AppendRepeated(fill.GetString()[0], count);
        return;
    }
    for (int i = 0; i < count; ++i) out += fill;
}

// The number of whole fill copies that `text` gets, or -1 when it stays as
// it is.
int CopiesFor(const CString& text, int width, const CString& fill, int mode, WidthRule rule) {
    const long long length = TextWidth(text, rule);
    if (length >= width || fill.IsEmpty() || mode < padLeft || mode > padRight) return -1;
    // A fill that measures 0 (all marks) would never reach the width.
    const long long each = TextWidth(fill, rule);
    if (each <= 0) return -1;
    return static_cast<int>((static_cast<long long>(width) - length) / each);
}

}  // namespace

void AppendPadded(CString& out, const CString& text, int width, const CString& fill, int mode, WidthRule rule) {
    int copies = CopiesFor(text, width, fill, mode, rule);
    if (copies < 0) {
        out += text;
        return;
    }
    int before = mode == padLeft ? 0 : mode == padRight ? copies : copies / 2;
    AppendCopies(out, fill, before);
    out += text;
    AppendCopies(out, fill, copies - before);
}

CString PadString(CString text, int width, const CString& fill, int mode, WidthRule rule) {
    if (CopiesFor(text, width, fill, mode, rule) < 0) return text;
    CString out;
    out.Preallocate(width);
    AppendPadded(out, text, width, fill, mode, rule);
    return out;
}

}  // namespace kesto

