// How wide a text is in the layout: the width rule.
//
// Two rules measure the one layout (text/drawlist.cpp, text/pad.h):
//   - UTF-16 code units, as CString's length counts them: the rule of the
//     four exports, always;
//   - terminal columns: the text cut into grapheme clusters (a base with its
//     combining marks and variation selectors, an emoji ZWJ sequence, a pair
//     of regional indicators, a Hangul syllable of conjoining jamo: one
//     cluster each), each cluster as wide as its widest character, East
//     Asian Wide and Fullwidth characters 2, marks, format and control
//     characters 0, the others 1; a flag pair, and a pictograph that asks
//     for emoji presentation (U+FE0F), 2. East Asian Ambiguous characters
//     (the frame's box-drawing characters among them) are 1, or 2 with
//     `ambiguousWide`.
// The character properties come from the Unicode Character Database, in a
// table that text/widths.py writes at build time.
#pragma once

#include "platform/cstring.h"

namespace kesto {

struct WidthRule {
    bool columns = false;        // terminal columns; false: UTF-16 units
    bool ambiguousWide = false;  // with columns: ambiguous characters are 2
};

// The width of the `count` units at `text` under `rule`.
long long TextWidth(const WCHAR* text, long long count, WidthRule rule);

// The same width, always measured cluster by cluster: TextWidth counts texts
// of ASCII and CJK ideographs alone without the clusters, and must equal it.
long long ClusterWidth(const WCHAR* text, long long count, WidthRule rule);

// The width of the `size` bytes of UTF-8 at `text` under `rule`: the
// TextWidth of its UTF-16 form (the units rule counts UTF-16 code units).
// A byte that begins no character counts as a lone surrogate does, one
// narrow character. The workbook writer measures its UTF-8 texts with it.
long long TextWidthUtf8(const char* text, size_t size, WidthRule rule);

inline long long TextWidth(const CString& text, WidthRule rule) {
    if (!rule.columns) return text.GetLength();
    return TextWidth(text.GetString(), text.GetLength(), rule);
}

// The version of the Unicode Character Database the table was made from.
const char* UnicodeVersion();

}  // namespace kesto
