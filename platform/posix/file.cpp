// POSIX backend of CFile and CFileFind.
//
// "Not shared" is made real with an exclusive, non-blocking flock taken on
// the open descriptor before the file is emptied: a second open of a file
// that is being written fails with a sharing violation and does not truncate
// it. (flock binds every descriptor, in this process or another, that asks
// for the lock; programs that take no lock are not held off, as POSIX has no
// mandatory sharing modes.)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/file.h"
#include "platform/detail/backend.h"
#include "platform/posix/errors.h"
#include "platform/posix/lock.h"

using kesto::posix::FileCauseFromWin32Error;
using kesto::posix::NativePath;
using kesto::posix::Win32ErrorFromErrno;

namespace {

void Fill(CFileException* error, LONG code, LPCWSTR path) {
    if (!error) return;
    error->m_lOsError = code;
    error->m_cause = FileCauseFromWin32Error(code);
    error->m_strFileName = path;
}

}  // namespace

CFile::~CFile() { Abort(); }

BOOL CFile::Open(LPCWSTR path, UINT flags, CFileException* error) {
    Abort();
    std::string native;
    if (!NativePath(path, native)) {
        Fill(error, ERROR_INVALID_NAME, path);
        return FALSE;
    }
    int oflags = O_CLOEXEC | O_NOCTTY;
    switch (flags & 3) {
    case modeWrite: oflags |= O_WRONLY; break;
    case modeReadWrite: oflags |= O_RDWR; break;
    default: oflags |= O_RDONLY; break;
    }
    if (flags & modeCreateNew) oflags |= O_CREAT | O_EXCL | O_NOFOLLOW;
    else if (flags & modeCreate) oflags |= O_CREAT;

    int fd = ::open(native.c_str(), oflags, 0666);
    if (fd < 0) {
        Fill(error, Win32ErrorFromErrno(errno, native), path);
        return FALSE;
    }
    if ((flags & 0x70) != shareDenyNone) {
        LONG code = kesto::posix::HoldExclusively(fd, native.c_str());
        if (code != ERROR_SUCCESS) {
            ::close(fd);
            Fill(error, code, path);
            return FALSE;
        }
    }
    // Empty a file that was there, now that it is ours alone. A device or a
    // pipe has nothing to empty.
    struct stat st {};
    if ((flags & modeCreate) && !(flags & modeNoTruncate) && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        st.st_size != 0 && ::ftruncate(fd, 0) != 0) {
        LONG code = Win32ErrorFromErrno(errno, native);
        ::close(fd);
        Fill(error, code, path);
        return FALSE;
    }
    m_hFile = fd;
    m_strFileName = path;
    return TRUE;
}

void CFile::ThrowLastError() const {
    LONG code = Win32ErrorFromErrno(errno, NativePath(m_strFileName));
    AfxThrowFileException(FileCauseFromWin32Error(code), code, m_strFileName);
}

void CFile::WriteRaw(const void* data, size_t count) {
    if (m_hFile == kNoFile) AfxThrowFileException(CFileException::invalidFile, ERROR_INVALID_HANDLE, m_strFileName);
    const char* p = static_cast<const char*>(data);
    while (count > 0) {
        ssize_t n = ::write(static_cast<int>(m_hFile), p, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowLastError();
        }
        p += n;
        count -= static_cast<size_t>(n);
    }
}

void CFile::Write(const void* data, UINT count) { WriteRaw(data, count); }

void CFile::SyncRaw() {
    if (m_hFile == kNoFile) AfxThrowFileException(CFileException::invalidFile, ERROR_INVALID_HANDLE, m_strFileName);
    // A file that cannot be synchronised (a pipe, a device) has nothing to wait for.
    if (::fsync(static_cast<int>(m_hFile)) != 0 && errno != EINVAL && errno != EROFS) ThrowLastError();
}

void CFile::Flush() {}

void CFile::Close() {
    if (m_hFile == kNoFile) return;
    int fd = static_cast<int>(m_hFile);
    m_hFile = kNoFile;
    if (::close(fd) != 0 && errno != EINTR) ThrowLastError();
}

void CFile::Abort() {
    if (m_hFile == kNoFile) return;
    ::close(static_cast<int>(m_hFile));
    m_hFile = kNoFile;
}

BOOL CFileFind::FindFile(LPCWSTR path, DWORD /*flags*/) {
    Close();
    // Anything at the path counts, a dangling symbolic link included.
    struct stat st {};
    found_ = ::lstat(NativePath(path).c_str(), &st) == 0;
    return found_ ? TRUE : FALSE;
}

void CFileFind::Close() { found_ = false; }

namespace kesto::detail {

bool MoveFileWithoutReplacing(LPCWSTR from, LPCWSTR to) {
    const std::string source = NativePath(from);
    const std::string target = NativePath(to);
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
    int err = errno;
    if (err == EINVAL || err == ENOSYS || err == EOPNOTSUPP) {
        // A file system without the flag: a hard link fails just as well on
        // a name that is taken, and then the temporary name goes.
        if (::link(source.c_str(), target.c_str()) == 0) {
            ::unlink(source.c_str());
            return true;
        }
        err = errno;
    }
    if (err == EEXIST) return false;
    const LONG code = Win32ErrorFromErrno(err, target);
    AfxThrowFileException(FileCauseFromWin32Error(code), code, to);
}

namespace {

// The name by which the open file `fd` can be linked.
std::string ProcPath(intptr_t fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

intptr_t OpenAnonymousFile(LPCWSTR path) {
    const std::string native = NativePath(path);
    const size_t slash = native.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : native.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    // Without /proc it could not be given a name later.
    struct stat st {};
    if (::stat(ProcPath(fd).c_str(), &st) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool LinkAnonymousFile(intptr_t handle, LPCWSTR to) {
    const std::string target = NativePath(to);
    if (::linkat(AT_FDCWD, ProcPath(handle).c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    const int err = errno;
    if (err == EEXIST) return false;
    const LONG code = Win32ErrorFromErrno(err, target);
    AfxThrowFileException(FileCauseFromWin32Error(code), code, to);
}

void RemoveFileQuietly(LPCWSTR path) {
    try {
        ::unlink(NativePath(path).c_str());
    } catch (...) {
        // Out of memory for the path: the file stays.
    }
}

}  // namespace kesto::detail
