// Win32 backend of CFile and CFileFind.
//
// A file is opened with CreateFileW and the share mode its flags ask for
// (none for the text and image files): while it is open, every other open
// of it fails with a sharing violation, and an open that fails so does not
// empty it.
#include "platform/detail/backend.h"
#include "platform/detail/exceptions.h"
#include "platform/detail/file.h"
#include "platform/detail/filecause.h"
#include "platform/win32/errors.h"

using kesto::detail::FileCauseFromWin32Error;

namespace {

void Fill(CFileException* error, LONG code, LPCWSTR path) {
    if (!error) return;
    error->m_lOsError = code;
    error->m_cause = FileCauseFromWin32Error(code);
    error->m_strFileName = path;
}

HANDLE AsHandle(intptr_t file) { return reinterpret_cast<HANDLE>(file); }

DWORD ShareMode(UINT flags) {
    switch (flags & 0x70) {
    case CFile::shareDenyWrite: return FILE_SHARE_READ;
    case CFile::shareDenyRead: return FILE_SHARE_WRITE;
    case CFile::shareDenyNone: return FILE_SHARE_READ | FILE_SHARE_WRITE;
    default: return 0;  // shareCompat and shareExclusive: not shared
    }
}

DWORD Disposition(UINT flags) {
    if (flags & CFile::modeCreateNew) return CREATE_NEW;
    if (flags & CFile::modeCreate) return (flags & CFile::modeNoTruncate) ? OPEN_ALWAYS : CREATE_ALWAYS;
    return OPEN_EXISTING;
}

}  // namespace

CFile::~CFile() { Abort(); }

BOOL CFile::Open(LPCWSTR path, UINT flags, CFileException* error) {
    Abort();
    DWORD access = GENERIC_READ;
    switch (flags & 3) {
    case modeWrite: access = GENERIC_WRITE; break;
    case modeReadWrite: access = GENERIC_READ | GENERIC_WRITE; break;
    default: break;
    }
    SECURITY_ATTRIBUTES security{sizeof(security), nullptr, (flags & modeNoInherit) ? FALSE : TRUE};
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
    // A new file is never made through a link that stands at the path.
    if (flags & modeCreateNew) attributes |= FILE_FLAG_OPEN_REPARSE_POINT;
    HANDLE file = CreateFileW(path, access, ShareMode(flags), &security, Disposition(flags), attributes, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        Fill(error, static_cast<LONG>(GetLastError()), path);
        return FALSE;
    }
    m_hFile = reinterpret_cast<intptr_t>(file);
    m_strFileName = path;
    return TRUE;
}

void CFile::ThrowLastError() const {
    LONG code = static_cast<LONG>(GetLastError());
    AfxThrowFileException(FileCauseFromWin32Error(code), code, m_strFileName);
}

void CFile::WriteRaw(const void* data, size_t count) {
    if (m_hFile == kNoFile) AfxThrowFileException(CFileException::invalidFile, ERROR_INVALID_HANDLE, m_strFileName);
    const char* p = static_cast<const char*>(data);
    while (count > 0) {
        DWORD chunk = count > 0x40000000u ? 0x40000000u : static_cast<DWORD>(count);
        DWORD written = 0;
        if (!WriteFile(AsHandle(m_hFile), p, chunk, &written, nullptr)) ThrowLastError();
        // A write that takes nothing would loop for ever: the disk is full.
        if (written == 0) AfxThrowFileException(CFileException::diskFull, ERROR_DISK_FULL, m_strFileName);
        p += written;
        count -= written;
    }
}

void CFile::Write(const void* data, UINT count) { WriteRaw(data, count); }

void CFile::SyncRaw() {
    if (m_hFile == kNoFile) AfxThrowFileException(CFileException::invalidFile, ERROR_INVALID_HANDLE, m_strFileName);
    if (!FlushFileBuffers(AsHandle(m_hFile))) ThrowLastError();
}

void CFile::Flush() {}

void CFile::Close() {
    if (m_hFile == kNoFile) return;
    HANDLE file = AsHandle(m_hFile);
    m_hFile = kNoFile;
    if (!CloseHandle(file)) ThrowLastError();
}

void CFile::Abort() {
    if (m_hFile == kNoFile) return;
    CloseHandle(AsHandle(m_hFile));
    m_hFile = kNoFile;
}

namespace {

// Whether the attributes alone answer the search for `path`: a path whose
// last part names one entry (no wildcard, not empty, not "." or ".."). Asking
// for the attributes costs a small part of what a directory search does
// (under Wine a search is several server calls, an attribute query none).
bool NamesOneEntry(LPCWSTR path) {
    const WCHAR* last = path;
    for (const WCHAR* p = path; *p; ++p)
        if (*p == L'\\' || *p == L'/' || *p == L':') last = p + 1;
    bool dotsOnly = true;
    for (const WCHAR* p = last; *p; ++p) {
        if (*p == L'*' || *p == L'?') return false;
        dotsOnly = dotsOnly && *p == L'.';
    }
    return !dotsOnly;
}

}  // namespace

BOOL CFileFind::FindFile(LPCWSTR path, DWORD /*flags*/) {
    Close();
    // Something whose attributes can be read is what the search would
    // find; when there is none (or a link whose target is gone), the
    // search itself decides.
    if (NamesOneEntry(path) && GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES) {
        found_ = true;
        return TRUE;
    }
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW(path, &data);
    if (search == INVALID_HANDLE_VALUE) return FALSE;
    // Only whether something stands there is asked for; the search is done.
    FindClose(search);
    found_ = true;
    return TRUE;
}

void CFileFind::Close() { found_ = false; }

