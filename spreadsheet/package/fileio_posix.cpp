// The package writer's file I/O on POSIX (spreadsheet/package/fileio.h).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "spreadsheet/package/fileio.h"

namespace kesto::spreadsheet::io {

bool WritesFromStart(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && !(flags & O_APPEND) && ::lseek(fd, 0, SEEK_CUR) == 0;
}

namespace {

// Writes all `size` bytes through `write(bytes, size, done)` (a write or a
// pwrite that may write less than asked), again after an interruption; a
// write of nothing is EIO.
template <class Write>
bool WriteWhole(const void* data, size_t size, Write write) {
    const auto* bytes = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(bytes + done, size - done, done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool WriteAll(int fd, const void* data, size_t size) {
    return WriteWhole(data, size, [fd](const char* bytes, size_t left, size_t) { return ::write(fd, bytes, left); });
}

bool WriteAt(int fd, const void* data, size_t size, uint64_t offset) {
    return WriteWhole(data, size, [fd, offset](const char* bytes, size_t left, size_t done) {
        return ::pwrite(fd, bytes, left, static_cast<off_t>(offset + done));
    });
}

}  // namespace kesto::spreadsheet::io
