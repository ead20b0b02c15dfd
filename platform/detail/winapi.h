// The few Win32 file functions the workbook export's in-use probe calls.
//
// On Windows they are the system's own. Elsewhere CreateFileW opens with
// the same meaning where POSIX can give it: no sharing (share mode 0) is an
// exclusive, non-blocking flock, the one this library's own files take, so
// a file that such an open holds answers ERROR_SHARING_VIOLATION (32).
// Programs that take no lock are not held off (POSIX has no mandatory
// sharing). Errors come back through GetLastError as Win32 codes.
#pragma once

#include "platform/types.h"

#ifndef _WIN32

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x1u
#define FILE_SHARE_WRITE 0x2u
#define FILE_SHARE_DELETE 0x4u
#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u
#define FILE_ATTRIBUTE_NORMAL 0x80u

struct SECURITY_ATTRIBUTES;
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                             DWORD disposition, DWORD flags, HANDLE templateFile);
BOOL CloseHandle(HANDLE handle);
DWORD GetLastError();
void SetLastError(DWORD error);

#endif
