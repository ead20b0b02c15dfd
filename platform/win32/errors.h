// The Win32 backend's one translation of system error codes into file-error
// causes, and the system's own description of an error.
#pragma once

#include "platform/cstring.h"

namespace kesto::win32 {

// The CFileException cause for a Win32 error code (GetLastError's).
int FileCauseFromWin32Error(LONG error);

// The system's description of `error` (FormatMessageW, the user's language),
// without its trailing line end; empty when the system has none.
CString SystemMessage(LONG error);

}  // namespace kesto::win32
