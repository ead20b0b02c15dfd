#include "platform/posix/lock.h"

#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/posix/errors.h"

namespace kesto::posix {

LONG HoldExclusively(int fd, const char* path) {
    struct stat held {};
    if (::fstat(fd, &held) == 0 && !S_ISREG(held.st_mode)) return ERROR_SUCCESS;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? ERROR_SHARING_VIOLATION : Win32ErrorFromErrno(errno, path);
    // A save that held the file may have put a new one in its place between
    // the open and the lock: then what was opened is no longer the file at
    // the path, and writing it would be lost. The file counts as in use.
    struct stat now {};
    if (::stat(path, &now) != 0 || now.st_dev != held.st_dev || now.st_ino != held.st_ino) {
        ::flock(fd, LOCK_UN);
        return ERROR_SHARING_VIOLATION;
    }
    return ERROR_SUCCESS;
}

}  // namespace kesto::posix
