// The cause of a file error for a system error code, the same on every
// platform: the POSIX backend translates errno into the Win32 codes first,
// so that a host reads one cause for one code whichever backend it runs on.
#pragma once

#include "platform/types.h"

namespace kesto::detail {

// The CFileException cause for a Win32 error code (GetLastError's).
int FileCauseFromWin32Error(LONG error);

}  // namespace kesto::detail
