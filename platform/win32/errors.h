// The system's own description of an error, on Windows.
#pragma once

#include "platform/cstring.h"

namespace kesto::win32 {

// The system's description of `error` (FormatMessageW, the user's language),
// without its trailing line end; empty when the system has none.
CString SystemMessage(LONG error);

// The one translation between Win32 error codes and errno in this backend,
// for the C runtime's descriptors that the library writes itself (the
// package writer's file I/O, the replacing of a whole file): errno for a
// failed system call, as the runtime would set it, and the code for the
// errno that a writer hands back (its calls may have run on another
// thread, whose last error this one does not see). Codes and errnos
// without a counterpart give EIO and ERROR_WRITE_FAULT; 0 gives 0.
int ErrnoFromWin32Error(LONG error);
LONG Win32ErrorFromErrno(int error);

}  // namespace kesto::win32
