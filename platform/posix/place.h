// Opening and placing files on POSIX: the one place where a file is opened
// and locked for writing (CFile, CreateFileW), where a new file is made
// beside its path and put there once complete (the report images through
// CNewFile, the workbook save through ReplaceFile), and where what a killed
// writer left is recognised and removed.
//
// Every system call these make goes through one table (FileCalls) that a
// test may change, to fail any call in turn.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <string>

#include "platform/report.h"
#include "platform/types.h"

namespace kesto::posix {

// The system calls of opening, locking and placing files, each with the
// system's own signature and errno convention.
struct FileCalls {
    int (*open)(const char* path, int flags, mode_t mode);
    int (*openat)(int dir, const char* path, int flags, mode_t mode);
    int (*close)(int fd);
    int (*dup)(int fd);
    int (*fstat)(int fd, struct stat* st);
    int (*fstatat)(int dir, const char* path, struct stat* st, int flags);
    int (*faccessat)(int dir, const char* path, int mode, int flags);
    ssize_t (*readlink)(const char* path, char* buffer, size_t size);
    int (*flock)(int fd, int operation);
    int (*ftruncate)(int fd, off_t length);
    ssize_t (*write)(int fd, const void* data, size_t count);
    int (*fsync)(int fd);
    int (*fchmod)(int fd, mode_t mode);
    int (*fchown)(int fd, uid_t owner, gid_t group);
    int (*linkat)(int fromDir, const char* from, int toDir, const char* to, int flags);
    int (*renameat)(int fromDir, const char* from, int toDir, const char* to);
    int (*renameat2)(int fromDir, const char* from, int toDir, const char* to, unsigned flags);
    int (*unlinkat)(int dir, const char* path, int flags);
    DIR* (*fdopendir)(int fd);
    struct dirent* (*readdir)(DIR* list);
    int (*closedir)(DIR* list);
    ssize_t (*getrandom)(void* buffer, size_t size, unsigned flags);
};

// The table in use; tests may replace its entries (and must put them back).
FileCalls& Calls();

// --- Opening a file for writing -------------------------------------------

enum class Creation {
    kOpenExisting,  // the file must exist
    kCreate,        // made when missing
    kCreateNew,     // made, and only when nothing (not even a link) stands there
};

struct OpenRequest {
    int access = 0;                     // O_RDONLY, O_WRONLY or O_RDWR
    Creation creation = Creation::kOpenExisting;
    bool exclusive = false;             // take the exclusive lock (HoldExclusively)
    bool truncate = false;              // empty a regular file that was there, once held
};

// Why an open failed: the Win32 error code, and errno (0 where the library
// refuses the file itself: a read-only file).
struct OpenFailure {
    LONG code = ERROR_SUCCESS;
    int error = 0;
};

// Opens `path` (the system's form). A file that was there is refused with
// ERROR_ACCESS_DENIED when it is opened for writing and is read-only (a
// regular file that nobody may write), whoever runs the process, as a
// read-only file is refused on Windows. An exclusive open is locked before
// anything is emptied. Returns the descriptor, or -1 with *failure saying
// why.
int OpenFile(const std::string& path, const OpenRequest& request, OpenFailure* failure);

// --- New files -------------------------------------------------------------

// Where a temporary file for `name` is made: ".~", the name (cut to fit
// the folder's longest name), "-" and eight letters or digits.
std::string TemporaryName(const std::string& name);
// Whether `candidate` is a name that TemporaryName gives for `name`.
bool IsTemporaryNameOf(const std::string& candidate, const std::string& name);

// Opens the folder of `path` (O_PATH) and gives the file name in it.
// Returns the descriptor, or -1 with errno.
int OpenFolderOf(const std::string& path, std::string* name);

// Which step of putting a new file in place failed (the save steps the
// library's hosts are told of), and the errno it failed with (0 where the
// step has none); KESTO_SAVE_STEP_NONE when none did.
struct PlaceCause {
    KestoSaveStep step = KESTO_SAVE_STEP_NONE;
    int error = 0;
};

// A new file being written in a folder, for a name there. It is anonymous
// (O_TMPFILE) where the file system offers that, so that a writer that is
// killed leaves nothing; otherwise it has a temporary name. Either way it
// is locked with the exclusive lock from its making to its end, so that
// RemoveAbandoned can tell a writer's live file from a dead writer's.
class NewFile {
public:
    NewFile() = default;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile() { Discard(); }

