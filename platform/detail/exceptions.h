// How the platform layer and the library raise the platform's exceptions
// (platform/exceptions.h), and the copy of a message into a caller's
// buffer that their GetErrorMessage makes. The library's own: neither
// exported nor installed.
#pragma once

#include "platform/exceptions.h"

[[noreturn]] void AfxThrowInvalidArgException();
[[noreturn]] void AfxThrowMemoryException();
[[noreturn]] void AfxThrowFileException(int cause, LONG osError, LPCWSTR fileName, int error = 0, int step = 0);

// Copies `text` into `buffer` of `max` code units, cut to fit, null-terminated.
void CopyToBuffer(const CString& text, LPWSTR buffer, UINT max);
