// The package writer's file I/O on Windows (spreadsheet/package/fileio.h),
// on a descriptor of the C runtime (msvcrt) in binary mode: its writes go
// to the system through the descriptor's handle, its seeks through the
// runtime.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/win32/errors.h"
#include "spreadsheet/package/fileio.h"

namespace kesto::spreadsheet::io {

namespace {

// One system write at a time, at most (its count is a DWORD).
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
    // Through the descriptor's handle: the runtime's _write turns a short
    // write into a failure without the system's reason (and Wine's into
    // EINVAL); the system says ERROR_DISK_FULL on the next write.
    const intptr_t handle = _get_osfhandle(fd);
    if (handle == -1) return false;
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        DWORD written = 0;
        if (!WriteFile(reinterpret_cast<HANDLE>(handle), bytes, static_cast<DWORD>(std::min(size, kMaxWrite)), &written,
                       nullptr)) {
            errno = win32::ErrnoFromWin32Error(static_cast<LONG>(GetLastError()));
            return false;
        }
        if (written == 0) {
            errno = ENOSPC;
            return false;
        }
        bytes += written;
        size -= written;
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