    // Makes the file, empty and open for reading and writing, in the folder
    // `dir` (which the caller keeps open until the end) for `name`.
    // `anonymous` false makes a named one at once. Returns 0 or an errno.
    int Create(int dir, const std::string& name, bool anonymous);
    int fd() const { return fd_; }
    // The temporary name in the folder, while the file has one.
    const std::string& temporary() const { return temporary_; }

    // Flushes the file to the disk and closes its descriptor (both
    // checked); the lock and the file stay held for the placing.
    int Finish();
    // Either placing below, once the file stands at its name, flushes the
    // folder; when that fails (KESTO_SAVE_STEP_FOLDER_FLUSH) the file stays
    // in place, complete, but its name may not survive a crash of the
    // system. Any other failure (KESTO_SAVE_STEP_PLACE) leaves nothing.
    //
    // Puts the finished file at its name only when nothing stands there
    // (else KESTO_SAVE_STEP_CHANGED with EEXIST, and what stands there is
    // left as it is).
    PlaceCause PlaceWithoutReplacing();
    // Puts the finished file at its name in place of the file there.
    PlaceCause PlaceReplacing();
    // Removes the new file and lets it go; raises nothing.
    void Discard();

private:
    int LinkAt(const std::string& name);
    // Discards the file after a failed placing, and says so.
    PlaceCause Unplaced(KestoSaveStep step, int error);
    // The file stands at its name: nothing of it is left to remove. Its name
    // is on the disk only once the folder is flushed, so a failed flush
    // fails the placing, with the file in place.
    PlaceCause Settle();
    void Release();
    int dir_ = -1;
    int fd_ = -1;
    std::string name_;
    std::string temporary_;
};

// Removes what writers that were killed left in the folder `dir` for
// `name`: files with its temporary names that no live writer holds.
void RemoveAbandoned(int dir, const std::string& name);

// --- Replacing a file ------------------------------------------------------

// `path` (the system's form) with its symbolic links followed to the file
// they name, which need not exist; false with *reason (and errno) when the
// links cannot be followed: a link that cannot be read, one empty, a loop.
// ReplaceFile follows a link at its path with it; so does the tool, for a
// report that goes where its link leads, its images beside it.
bool FollowLinks(std::string path, std::string* resolved, std::string* reason);

enum class Placed {
    kPlaced,
    kInUse,   // another open holds the target, or made it meanwhile
    kFailed,  // anything else: the reason says what
};

// Writes a file's whole content to the open, empty regular file `fd`
// (positioned at 0); returns false with a short reason in *error on any
// failure.
using ContentWriter = std::function<bool(int fd, std::string* error)>;

// Puts the content that `write` makes at `path` (the system's form), in
// place of the regular file there, if any.
//
// - A symbolic link at the path is followed: the file it names is replaced
//   (or made, when it names none), in that file's folder.
// - Only a regular file is replaced; a folder, FIFO, device or socket at
//   the path fails the call and is left as it was, and so is a read-only
//   file.
// - From the start to the rename the target is held by the exclusive lock
//   of the text output files: an open of those that starts meanwhile is
//   refused, and a target that another open holds is never replaced. A
//   target that did not exist is never made over a file that appeared at
//   the path meanwhile.
// - The new file takes the permissions (and, where allowed, the owner) of
//   the file it replaces. It is flushed to the disk before it is put in
//   place; any failed write, flush or close fails the call, and then the
//   target is as it was and nothing is left beside it. Its folder is
//   flushed once it is in place, and a failed flush of the folder fails the
//   call too (KESTO_SAVE_STEP_FOLDER_FLUSH), with the new file in place.
// - What an earlier, killed call for the same target left beside it is
//   removed first.
//
// `anonymous` false writes under a temporary name at once. On failure
// *reason says what went wrong (in a few words), and *cause, when given,
// which step failed and with which errno.
Placed ReplaceFile(const std::string& path, const ContentWriter& write, std::string* reason, bool anonymous = true,
                   PlaceCause* cause = nullptr);

}  // namespace kesto::posix
