// The platform's exceptions: the parts that are the same on every platform.
// CFileException's message comes from the backend (the system's own words).
#include "platform/detail/exceptions.h"

#include <algorithm>
#include <cstring>

void CopyToBuffer(const CString& text, LPWSTR buffer, UINT max) {
    if (!buffer || max == 0) return;
    size_t n = std::min<size_t>(static_cast<size_t>(text.GetLength()), max - 1);
    std::memcpy(buffer, text.GetString(), n * sizeof(WCHAR));
    buffer[n] = 0;
}

namespace {

// A fixed message, copied without making a string: the message of exhausted
// memory must not need memory itself.
void CopyFixed(const WCHAR* text, LPWSTR buffer, UINT max) {
    if (!buffer || max == 0) return;
    UINT n = 0;
    for (; n + 1 < max && text[n]; ++n) buffer[n] = text[n];
    buffer[n] = 0;
}

}  // namespace

BOOL CException::GetErrorMessage(LPWSTR buffer, UINT max, UINT* helpContext) const {
    if (helpContext) *helpContext = 0;
    CopyFixed(_T(""), buffer, max);
    return FALSE;
}

BOOL CInvalidArgException::GetErrorMessage(LPWSTR buffer, UINT max, UINT* helpContext) const {
    if (helpContext) *helpContext = 0;
    CopyFixed(_T("An invalid argument was encountered."), buffer, max);
    return TRUE;
}

BOOL CMemoryException::GetErrorMessage(LPWSTR buffer, UINT max, UINT* helpContext) const {
    if (helpContext) *helpContext = 0;
    CopyFixed(_T("Out of memory."), buffer, max);
    return TRUE;
}

void AfxThrowInvalidArgException() { throw CInvalidArgException(); }
void AfxThrowMemoryException() { throw CMemoryException(); }
void AfxThrowFileException(int cause, LONG osError, LPCWSTR fileName, int error, int step) {
    throw CFileException(cause, osError, fileName, error, step);
}
