/*
 * Translates the errno of a failed file operation into a Win32 code and a file-error cause, and
 * words the message that a CFileException shows. ThrowFileError does the whole translation and
 * throws, while FillFileError takes a code already translated and fills the caller's object. Both
 * keep the path as the caller gave it, and GetErrorMessage later combines it with a reason chosen
 * from the code or the cause. The thread's last error is separate state that changes only through
 * SetLastWin32Error.
 */
#include "platform/posix/errors.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/cstring.h"
#include "platform/detail/exceptions.h"
#include "platform/detail/filecause.h"
#include "platform/detail/filename.h"
#include "platform/detail/memory.h"

namespace kesto::posix {

namespace {

// Looks at the part before the last slash: "a/b.txt" checks "a", "/b.txt" checks "/", and "b.txt"
// checks the current folder. A link to a folder counts, because stat follows it.
bool FolderExists(const std::string& path) {
    size_t slash = path.find_last_of('/');
    const std::string folder = kesto::detail::RaisingMemoryException(
        [&] { return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash); });
    struct stat st {};
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Kept per thread, so a failure on one thread does not replace the code another is about to read.
thread_local LONG g_lastError = ERROR_SUCCESS;

}  // namespace

// The path, in its native form, matters only for ENOENT. That case calls stat, which may change
// errno itself, so the value is passed in and not read here.
LONG Win32ErrorFromErrno(int err, const std::string& path) {
    switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return FolderExists(path) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return ERROR_ACCESS_DENIED;
    // A non-blocking lock fails this way when another open holds the file.
    case EWOULDBLOCK: return ERROR_SHARING_VIOLATION;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ELOOP: return ERROR_CANT_RESOLVE_FILENAME;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOSPC: return ERROR_DISK_FULL;
    case EDQUOT: return ERROR_DISK_QUOTA_EXCEEDED;
    case EFBIG: return ERROR_FILE_TOO_LARGE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EIO: return ERROR_WRITE_FAULT;
    // This code has no text of its own in Reason, so the message then depends on the cause.
    default: return ERROR_INVALID_FUNCTION;
    }
}

void FillFileError(CFileException* error, LPCWSTR path, LONG code, int err, int step) {
    // Replaces the whole object, so nothing of an earlier failure remains in it.
    if (error) *error = CFileException(kesto::detail::FileCauseFromWin32Error(code), code, path, err, step);
}

void ThrowFileError(LPCWSTR path, int err, int step) {
    // The native name serves only the translation; the exception carries the caller's own text.
    const LONG code = Win32ErrorFromErrno(err, NativePath(path));
    AfxThrowFileException(kesto::detail::FileCauseFromWin32Error(code), code, path, err, step);
}

void SetLastWin32Error(LONG error) { g_lastError = error; }
LONG LastWin32Error() { return g_lastError; }

bool NativePath(LPCWSTR path, std::string& native) { return kesto::FileNameFromPath(path, native); }

std::string NativePath(LPCWSTR path) {
    std::string native;
    // A name the environment's encoding cannot hold names no file.
    if (!kesto::FileNameFromPath(path, native)) native.clear();
    return native;
}

}  // namespace kesto::posix

namespace {

// The reason of a failure, by the system's error code, else by its cause.
LPCWSTR Reason(LONG osError, int cause) {
    // The code is tried first because it tells more than the cause: several codes can share one
    // cause.
    switch (osError) {
    case ERROR_FILE_NOT_FOUND: return _T("the file does not exist");
    case ERROR_PATH_NOT_FOUND: return _T("a folder in its path does not exist");
    case ERROR_ACCESS_DENIED: return _T("access is denied");
    case ERROR_SHARING_VIOLATION: return _T("it is being used by another program");
    case ERROR_DISK_FULL: return _T("there is not enough space on the disk");
    case ERROR_DISK_QUOTA_EXCEEDED: return _T("the disk quota is exceeded");
    case ERROR_FILE_TOO_LARGE: return _T("the file would grow beyond the file size allowed");
    case ERROR_FILE_EXISTS: return _T("a file of that name already exists");
    case ERROR_TOO_MANY_OPEN_FILES: return _T("too many files are open");
    case ERROR_FILENAME_EXCED_RANGE: return _T("its name is too long");
    case ERROR_CANT_RESOLVE_FILENAME: return _T("its name cannot be resolved (too many symbolic links)");
    case ERROR_NOT_ENOUGH_MEMORY: return _T("there is not enough memory");
    case ERROR_WRITE_FAULT: return _T("an input/output error occurred");
    default: break;
    }
    // Reached by codes without a text above, such as the -1 of a default CFileException, whose
    // cause none gives "no error occurred".
    switch (cause) {
    case CFileException::none: return _T("no error occurred");
    case CFileException::badPath: return _T("the path is not valid");
    case CFileException::invalidFile: return _T("the file handle is not valid");
    case CFileException::hardIO: return _T("an input/output error occurred");
    case CFileException::diskFull: return _T("the disk is full");
    default: return _T("an unexpected error occurred");
    }
}

}  // namespace

// The reasons are fragments without capital or full stop because they are placed after the colon
// here. The result is TRUE even when the text had to be cut.
BOOL CFileException::GetErrorMessage(LPWSTR buffer, UINT max, UINT* helpContext) const {
    if (helpContext) *helpContext = 0;
    CString text;
    if (m_strFileName.IsEmpty())
        text.Format(_T("A file cannot be accessed: %s."), Reason(m_lOsError, m_cause));
    else
        text.Format(_T("The file \"%s\" cannot be accessed: %s."), m_strFileName.GetString(), Reason(m_lOsError, m_cause));
    CopyToBuffer(text, buffer, max);
    return TRUE;
}
