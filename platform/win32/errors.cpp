/*
 * Describes failed file operations and converts between Win32 error codes and errno. A file
 * exception's message takes the system's text for its error code first and falls back to fixed
 * English words for its cause, so it always has a reason to give. The two number conversions are
 * plain switches that keep no state and are not exact inverses.
 */
#include "platform/win32/errors.h"

#include <cerrno>

#include "platform/detail/exceptions.h"

namespace kesto::win32 {

CString SystemMessage(LONG error) {
    // The empty result sends GetErrorMessage to the words for the cause.
    if (error == -1) return CString();
    LPWSTR text = nullptr;
    // With ALLOCATE_BUFFER the system stores the address of a buffer of its own in text, hence the
    // cast, and LocalFree must release it. IGNORE_INSERTS is needed because some system messages
    // hold placeholders such as %1 and no arguments are passed here.
    DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                      FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<LPWSTR>(&text), 0,
                                  nullptr);
    // Given back on every way out, CMemoryException from the copy included.
    struct LocalText {
        LPWSTR text;
        ~LocalText() { if (text) LocalFree(text); }
    } owned{text};
    CString message(owned.text, static_cast<int>(length));
    message.TrimRight();
    return message;
}

// Several codes share one errno, so a round trip can lose detail: ERROR_SHARING_VIOLATION (32)
// becomes EACCES, which Win32ErrorFromErrno turns into ERROR_ACCESS_DENIED (5).
int ErrnoFromWin32Error(LONG error) {
    switch (error) {
    case ERROR_SUCCESS: return 0;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EACCES;
    case ERROR_INVALID_HANDLE: return EBADF;
    case ERROR_NOT_ENOUGH_MEMORY: return ENOMEM;
    case ERROR_FILE_TOO_LARGE: return EFBIG;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_INVALID_PARAMETER:
    case ERROR_NEGATIVE_SEEK: return EINVAL;
    default: return EIO;
    }
}

LONG Win32ErrorFromErrno(int error) {
    switch (error) {
    case 0: return ERROR_SUCCESS;
    case ENOSPC: return ERROR_DISK_FULL;
    case EACCES: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EFBIG: return ERROR_FILE_TOO_LARGE;
    case EMFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    default: return ERROR_WRITE_FAULT;
    }
}

}  // namespace kesto::win32

namespace {

// The words for a cause, where the system has no description of the code.
LPCWSTR CauseText(int cause) {
    switch (cause) {
    case CFileException::none: return _T("No error occurred.");
    case CFileException::fileNotFound: return _T("The file does not exist.");
    case CFileException::badPath: return _T("The path is not valid.");
    case CFileException::accessDenied: return _T("Access is denied.");
    case CFileException::invalidFile: return _T("The file handle is not valid.");
    case CFileException::sharingViolation: return _T("It is being used by another program.");
    case CFileException::diskFull: return _T("The disk is full.");
    case CFileException::hardIO: return _T("An input/output error occurred.");
    default: return _T("An unexpected error occurred.");
    }
}

}  // namespace

// With m_lOsError -1, cause diskFull and the name a.txt, the text is: The file "a.txt" cannot be
// accessed. The disk is full.
BOOL CFileException::GetErrorMessage(LPWSTR buffer, UINT max, UINT* helpContext) const {
    if (helpContext) *helpContext = 0;
    CString reason = kesto::win32::SystemMessage(m_lOsError);
    if (reason.IsEmpty()) reason = CauseText(m_cause);
    CString text;
    if (m_strFileName.IsEmpty())
        text.Format(_T("A file cannot be accessed. %s"), reason.GetString());
    else
        text.Format(_T("The file \"%s\" cannot be accessed. %s"), m_strFileName.GetString(), reason.GetString());
    CopyToBuffer(text, buffer, max);
    return TRUE;
}
