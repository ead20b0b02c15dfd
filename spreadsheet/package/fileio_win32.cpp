// The package writer's file I/O on Windows (spreadsheet/package/fileio.h),
// on a descriptor of the C runtime (msvcrt).
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "spreadsheet/package/fileio.h"

namespace kesto::spreadsheet::io {

namespace {

// _write takes an unsigned int count.
constexpr size_t kMaxWrite = 1u << 30;

}  // namespace

bool WritesFromStart(int fd) {
    const intptr_t handle = _get_osfhandle(fd);
    if (handle == -1) return false;
    // A pipe or a device takes no write at an offset.
    if (GetFileType(reinterpret_cast<HANDLE>(handle)) != FILE_TYPE_DISK) {
        errno = ESPIPE;
        return false;
    }
    // The runtime does not tell whether a descriptor appends; the library's
    // own (platform/win32/replace.cpp) never does.
    return _setmode(fd, _O_BINARY) != -1 && _lseeki64(fd, 0, SEEK_CUR) == 0;
}

bool WriteAll(int fd, const void* data, size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const int n = _write(fd, bytes, static_cast<unsigned>(std::min(size, kMaxWrite)));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool WriteAt(int fd, const void* data, size_t size, uint64_t offset) {
    // There and back: nothing else writes to the descriptor meanwhile
    // (fileio.h), so the position it had is the one it gets again.
    const __int64 position = _lseeki64(fd, 0, SEEK_CUR);
    if (position < 0 || _lseeki64(fd, static_cast<__int64>(offset), SEEK_SET) < 0) return false;
    const bool written = WriteAll(fd, data, size);
    const int error = errno;
    if (_lseeki64(fd, position, SEEK_SET) < 0) return false;
    errno = error;
    return written;
}

}  // namespace kesto::spreadsheet::io
