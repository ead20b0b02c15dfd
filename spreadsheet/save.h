// Putting a file in place at a path atomically: the content is written by a
// caller's function to a new file in the target's own folder, and that file
// replaces the target only once it is complete and on the disk.
#pragma once

#include <functional>
#include <string>

namespace kesto::spreadsheet {

// Writes a file's whole content to the open, empty regular file `fd`
// (positioned at 0); returns false with a short reason in *error on any
// failure.
using ContentWriter = std::function<bool(int fd, std::string* error)>;

struct PlaceOptions {
    // Write to an anonymous file (O_TMPFILE) where the folder's file system
    // offers one, so that a process killed while writing leaves nothing;
    // false uses a short temporary name beside the target at once.
    bool anonymous = true;
};

// What PlaceFile found.
enum class PlaceResult {
    kPlaced,
    kInUse,   // another open holds the target, or made it meanwhile
    kFailed,  // anything else: the reason says what
};

// Puts the content that `write` makes at `path` (the system's form).
//
// - A symbolic link at the path is followed: the file it names is replaced
//   (or made, when it names none), in that file's folder.
// - Only a regular file is replaced; a folder, FIFO, device or socket at
//   the path fails the call and is left as it was, and so is a read-only
//   file.
// - From the start to the rename the target is held by the same exclusive
//   flock that the library's text output files take: an open of those that
//   starts meanwhile is refused, and a target that another open holds is
//   never replaced. A target that did not exist is never made over a file
//   that appeared at the path meanwhile.
// - The new file takes the permissions (and, where allowed, the owner) of
//   the file it replaces. It is flushed to the disk before it is put in
//   place; any failed write, flush or close fails the call, and then the
//   target is as it was and nothing is left beside it.
//
// On failure *reason says what went wrong (in a few words).
PlaceResult PlaceFile(const std::string& path, const ContentWriter& write, std::string* reason,
                      const PlaceOptions& options = PlaceOptions());

}  // namespace kesto::spreadsheet
