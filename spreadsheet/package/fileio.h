// The file I/O of the package writer, one backend a platform (the only
// code of the package folder that differs between them):
//   fileio_posix.cpp  write and pwrite on a descriptor;
//   fileio_win32.cpp  a C runtime descriptor (on Windows one of
//                     _open_osfhandle), which has no positional write: it
//                     seeks there and back.
// The zip container writes each part front to back and then completes the
// part's header in place, from the caller's thread or its helper thread but
// never from both at once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kesto::spreadsheet::io {

// Whether `fd` can take a package: open for writing at the start of the
// file, and not for appending where the system can tell (a header is
// completed at its offset from the start, which an appending descriptor
// would put elsewhere). On Windows it is put in binary mode: in text mode
// each line feed byte would gain a carriage return.
bool WritesFromStart(int fd);

// Writes all `size` bytes at the descriptor's position; false with errno
// set on failure (a write that takes nothing counts as one: EIO on POSIX,
// ENOSPC on Windows, where that is how a full disk shows).
bool WriteAll(int fd, const void* data, size_t size);

// Writes all `size` bytes at `offset` from the start of the file, and
// leaves the descriptor's position as it was; false with errno set.
bool WriteAt(int fd, const void* data, size_t size, uint64_t offset);

}  // namespace kesto::spreadsheet::io
