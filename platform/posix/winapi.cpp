// POSIX backend of CreateFileW, CloseHandle and GetLastError. A handle is
// the file descriptor, opened by the same OpenFile as CFile's (place.cpp):
// the lock for "no sharing" is the same exclusive flock, so the two keep
// each other out, and a read-only file is refused to a writer alike.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/errors.h"
#include "platform/posix/place.h"
#include "platform/detail/winapi.h"

using kesto::posix::NativePath;
using kesto::posix::SetLastWin32Error;
using kesto::posix::Win32ErrorFromErrno;

namespace {

HANDLE FromDescriptor(int fd) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd)); }

HANDLE Fail(LONG error) {
    SetLastWin32Error(error);
    return INVALID_HANDLE_VALUE;
}

}  // namespace

HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES /*security*/,
                   DWORD disposition, DWORD /*flags*/, HANDLE /*templateFile*/) {
    if (!path) return Fail(ERROR_INVALID_PARAMETER);
    std::string native;
    if (!NativePath(path, native)) return Fail(ERROR_INVALID_NAME);
    if (native.empty()) return Fail(ERROR_PATH_NOT_FOUND);
    using kesto::posix::Creation;
    kesto::posix::OpenRequest request;
    const bool read = access & GENERIC_READ, write = access & GENERIC_WRITE;
    request.access = read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    switch (disposition) {
    case CREATE_NEW: request.creation = Creation::kCreateNew; break;
    case CREATE_ALWAYS: request.creation = Creation::kCreate; request.truncate = true; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: request.creation = Creation::kCreate; break;
    case TRUNCATE_EXISTING: request.truncate = true; break;
    default: return Fail(ERROR_INVALID_PARAMETER);
    }
    // Any share mode short of sharing both reading and writing keeps other
    // exclusive openers out.
    request.exclusive = (shareMode & (FILE_SHARE_READ | FILE_SHARE_WRITE)) != (FILE_SHARE_READ | FILE_SHARE_WRITE);
    kesto::posix::OpenFailure failure;
    const int fd = kesto::posix::OpenFile(native, request, &failure);
    if (fd < 0) return Fail(failure.code);
    SetLastWin32Error(ERROR_SUCCESS);
    return FromDescriptor(fd);
}

BOOL CloseHandle(HANDLE handle) {
    if (handle == INVALID_HANDLE_VALUE) {
        SetLastWin32Error(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (kesto::posix::Calls().close(static_cast<int>(reinterpret_cast<intptr_t>(handle))) != 0 && errno != EINTR) {
        SetLastWin32Error(Win32ErrorFromErrno(errno, std::string()));
        return FALSE;
    }
    return TRUE;
}

DWORD GetLastError() { return static_cast<DWORD>(kesto::posix::LastWin32Error()); }
void SetLastError(DWORD error) { SetLastWin32Error(static_cast<LONG>(error)); }
