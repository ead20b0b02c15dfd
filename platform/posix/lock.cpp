#include "platform/posix/lock.h"

#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/posix/errors.h"

namespace kesto::posix {

LONG HoldExclusively(int fd, const char* path) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) return ERROR_SUCCESS;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return ERROR_SUCCESS;
    return errno == EWOULDBLOCK ? ERROR_SHARING_VIOLATION : Win32ErrorFromErrno(errno, path);
}

}  // namespace kesto::posix
