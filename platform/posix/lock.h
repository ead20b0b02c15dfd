// The exclusive hold that stands in for "no sharing" on POSIX.
#pragma once

#include "platform/types.h"

namespace kesto::posix {

// Takes the exclusive, non-blocking flock on the open descriptor `fd`;
// returns 0, EWOULDBLOCK when another open holds it, or another errno.
// Every lock of the library is this one: the text output files, the
// workbook save's hold on its target, and the new files being written.
int LockExclusively(int fd);

// Takes an exclusive, non-blocking flock on the open descriptor of a
// regular file; returns 0, EWOULDBLOCK when the file is in use (another
// open holds the lock, or the path no longer names the opened file: a save
// put a new file in its place between the open and the lock), or the errno
// of another failure. Devices and pipes (/dev/null, /dev/full, a terminal)
// are shared by nature and are not locked.
int HoldExclusively(int fd, const char* path);

}  // namespace kesto::posix
