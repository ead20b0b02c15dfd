// Padding a text to a width with whole copies of a fill string.
#pragma once

#include "platform/cstring.h"
#include "text/width.h"

namespace kesto {

enum PadMode : int {
    padLeft = 1,    // text at the left: every copy after it
    padCenter = 2,  // text centred: half before, half after, an odd copy after
    padRight = 3,   // text at the right: every copy before it
};

// Widens `text` to `width` (code units, or what `rule` measures) with whole
// copies of `fill`, placed as `mode` says. A text already `width` or longer, a width of 0 or below,
// an empty fill and a mode outside 1..3 all return the text unchanged. With
// a fill of k code units the result may fall short of the width by up to
// k - 1.
CString PadString(CString text, int width, const CString& fill, int mode, WidthRule rule = {});

// Appends what PadString(text, width, fill, mode) returns to `out`, without
// making the padded copy first (the layout builds whole lines this way).
void AppendPadded(CString& out, const CString& text, int width, const CString& fill, int mode,
                  WidthRule rule = {});

}  // namespace kesto
