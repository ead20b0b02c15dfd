// Putting a whole new file in place of the file at a path, crash-safe, on
// either platform: the library's own saves of files a host names (the
// workbook writer). The new file is written beside its path and moved over
// the old one in one step only once it is complete and flushed, so on every
// failure before that the old file is as it was, and a file that another
// program holds open is never replaced.
//
// POSIX: posix::ReplaceFile (platform/posix/place.h), links followed, the
// target locked. Windows: a new file of a temporary name in the target's
// folder, the target held unshared while it is written, flushed, then
// MoveFileExW with MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH.
#pragma once

#include <functional>
#include <string>

#include "platform/report.h"

namespace kesto {

// Writes a file's whole content to `fd`, a C runtime descriptor of an open,
// empty regular file positioned at 0 (on Windows one of _open_osfhandle);
// returns false with a short reason in *error on any failure, errno set to
// the failed call's.
using ReplaceWriter = std::function<bool(int fd, std::string* error)>;

enum class Replaced {
    kReplaced,  // the new file stands at the path
    kInUse,     // another program holds the target: nothing changed
    kFailed,    // anything else: the failure says what
};

// Why a replacement failed: the step (KESTO_SAVE_STEP_FOLDER_FLUSH means the
// new file is in place but its name may not survive a crash of the system),
// errno (0 where the step has none), the platform's error code (a Win32
// code; on POSIX the one the cause table gives for errno) and a few words.
struct ReplaceFailure {
    KestoSaveStep step = KESTO_SAVE_STEP_NONE;
    int error = 0;
    long code = 0;
    std::string reason;
};

// Makes the content that `write` gives and puts it at `path` (UTF-8, the
// system's form of the path), in place of the regular file there if any.
// Fills *failure (when given) on kInUse and kFailed.
Replaced ReplaceFileWith(const std::string& path, const ReplaceWriter& write, ReplaceFailure* failure);

}  // namespace kesto
