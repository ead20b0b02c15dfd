#include "platform/posix/lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/posix/place.h"

namespace kesto::posix {

int LockExclusively(int fd) {
    if (Calls().flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
    return errno == EAGAIN ? EWOULDBLOCK : errno;
}

int HoldExclusively(int fd, const char* path) {
    const FileCalls& calls = Calls();
    struct stat held {};
    if (calls.fstat(fd, &held) != 0) return errno;
    if (!S_ISREG(held.st_mode)) return 0;
    if (const int err = LockExclusively(fd)) return err;
    // A save that held the file may have put a new one in its place between
    // the open and the lock: then what was opened is no longer the file at
    // the path, and writing it would be lost. The file counts as in use.
    struct stat now {};
    const int err = calls.fstatat(AT_FDCWD, path, &now, 0) != 0 ? errno : 0;
    if (err == 0 && now.st_dev == held.st_dev && now.st_ino == held.st_ino) return 0;
    calls.flock(fd, LOCK_UN);
    return err == 0 || err == ENOENT ? EWOULDBLOCK : err;
}

}  // namespace kesto::posix
