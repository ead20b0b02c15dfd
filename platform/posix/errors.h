// The POSIX backend's one translation of errno into the platform's error
// codes (Win32 codes, as GetLastError gives them; their file-error causes
// are platform/detail/filecause.h's).
#pragma once

#include <string>

#include "platform/types.h"

class CFileException;

namespace kesto::posix {

// The Win32 error code for `err` after an operation on `path`. ENOENT is
// ERROR_FILE_NOT_FOUND when the path's folder exists, else
// ERROR_PATH_NOT_FOUND.
LONG Win32ErrorFromErrno(int err, const std::string& path);

// Fills `error`, when given, for a failure on `path` (as the caller gave
// it): the Win32 code `code` and its cause, errno `err` (0 where the
// library refused the file itself) and, for a new file put in place, the
// KestoSaveStep `step` that failed.
void FillFileError(CFileException* error, LPCWSTR path, LONG code, int err, int step = 0);
// Throws the file error of errno `err` after an operation on `path`.
[[noreturn]] void ThrowFileError(LPCWSTR path, int err, int step = 0);

// The last error of the calling thread, as GetLastError reports it.
void SetLastWin32Error(LONG error);
LONG LastWin32Error();

// The file name of `path` as the system takes it (platform/detail/filename.h): in
// the environment's encoding, with "\" turned into "/". False, or an empty
// text, when a character of it has no form in that encoding.
bool NativePath(LPCWSTR path, std::string& native);
std::string NativePath(LPCWSTR path);

}  // namespace kesto::posix
