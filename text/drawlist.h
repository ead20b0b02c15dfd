// The layout of KestoDrawList with its width rule (text/width.h): the
// internal entry that the tool calls with either rule. KestoDrawList and
// KestoExportToTxt lay out in UTF-16 units, always.
#pragma once

#include "platform/cstringarray.h"
#include "text/width.h"

namespace kesto {

// The C interface reaches it too (KestoCDrawListEx): exported by name from
// the Linux shared library (res/KestoRudezoDoro18.map), and on Windows, whose
// DLL exports the four functions alone, compiled into the C interface's DLL
// from these sources (capi/CMakeLists.txt, KESTO_LAYOUT_ONLY).
//
// KestoDrawList's layout, its widths (given and computed, the width limit
// and the padding) measured under `rule`. With the frame and ambiguous
// characters wide, the frame's lines are 2 columns each: an odd width given
// is taken as the next even one, so that they fill it.
KESTO_API int DrawList(LPCWSTR title, CStringArray* fields, CStringArray* values, int* widths, CStringArray* lines, int frame,
             WidthRule rule);

}  // namespace kesto
