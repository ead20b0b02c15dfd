/*
 * Works out how many whole fill copies fit, then places them around the text; both public
 * functions rely on the same count, so they agree on which texts stay unpadded.
 */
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
int CopiesFor(const CString& text, int width, const CString& fill, int mode) {
    int length = text.GetLength();
    if (length >= width || fill.IsEmpty() || mode < padLeft || mode > padRight) return -1;
    // Rounds down: width 10, length 3 and a fill of 2 give 7 / 2 = 3 copies, 9 units in all.
    return static_cast<int>((static_cast<long long>(width) - length) / fill.GetLength());
}

}  // namespace

void AppendPadded(CString& out, const CString& text, int width, const CString& fill, int mode) {
    int copies = CopiesFor(text, width, fill, mode);
    if (copies < 0) {
        out += text;
        return;
    }
    // Centring 3 copies puts 1 before and 2 after.
    int before = mode == padLeft ? 0 : mode == padRight ? copies : copies / 2;
    AppendCopies(out, fill, before);
    out += text;
    AppendCopies(out, fill, copies - before);
}

CString PadString(CString text, int width, const CString& fill, int mode) {
    // Returning here also keeps a zero or negative width from reaching Preallocate.
    if (CopiesFor(text, width, fill, mode) < 0) return text;
    CString out;
    out.Preallocate(width);
    AppendPadded(out, text, width, fill, mode);
    return out;
}

}  // namespace kesto

