// The POSIX backend's one translation of errno into the platform's error
// codes (Win32 codes, as GetLastError gives them; their file-error causes
// are platform/detail/filecause.h's).
#pragma once

#include <string>

#include "platform/types.h"

namespace kesto::posix {

// The Win32 error code for `err` after an operation on `path`. ENOENT is
// ERROR_FILE_NOT_FOUND when the path's folder exists, else
// ERROR_PATH_NOT_FOUND.
LONG Win32ErrorFromErrno(int err, const std::string& path);

// The last error of the calling thread, as GetLastError reports it.
void SetLastWin32Error(LONG error);
LONG LastWin32Error();

// The file name of `path` as the system takes it (platform/filename.h): in
// the environment's encoding, with "\" turned into "/". False, or an empty
// text, when a character of it has no form in that encoding.
bool NativePath(LPCWSTR path, std::string& native);
std::string NativePath(LPCWSTR path);

}  // namespace kesto::posix
