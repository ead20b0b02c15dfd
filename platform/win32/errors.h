// The system's own description of an error, on Windows.
#pragma once

#include "platform/cstring.h"

namespace kesto::win32 {

// The system's description of `error` (FormatMessageW, the user's language),
// without its trailing line end; empty when the system has none.
CString SystemMessage(LONG error);

}  // namespace kesto::win32
