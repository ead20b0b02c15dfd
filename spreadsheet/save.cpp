#include "spreadsheet/save.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace kesto::spreadsheet {

namespace {

// Symbolic links followed before the target counts as unresolvable (the
// kernel's own limit).
constexpr int kMaxLinks = 40;
// Fresh temporary names tried before giving up.
constexpr int kNameTries = 64;

// A descriptor that closes itself unless it was closed (and checked) by hand.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    void reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    // Closes and says whether the close went well.
    bool Close() {
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 || errno == EINTR;
    }

private:
    int fd_ = -1;
};

std::string Because(const char* what, int error) { return std::string(what) + ": " + std::strerror(error); }

// What kind of thing a non-regular file is, for the reason given.
const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder stands at the path";
    if (S_ISFIFO(mode)) return "a FIFO stands at the path";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device stands at the path";
    if (S_ISSOCK(mode)) return "a socket stands at the path";
    return "the path names no regular file";
}

// `path` with its symbolic links followed to the file they name (which
// need not exist); false with *reason when the links cannot be followed.
bool FollowLinks(std::string path, std::string* resolved, std::string* reason) {
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        if (hops == kMaxLinks) {
            *reason = Because("the symbolic link cannot be followed", ELOOP);
            return false;
        }
        std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
        ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n < 0 || static_cast<size_t>(n) >= link.size()) {
            *reason = Because("the symbolic link cannot be read", n < 0 ? errno : ENAMETOOLONG);
            return false;
        }
        link.resize(static_cast<size_t>(n));
        if (link.empty()) {
            *reason = Because("the symbolic link cannot be followed", ENOENT);
            return false;
        }
        if (link[0] == '/') {
            path = link;
        } else {
            size_t slash = path.find_last_of('/');
            path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + link;
        }
    }
    *resolved = path;
    return true;
}

// A short name, fit for any folder that holds a valid target name.
std::string FreshName() {
    static std::atomic<unsigned> counter{0};
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[8];
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        unsigned long long mix = static_cast<unsigned long long>(::getpid()) * 0x9E3779B97F4A7C15ull ^
                                 static_cast<unsigned long long>(std::time(nullptr)) ^
                                 (counter++ * 0xBF58476D1CE4E5B9ull);
        std::memcpy(bytes, &mix, sizeof bytes);
    }
    std::string name = ".~xlsx-";
    for (unsigned char b : bytes) name += kLetters[b % (sizeof kLetters - 1)];
    return name;
}

// The path by which the anonymous file `fd` can be linked, when this
// system shows one.
std::string ProcPath(int fd) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    return path;
}

