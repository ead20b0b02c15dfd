// Opening and placing files on POSIX (place.h). Sections: the system-call
// table; opening for writing; temporary names; new files and their
// placing; what killed writers left; replacing a file.
#include "platform/posix/place.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/posix/errors.h"
#include "platform/posix/lock.h"
#include "platform/utf.h"

namespace kesto::posix {

// --- The system-call table ------------------------------------------------

FileCalls& Calls() {
    static FileCalls calls = {
        [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
        [](int dir, const char* path, int flags, mode_t mode) { return ::openat(dir, path, flags, mode); },
        ::close,
        ::dup,
        [](int fd, struct stat* st) { return ::fstat(fd, st); },
        [](int dir, const char* path, struct stat* st, int flags) { return ::fstatat(dir, path, st, flags); },
        ::faccessat,
        ::readlink,
        ::flock,
        ::ftruncate,
        ::write,
        ::fsync,
        ::fchmod,
        ::fchown,
        ::linkat,
        ::renameat,
        [](int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
            return ::renameat2(fromDir, from, toDir, to, flags);
        },
        ::unlinkat,
        ::fdopendir,
        ::readdir,
        ::closedir,
        [](void* buffer, size_t size, unsigned flags) { return ::getrandom(buffer, size, flags); },
    };
    return calls;
}

namespace {

// A descriptor that closes itself, quietly.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { reset(); }
    int get() const { return fd_; }
    void reset(int fd = -1) {
        if (fd_ >= 0) Calls().close(fd_);
        fd_ = fd;
    }
    // Hands the descriptor to the caller.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The name by which the open file `fd` can be linked, where the system
// shows its descriptors in /proc.
std::string ProcPath(int fd) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    return path;
}

// Puts the folder's entries on the disk too; returns 0 or the errno of the
// failed flush. A folder that this process may write but not read cannot
// be opened to be flushed at all, and that fails nothing; a file system
// that cannot sync says EINVAL, as for the file itself.
int SyncFolder(int dir) {
    const Descriptor folder(Calls().openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (folder.get() < 0) return errno == EACCES ? 0 : errno;
    return Calls().fsync(folder.get()) != 0 && errno != EINVAL ? errno : 0;
}

}  // namespace

// --- Opening for writing ----------------------------------------------------

int OpenFile(const std::string& path, const OpenRequest& request, OpenFailure* failure) {
    const FileCalls& calls = Calls();
    const int oflags = O_CLOEXEC | O_NOCTTY | request.access;
    auto fail = [&](int err, LONG code = ERROR_SUCCESS) {
        *failure = OpenFailure{code != ERROR_SUCCESS ? code : Win32ErrorFromErrno(err, path), err};
        return -1;
    };
    // Whether the file was there before this open: only such a file can be
    // refused as read-only (a file made here with a umask that leaves no
    // write bit is still written).
    bool existed = true;
    int fd;
    switch (request.creation) {
    case Creation::kCreateNew:
        existed = false;
        fd = calls.open(path.c_str(), oflags | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
        break;
    case Creation::kCreate:
        fd = calls.open(path.c_str(), oflags, 0);
        if (fd < 0 && errno == ENOENT) {
            existed = false;
            fd = calls.open(path.c_str(), oflags | O_CREAT, 0666);
        }
        break;
    default: fd = calls.open(path.c_str(), oflags, 0); break;
    }
    if (fd < 0) return fail(errno);
    Descriptor file(fd);
    struct stat st {};
    if (calls.fstat(fd, &st) != 0) return fail(errno);
    // A read-only file is refused to every writer, as the system refuses it
    // to its owner: the file's mode says so, whatever the process may do.
    if (existed && request.access != O_RDONLY && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0)
        return fail(0, ERROR_ACCESS_DENIED);
    if (const int err = request.exclusive ? HoldExclusively(fd, path.c_str()) : 0) return fail(err);
    // Emptied only now that it is ours alone; a device or a pipe has
    // nothing to empty.
    if (request.truncate && existed && S_ISREG(st.st_mode) && calls.ftruncate(fd, 0) != 0) return fail(errno);
    *failure = OpenFailure{};
    return file.release();
}

// --- Temporary names ---------------------------------------------------------

namespace {

constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t kLetterCount = 8;
// ".~", "-" and the letters.
constexpr size_t kAddedLength = 3 + kLetterCount;
// Fresh temporary names tried before the making counts as failed.
constexpr int kNameTries = 64;

// The part of `name` that a temporary name carries: all of it when it fits
// beside the rest in the longest name a folder takes, else its start, cut
// between two characters.
std::string NameStem(const std::string& name) {
    constexpr size_t room = NAME_MAX - kAddedLength;
    if (name.size() <= room) return name;
    size_t cut = room;
    while (cut > 0 && utf::IsUtf8Continuation(static_cast<unsigned char>(name[cut]))) --cut;
    return name.substr(0, cut);
}

}  // namespace

std::string TemporaryName(const std::string& name) {
    unsigned char bytes[kLetterCount];
    if (Calls().getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        // No entropy yet: names only need to differ, and a name that is
        // taken is skipped.
        static std::atomic<unsigned long long> counter{0};
        unsigned long long mix = static_cast<unsigned long long>(::getpid()) * 0x9E3779B97F4A7C15ull ^
                                 static_cast<unsigned long long>(std::time(nullptr)) ^
                                 (counter.fetch_add(1) + 1) * 0xBF58476D1CE4E5B9ull ^
                                 static_cast<unsigned long long>(std::clock());
        for (unsigned char& b : bytes) {
            b = static_cast<unsigned char>(mix);
            mix = mix >> 8 | mix << 56;
        }
    }
    std::string temporary = ".~" + NameStem(name) + "-";
    for (unsigned char b : bytes) temporary += kLetters[b % (sizeof kLetters - 1)];
    return temporary;
}

bool IsTemporaryNameOf(const std::string& candidate, const std::string& name) {
    const std::string stem = NameStem(name);
    if (candidate.size() != stem.size() + kAddedLength || candidate.compare(0, 2, ".~") != 0 ||
        candidate.compare(2, stem.size(), stem) != 0 || candidate[2 + stem.size()] != '-')
        return false;
    for (size_t i = candidate.size() - kLetterCount; i < candidate.size(); ++i)
        if (!std::strchr(kLetters, candidate[i]) || candidate[i] == '\0') return false;
    return true;
}

int OpenFolderOf(const std::string& path, std::string* name) {
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    *name = slash == std::string::npos ? path : path.substr(slash + 1);
    // O_PATH: a folder that may be written but not listed serves too.
    return Calls().open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
}

// --- New files ----------------------------------------------------------------

int NewFile::Create(int dir, const std::string& name, bool anonymous) {
    Discard();
    const FileCalls& calls = Calls();
    dir_ = dir;
    name_ = name;
    if (anonymous) {
        int fd = calls.openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        // Without /proc it could not be linked in by name later.
        if (fd >= 0 && calls.faccessat(AT_FDCWD, ProcPath(fd).c_str(), F_OK, 0) != 0) {
            calls.close(fd);
            fd = -1;
        }
        if (fd >= 0) {
            if (const int err = LockExclusively(fd)) {
                calls.close(fd);
                return err;
            }
            fd_ = fd;
            return 0;
        }
        // Any failure: the named file says whether a file can be made here.
    }
    for (int i = 0; i < kNameTries; ++i) {
        const std::string temporary = TemporaryName(name);
        const int fd =
            calls.openat(dir, temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return errno;
        }
        // Locked, and still at its name: RemoveAbandoned may have taken it
        // for a dead writer's between the making and the lock.
        int err = LockExclusively(fd);
        if (err == EWOULDBLOCK) {
            // Held by RemoveAbandoned, about to go: whatever stands at the
            // name now is this file or nothing.
            calls.unlinkat(dir, temporary.c_str(), 0);
            calls.close(fd);
            continue;
        }
        struct stat mine {}, named {};
        if (err == 0 && calls.fstat(fd, &mine) != 0) err = errno;
        if (err == 0 && calls.fstatat(dir, temporary.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) {
                calls.close(fd);
                continue;
            }
            err = errno;
        }
        if (err != 0) {
            calls.unlinkat(dir, temporary.c_str(), 0);
            calls.close(fd);
            return err;
        }
        if (!SameFile(mine, named)) {
            calls.close(fd);
            continue;
        }
        fd_ = fd;
        temporary_ = temporary;
        return 0;
    }
    return EEXIST;
}

int NewFile::Finish() {
    const FileCalls& calls = Calls();
    // On the disk before it has a name there: a crash never leaves the name
    // on a file whose bytes are not written. (A file system that cannot
    // sync says EINVAL: there is nothing to wait for.)
    if (calls.fsync(fd_) != 0 && errno != EINVAL) return errno;
    // The written descriptor is closed here, where a failure still leaves
    // the target alone; a duplicate keeps the lock and the file.
    const int keep = calls.dup(fd_);
    if (keep < 0) return errno;
    const int written = fd_;
    fd_ = keep;
    if (calls.close(written) != 0 && errno != EINTR) return errno;
    return 0;
}

int NewFile::LinkAt(const std::string& name) {
    const FileCalls& calls = Calls();
    if (calls.linkat(AT_FDCWD, ProcPath(fd_).c_str(), dir_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno == EEXIST) return EEXIST;
    // Without /proc, a process allowed to may link the descriptor itself.
    const int saved = errno;
    if (calls.linkat(fd_, "", dir_, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
    return errno == EEXIST ? EEXIST : saved;
}

namespace {

// Moves `from` to `to` in `dir` only if nothing stands at `to`; 0, EEXIST
// when something does, or another errno.
int MoveWithoutReplacing(int dir, const std::string& from, const std::string& to) {
    const FileCalls& calls = Calls();
    if (calls.renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
    // A file system without the flag: a hard link fails just as well on a
    // name that exists, and then the temporary name goes.
    if (calls.linkat(dir, from.c_str(), dir, to.c_str(), 0) == 0) {
        calls.unlinkat(dir, from.c_str(), 0);
        return 0;
    }
    if (errno != EPERM && errno != EOPNOTSUPP) return errno;
    // No hard links either: look, then move (the one narrow window left).
    struct stat st {};
    if (calls.fstatat(dir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    if (errno != ENOENT) return errno;
    return calls.renameat(dir, from.c_str(), dir, to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

PlaceCause NewFile::PlaceWithoutReplacing() {
    const int err = temporary_.empty() ? LinkAt(name_) : MoveWithoutReplacing(dir_, temporary_, name_);
    if (err == EEXIST) return Unplaced(KESTO_SAVE_STEP_CHANGED, err);
    return err != 0 ? Unplaced(KESTO_SAVE_STEP_PLACE, err) : Settle();
}

PlaceCause NewFile::PlaceReplacing() {
    // An anonymous file is given a temporary name first: a name can be
    // moved over another, a descriptor cannot.
    for (int i = 0; i < kNameTries && temporary_.empty(); ++i) {
        const std::string temporary = TemporaryName(name_);
        const int err = LinkAt(temporary);
        if (err == 0) temporary_ = temporary;
        else if (err != EEXIST) return Unplaced(KESTO_SAVE_STEP_PLACE, err);
    }
    if (temporary_.empty()) return Unplaced(KESTO_SAVE_STEP_PLACE, EEXIST);
    if (Calls().renameat(dir_, temporary_.c_str(), dir_, name_.c_str()) != 0)
        return Unplaced(KESTO_SAVE_STEP_PLACE, errno);
    return Settle();
}

PlaceCause NewFile::Unplaced(KestoSaveStep step, int error) {
    Discard();
    return PlaceCause{step, error};
}

PlaceCause NewFile::Settle() {
    temporary_.clear();
    Release();
    const int err = SyncFolder(dir_);
    return PlaceCause{err ? KESTO_SAVE_STEP_FOLDER_FLUSH : KESTO_SAVE_STEP_NONE, err};
}

void NewFile::Release() {
    if (fd_ >= 0) Calls().close(fd_);
    fd_ = -1;
}

void NewFile::Discard() {
    // The name goes while the lock is still held, so that no one else can
    // take it for an abandoned file and meet a file that is still there.
    if (!temporary_.empty()) Calls().unlinkat(dir_, temporary_.c_str(), 0);
    temporary_.clear();
    Release();
}

// --- What killed writers left ---------------------------------------------------

void RemoveAbandoned(int dir, const std::string& name) {
    const FileCalls& calls = Calls();
    const int listing = calls.openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (listing < 0) return;  // a folder that cannot be listed keeps what it holds
    DIR* list = calls.fdopendir(listing);
    if (!list) {
        calls.close(listing);
        return;
    }
    std::vector<std::string> found;
    while (const struct dirent* entry = calls.readdir(list)) {
        if (IsTemporaryNameOf(entry->d_name, name)) found.emplace_back(entry->d_name);
    }
    calls.closedir(list);
    // A live writer holds its file's lock from its making to its end; a
    // file whose lock can be taken was left by a writer that is gone.
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    for (const std::string& candidate : found) {
        Descriptor file(calls.openat(dir, candidate.c_str(), O_RDONLY | flags, 0));
        if (file.get() < 0 && errno == EACCES) file.reset(calls.openat(dir, candidate.c_str(), O_WRONLY | flags, 0));
        if (file.get() < 0) continue;
        struct stat held {}, named {};
        if (calls.fstat(file.get(), &held) == 0 && S_ISREG(held.st_mode) && LockExclusively(file.get()) == 0 &&
            calls.fstatat(dir, candidate.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(held, named))
            calls.unlinkat(dir, candidate.c_str(), 0);
    }
}

// --- Replacing a file -------------------------------------------------------------

namespace {

// Symbolic links followed before the target counts as unresolvable (the
// kernel's own limit).
constexpr int kMaxLinks = 40;

std::string Because(const char* what, int error) { return std::string(what) + ": " + std::strerror(error); }

// What a failed step of the new file's own says.
const char* Undone(KestoSaveStep step) {
    switch (step) {
    case KESTO_SAVE_STEP_FLUSH: return "the file cannot be flushed to the disk and closed";
    case KESTO_SAVE_STEP_FOLDER_FLUSH: return "the file is in place, but its folder cannot be flushed to the disk";
    default: return "the file cannot be put in place";
    }
}

// What kind of thing a non-regular file is, for the reason given.
const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder stands at the path";
    if (S_ISFIFO(mode)) return "a FIFO stands at the path";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device stands at the path";
    if (S_ISSOCK(mode)) return "a socket stands at the path";
    return "the path names no regular file";
}

}  // namespace

bool FollowLinks(std::string path, std::string* resolved, std::string* reason) {
    const FileCalls& calls = Calls();
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (calls.fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT || errno == ENOTDIR) break;
            *reason = Because("the file cannot be reached", errno);
            return false;
        }
        if (!S_ISLNK(st.st_mode)) break;
        if (hops == kMaxLinks) {
            *reason = Because("the symbolic link cannot be followed", ELOOP);
            errno = ELOOP;
            return false;
        }
        std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
        const ssize_t n = calls.readlink(path.c_str(), link.data(), link.size());
        if (n < 0 || static_cast<size_t>(n) >= link.size()) {
            const int error = n < 0 ? errno : ENAMETOOLONG;
            *reason = Because("the symbolic link cannot be read", error);
            errno = error;
            return false;
        }
        link.resize(static_cast<size_t>(n));
        if (link.empty()) {
            *reason = Because("the symbolic link cannot be followed", ENOENT);
            errno = ENOENT;
            return false;
        }
        if (link[0] == '/') {
            path = link;
        } else {
            const size_t slash = path.find_last_of('/');
            path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + link;
        }
    }
    *resolved = path;
    return true;
}

Placed ReplaceFile(const std::string& path, const ContentWriter& write, std::string* reason, bool anonymous,
                   PlaceCause* cause) {
    const FileCalls& calls = Calls();
    std::string ignored;
    PlaceCause unused;
    if (!reason) reason = &ignored;
    if (!cause) cause = &unused;
    *cause = PlaceCause{};
    // Each failure names its step and errno beside its reason; `failed`
    // adds the errno's text to the reason.
    auto fail = [&](KestoSaveStep step, std::string why, int error = 0, Placed result = Placed::kFailed) {
        *cause = PlaceCause{step, error};
        *reason = std::move(why);
        return result;
    };
    auto failed = [&](KestoSaveStep step, const char* what, int error) {
        return fail(step, Because(what, error), error);
    };
    auto undone = [&](const PlaceCause& c) { return failed(c.step, Undone(c.step), c.error); };
    if (path.empty()) return fail(KESTO_SAVE_STEP_NONE, "the file name is empty");
    std::string target;
    if (!FollowLinks(path, &target, reason)) return fail(KESTO_SAVE_STEP_LINK, *reason, errno);

    // Everything happens relative to the folder, so that the temporary name
    // adds nothing to the length of the path.
    std::string name;
    Descriptor dir(OpenFolderOf(target, &name));
    if (name.empty() || name == "." || name == "..")
        return fail(KESTO_SAVE_STEP_NOT_REGULAR, "the path names a folder, not a file", EISDIR);
    if (dir.get() < 0) return failed(KESTO_SAVE_STEP_FOLDER, "the folder cannot be opened", errno);

    // The file to be replaced, held from here to the rename.
    struct stat old {};
    bool existed = false;
    Descriptor held;
    if (calls.fstatat(dir.get(), name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
        existed = true;
        if (S_ISLNK(old.st_mode))
            return fail(KESTO_SAVE_STEP_CHANGED, "the path was changed to a symbolic link meanwhile");
        if (!S_ISREG(old.st_mode)) return fail(KESTO_SAVE_STEP_NOT_REGULAR, KindOf(old.st_mode));
        const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        held.reset(calls.openat(dir.get(), name.c_str(), O_RDONLY | flags, 0));
        // A file that may be written but not read is opened for writing
        // (never emptied): any open takes the lock.
        if (held.get() < 0 && errno == EACCES) held.reset(calls.openat(dir.get(), name.c_str(), O_WRONLY | flags, 0));
        if (held.get() < 0) return failed(KESTO_SAVE_STEP_TARGET, "the file cannot be opened", errno);
        struct stat now {};
        if (calls.fstat(held.get(), &now) != 0)
            return failed(KESTO_SAVE_STEP_TARGET, "the file cannot be reached", errno);
        if (!S_ISREG(now.st_mode) || !SameFile(now, old))
            return fail(KESTO_SAVE_STEP_CHANGED, "the file was replaced by another program meanwhile");
        if (const int err = LockExclusively(held.get())) {
            if (err == EWOULDBLOCK)
                return fail(KESTO_SAVE_STEP_TARGET, "the file is being used by another program", err, Placed::kInUse);
            return failed(KESTO_SAVE_STEP_TARGET, "the file cannot be locked", err);
        }
        // A read-only file stays as it is, even for a user whom the system
        // would let write it.
        if ((old.st_mode & 0222) == 0) return fail(KESTO_SAVE_STEP_READ_ONLY, "the file is read-only");
        if (calls.faccessat(dir.get(), name.c_str(), W_OK, AT_EACCESS) != 0) {
            if (errno == EACCES || errno == EROFS || errno == EPERM)
                return fail(KESTO_SAVE_STEP_READ_ONLY, "the file is read-only", errno);
            return failed(KESTO_SAVE_STEP_TARGET, "the file cannot be reached", errno);
        }
    } else if (errno != ENOENT) {
        return failed(KESTO_SAVE_STEP_TARGET, "the file cannot be reached", errno);
    }

    // What a killed save onto this target left: held by no one now.
    RemoveAbandoned(dir.get(), name);

    NewFile file;
    if (const int err = file.Create(dir.get(), name, anonymous))
        return failed(KESTO_SAVE_STEP_CREATE, "no file can be made in the folder", err);
    if (existed) {
        // The replacement keeps the replaced file's permissions, and its
        // owner where this process may give it.
        if (calls.fchmod(file.fd(), old.st_mode & 07777) != 0)
            return failed(KESTO_SAVE_STEP_PERMISSIONS, "the permissions cannot be kept", errno);
        struct stat mine {};
        if (calls.fstat(file.fd(), &mine) == 0 && (mine.st_uid != old.st_uid || mine.st_gid != old.st_gid) &&
            calls.fchown(file.fd(), old.st_uid, old.st_gid) == 0)
            calls.fchmod(file.fd(), old.st_mode & 07777);  // a change of owner drops set-id bits
    }

    std::string why;
    errno = 0;
    // The writer's last failed call leaves its errno (0 when it failed for
    // another reason).
    if (!write(file.fd(), &why)) {
        const int err = errno;
        return fail(KESTO_SAVE_STEP_WRITE, "the file cannot be written: " + (why.empty() ? "no reason given" : why),
                    err);
    }
    if (const int err = file.Finish()) return undone(PlaceCause{KESTO_SAVE_STEP_FLUSH, err});

    // Nothing may have taken the target's place meanwhile.
    const char* const made = "another program made the file meanwhile";
    struct stat now {};
    if (calls.fstatat(dir.get(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!existed) return fail(KESTO_SAVE_STEP_CHANGED, made, EEXIST, Placed::kInUse);
        if (!SameFile(now, old))
            return fail(KESTO_SAVE_STEP_CHANGED, "the file was replaced by another program meanwhile");
    } else if (errno != ENOENT) {
        return failed(KESTO_SAVE_STEP_TARGET, "the file cannot be reached", errno);
    } else if (existed) {
        return fail(KESTO_SAVE_STEP_CHANGED, "the file was removed by another program meanwhile");
    }

    const PlaceCause placed = existed ? file.PlaceReplacing() : file.PlaceWithoutReplacing();
    if (placed.step == KESTO_SAVE_STEP_CHANGED) return fail(placed.step, made, placed.error, Placed::kInUse);
    return placed.step ? undone(placed) : Placed::kPlaced;
}

}  // namespace kesto::posix
