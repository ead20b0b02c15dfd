// POSIX backend of CreateFileW, CloseHandle and GetLastError. A handle is
// the file descriptor; the lock for "no sharing" is the same exclusive
// flock that CFile takes, so the two keep each other out.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/errors.h"
#include "platform/posix/lock.h"
#include "platform/winapi.h"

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
    int oflags = O_CLOEXEC | O_NOCTTY;
    bool read = access & GENERIC_READ, write = access & GENERIC_WRITE;
    oflags |= read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    switch (disposition) {
    case CREATE_NEW: oflags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: oflags |= O_CREAT; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: oflags |= O_CREAT; break;
    case TRUNCATE_EXISTING: break;
    default: return Fail(ERROR_INVALID_PARAMETER);
    }
    int fd = ::open(native.c_str(), oflags, 0666);
    if (fd < 0) return Fail(Win32ErrorFromErrno(errno, native));
    // Any share mode short of sharing both reading and writing keeps other
    // exclusive openers out.
    if ((shareMode & (FILE_SHARE_READ | FILE_SHARE_WRITE)) != (FILE_SHARE_READ | FILE_SHARE_WRITE)) {
        LONG error = kesto::posix::HoldExclusively(fd, native.c_str());
        if (error != ERROR_SUCCESS) {
            ::close(fd);
            return Fail(error);
        }
    }
    if ((disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING) && ::ftruncate(fd, 0) != 0) {
        LONG error = Win32ErrorFromErrno(errno, native);
        ::close(fd);
        return Fail(error);
    }
    SetLastWin32Error(ERROR_SUCCESS);
    return FromDescriptor(fd);
}

BOOL CloseHandle(HANDLE handle) {
    if (handle == INVALID_HANDLE_VALUE) {
        SetLastWin32Error(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (::close(static_cast<int>(reinterpret_cast<intptr_t>(handle))) != 0 && errno != EINTR) {
        SetLastWin32Error(Win32ErrorFromErrno(errno, std::string()));
        return FALSE;
    }
    return TRUE;
}

DWORD GetLastError() { return static_cast<DWORD>(kesto::posix::LastWin32Error()); }
void SetLastError(DWORD error) { SetLastWin32Error(static_cast<LONG>(error)); }