// Links the anonymous file `fd` into `dir` as `name`; false with errno.
bool LinkAnonymous(int fd, int dir, const std::string& name) {
    if (::linkat(AT_FDCWD, ProcPath(fd).c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno == EEXIST) return false;
    // Without /proc, a process allowed to may link the descriptor itself.
    int saved = errno;
    if (::linkat(fd, "", dir, name.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno != EEXIST) errno = saved;
    return false;
}

// Links the anonymous file `fd` into `dir` under a fresh name; the name, or
// an empty text with errno.
std::string LinkUnderFreshName(int fd, int dir) {
    for (int i = 0; i < kNameTries; ++i) {
        std::string name = FreshName();
        if (LinkAnonymous(fd, dir, name)) return name;
        if (errno != EEXIST) return std::string();
    }
    errno = EEXIST;
    return std::string();
}

// Moves `from` to `to` in `dir` only if nothing stands at `to`; false with
// errno (EEXIST: something does).
bool MoveWithoutReplacing(int dir, const std::string& from, const std::string& to) {
    if (::renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the flag: a hard link fails just as well on a
    // name that exists.
    if (::linkat(dir, from.c_str(), dir, to.c_str(), 0) == 0) {
        ::unlinkat(dir, from.c_str(), 0);
        return true;
    }
    if (errno != EPERM && errno != EOPNOTSUPP) return false;
    // No hard links either: look, then move (the one narrow window left).
    struct stat st {};
    if (::fstatat(dir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::renameat(dir, from.c_str(), dir, to.c_str()) == 0;
}

// Puts the folder's new entry on the disk too. The file is in place
// whatever this says, so a failure here is not a failed save.
void SyncFolder(int dir) {
    int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

PlaceResult PlaceFile(const std::string& path, const ContentWriter& write, std::string* reason,
                      const PlaceOptions& options) {
    std::string ignored;
    if (!reason) reason = &ignored;
    auto fail = [&](std::string why) {
        *reason = std::move(why);
        return PlaceResult::kFailed;
    };
    if (path.empty()) return fail("the file name is empty");
    std::string target;
    if (!FollowLinks(path, &target, reason)) return PlaceResult::kFailed;

    size_t slash = target.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return fail("the path names a folder, not a file");

    // Everything happens relative to the folder, so that the temporary name
    // adds nothing to the length of the path.
    // (O_PATH: a folder that may be written but not listed serves too.)
    Descriptor dir(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) return fail(Because("the folder cannot be opened", errno));

    // The file to be replaced, held from here to the rename.
    struct stat old {};
    bool existed = false;
    Descriptor held;
    if (::fstatat(dir.get(), name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
        existed = true;
        if (S_ISLNK(old.st_mode)) return fail("the path was changed to a symbolic link meanwhile");
        if (!S_ISREG(old.st_mode)) return fail(KindOf(old.st_mode));
        const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        held.reset(::openat(dir.get(), name.c_str(), O_RDONLY | flags));
        // A file that may be written but not read is opened for writing
        // (never emptied): any open takes the lock.
        if (held.get() < 0 && errno == EACCES) held.reset(::openat(dir.get(), name.c_str(), O_WRONLY | flags));
        struct stat now {};
        if (held.get() < 0) return fail(Because("the file cannot be opened", errno));
        if (::fstat(held.get(), &now) != 0 || !S_ISREG(now.st_mode) || !SameFile(now, old))
            return fail("the file was replaced by another program meanwhile");
        if (::flock(held.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK) {
                *reason = "the file is being used by another program";
                return PlaceResult::kInUse;
            }
            return fail(Because("the file cannot be locked", errno));
        }
        // A read-only file stays as it is, even for a user whom the system
        // would let write it.
        if ((old.st_mode & 0222) == 0 || ::faccessat(dir.get(), name.c_str(), W_OK, AT_EACCESS) != 0)
            return fail("the file is read-only");
    } else if (errno != ENOENT) {
        return fail(Because("the file cannot be reached", errno));
    }

    // The new file: anonymous where the file system offers it and it can be
    // linked in later, else under a short fresh name.
    Descriptor file;
    std::string temp;  // the name the new file has in the folder, if any
    if (options.anonymous) {
        file.reset(::openat(dir.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
        // Without /proc the file could not be linked in by name.
        if (file.get() >= 0 && ::access(ProcPath(file.get()).c_str(), F_OK) != 0) file.reset(-1);
    }
    if (file.get() < 0) {
        for (int i = 0; i < kNameTries && file.get() < 0; ++i) {
            temp = FreshName();
            file.reset(::openat(dir.get(), temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
            if (file.get() < 0 && errno != EEXIST) break;
        }
        if (file.get() < 0) return fail(Because("no file can be made in the folder", errno));
    }
    const bool anonymous = temp.empty();
    auto discard = [&](std::string why) {
        if (!temp.empty()) ::unlinkat(dir.get(), temp.c_str(), 0);
        return fail(std::move(why));
    };

    if (existed) {
        // The replacement keeps the replaced file's permissions, and its
        // owner where this process may give it.
        if (::fchmod(file.get(), old.st_mode & 07777) != 0)
            return discard(Because("the permissions cannot be kept", errno));
        struct stat mine {};
        if (::fstat(file.get(), &mine) == 0 && (mine.st_uid != old.st_uid || mine.st_gid != old.st_gid) &&
            ::fchown(file.get(), old.st_uid, old.st_gid) == 0)
            ::fchmod(file.get(), old.st_mode & 07777);  // a change of owner drops set-id bits
    }

    std::string why;
    if (!write(file.get(), &why))
        return discard("the file cannot be written: " + (why.empty() ? std::string("no reason given") : why));
    if (::fsync(file.get()) != 0) return discard(Because("the file cannot be flushed to the disk", errno));

    // Nothing may have taken the target's place meanwhile.
    struct stat now {};
    if (::fstatat(dir.get(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!existed) {
            *reason = "another program made the file meanwhile";
            if (!temp.empty()) ::unlinkat(dir.get(), temp.c_str(), 0);
            return PlaceResult::kInUse;
        }
        if (!SameFile(now, old)) return discard("the file was replaced by another program meanwhile");
    } else if (existed) {
        return discard("the file was removed by another program meanwhile");
    }

    if (anonymous) {
        if (!existed) {
            // Linked straight in under the target's name; a file that
            // appeared there meanwhile makes the link fail.
            if (!LinkAnonymous(file.get(), dir.get(), name)) {
                if (errno == EEXIST) {
                    *reason = "another program made the file meanwhile";
                    return PlaceResult::kInUse;
                }
                return fail(Because("the file cannot be put in place", errno));
            }
            if (!file.Close()) {
                int error = errno;
                ::unlinkat(dir.get(), name.c_str(), 0);
                return fail(Because("the file cannot be closed", error));
            }
            SyncFolder(dir.get());
            return PlaceResult::kPlaced;
        }
        temp = LinkUnderFreshName(file.get(), dir.get());
        if (temp.empty()) return fail(Because("the file cannot be linked into the folder", errno));
    }
    if (!file.Close()) return discard(Because("the file cannot be closed", errno));

    if (existed) {
        if (::renameat(dir.get(), temp.c_str(), dir.get(), name.c_str()) != 0)
            return discard(Because("the file cannot be put in place", errno));
    } else if (!MoveWithoutReplacing(dir.get(), temp, name)) {
        if (errno == EEXIST) {
            *reason = "another program made the file meanwhile";
            ::unlinkat(dir.get(), temp.c_str(), 0);
            return PlaceResult::kInUse;
        }
        return discard(Because("the file cannot be put in place", errno));
    }
    SyncFolder(dir.get());
    return PlaceResult::kPlaced;
}

}  // namespace kesto::spreadsheet
