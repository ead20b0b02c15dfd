#include "platform/win32/errors.h"

#include "platform/detail/exceptions.h"

namespace kesto::win32 {

CString SystemMessage(LONG error) {
    if (error == -1) return CString();
    LPWSTR text = nullptr;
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
