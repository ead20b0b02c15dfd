#include "platform/posix/lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/posix/errors.h"
#include "platform/posix/place.h"

namespace kesto::posix {

int LockExclusively(int fd) {
    if (Calls().flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
    return errno == EAGAIN ? EWOULDBLOCK : errno;
}

LONG HoldExclusively(int fd, const char* path) {
    const FileCalls& calls = Calls();
    struct stat held {};
    if (calls.fstat(fd, &held) != 0) return Win32ErrorFromErrno(errno, path);
    if (!S_ISREG(held.st_mode)) return ERROR_SUCCESS;
    if (int err = LockExclusively(fd))
        return err == EWOULDBLOCK ? ERROR_SHARING_VIOLATION : Win32ErrorFromErrno(err, path);
    // A save that held the file may have put a new one in its place between
    // the open and the lock: then what was opened is no longer the file at
    // the path, and writing it would be lost. The file counts as in use.
    struct stat now {};
    if (calls.fstatat(AT_FDCWD, path, &now, 0) != 0) {
        const int err = errno;
        calls.flock(fd, LOCK_UN);
        return err == ENOENT ? ERROR_SHARING_VIOLATION : Win32ErrorFromErrno(err, path);
    }
    if (now.st_dev != held.st_dev || now.st_ino != held.st_ino) {
        calls.flock(fd, LOCK_UN);
        return ERROR_SHARING_VIOLATION;
    }
    return ERROR_SUCCESS;
}

}  // namespace kesto::posix
