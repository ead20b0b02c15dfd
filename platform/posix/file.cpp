// POSIX backend of CFile and CFileFind.
//
// The open itself is OpenFile's (place.cpp). "Not shared" is made real with
// an exclusive, non-blocking flock taken on the open descriptor before the
// file is emptied: a second open of a file that is being written fails with
// a sharing violation and does not truncate it. (flock binds every
// descriptor, in this process or another, that asks for the lock; programs
// that take no lock are not held off, as POSIX has no mandatory sharing
// modes.)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/detail/backend.h"
#include "platform/detail/exceptions.h"
#include "platform/detail/file.h"
#include "platform/posix/errors.h"
#include "platform/posix/place.h"

using kesto::posix::FillFileError;
using kesto::posix::NativePath;

CFile::~CFile() { Abort(); }

BOOL CFile::Open(LPCWSTR path, UINT flags, CFileException* error) {
    Abort();
    std::string native;
    if (!NativePath(path, native)) {
        FillFileError(error, path, ERROR_INVALID_NAME, 0);
        return FALSE;
    }
    kesto::posix::OpenRequest request;
    switch (flags & 3) {
    case modeWrite: request.access = O_WRONLY; break;
    case modeReadWrite: request.access = O_RDWR; break;
    default: request.access = O_RDONLY; break;
    }
    if (flags & modeCreateNew) request.creation = kesto::posix::Creation::kCreateNew;
    else if (flags & modeCreate) request.creation = kesto::posix::Creation::kCreate;
    request.exclusive = (flags & 0x70) != shareDenyNone;
    request.truncate = (flags & modeCreate) && !(flags & modeNoTruncate);
    kesto::posix::OpenFailure failure;
    const int fd = kesto::posix::OpenFile(native, request, &failure);
    if (fd < 0) {
        FillFileError(error, path, failure.code, failure.error);
        return FALSE;
    }
    m_hFile = fd;
    m_strFileName = path;
    return TRUE;
}

void CFile::ThrowLastError() const { kesto::posix::ThrowFileError(m_strFileName, errno); }

void CFile::WriteRaw(const void* data, size_t count) {
    if (m_hFile == kNoFile) AfxThrowFileException(CFileException::invalidFile, ERROR_INVALID_HANDLE, m_strFileName);
    const char* p = static_cast<const char*>(data);
    while (count > 0) {
        ssize_t n = kesto::posix::Calls().write(static_cast<int>(m_hFile), p, count);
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
    if (kesto::posix::Calls().fsync(static_cast<int>(m_hFile)) != 0 && errno != EINVAL && errno != EROFS) ThrowLastError();
}

void CFile::Flush() {}

void CFile::Close() {
    if (m_hFile == kNoFile) return;
    int fd = static_cast<int>(m_hFile);
    m_hFile = kNoFile;
    if (kesto::posix::Calls().close(fd) != 0 && errno != EINTR) ThrowLastError();
}

void CFile::Abort() {
    if (m_hFile == kNoFile) return;
    kesto::posix::Calls().close(static_cast<int>(m_hFile));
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
