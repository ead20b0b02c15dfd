// CNewFile on Windows: a binary file written under a temporary name beside
// its path and moved there, without replacing anything, only once it is
// complete. A file error of its making, flush, close or move names that
// step (platform/report.h).

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>

#include "platform/detail/backend.h"
#include "platform/detail/exceptions.h"
#include "platform/detail/file.h"
#include "platform/detail/filecause.h"
#include "platform/report.h"
#include "platform/win32/errors.h"
#include "platform/win32/newfile.h"

using kesto::detail::FileCauseFromWin32Error;

namespace kesto::win32 {

namespace {

constexpr WCHAR kLetters[] = _T("abcdefghijklmnopqrstuvwxyz0123456789");
constexpr int kLetterCount = 8;

// Where the file name starts in `path`: after its last "\" or "/".
int NameStart(const CString& path) { return std::max(path.ReverseFind(_T('\\')), path.ReverseFind(_T('/'))) + 1; }

}  // namespace

// The time, a counter and an address of this process mixed. Names only
// need to differ; a name that is taken is skipped.
uint64_t NextSeed() {
    static std::atomic<uint64_t> counter{0};
    uint64_t x = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    x ^= (counter.fetch_add(1) + 1) * 0x9E3779B97F4A7C15ull;
    x ^= static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&counter)) * 0xBF58476D1CE4E5B9ull;
    x ^= x >> 31;
    x *= 0x94D049BB133111EBull;
    return x ^ (x >> 29);
}

CString TemporaryPathFor(const CString& path, uint64_t seed) {
    const int start = NameStart(path);
    CString temporary = path.Left(start);
    temporary += _T(".~");
    temporary += path.Mid(start);
    temporary += _T('-');
    for (int i = 0; i < kLetterCount; ++i, seed /= 36) temporary += kLetters[seed % 36];
    return temporary;
}

CString TemporaryPattern(const CString& path) {
    const int start = NameStart(path);
    CString pattern = path.Left(start);
    pattern += _T(".~");
    pattern += path.Mid(start);
    pattern += _T("-*");
    return pattern;
}

bool IsTemporaryNameOf(const CString& candidate, const CString& path) {
    CString prefix(_T(".~"));
    prefix += path.Mid(NameStart(path));
    prefix += _T('-');
    if (candidate.GetLength() != prefix.GetLength() + kLetterCount) return false;
    // The system compares names without regard to case.
    if (candidate.Left(prefix.GetLength()).CompareNoCase(prefix) != 0) return false;
    for (int i = prefix.GetLength(); i < candidate.GetLength(); ++i) {
        const WCHAR c = candidate[i];
        if (!((c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9'))) return false;
    }
    return true;
}

CString FolderOf(const CString& path) { return path.Left(NameStart(path)); }

bool NameTaken(LONG code) { return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS; }

}  // namespace kesto::win32

using kesto::win32::kNameTries;
using kesto::win32::NameTaken;
using kesto::win32::NextSeed;
using kesto::win32::TemporaryPathFor;

namespace {

// Moves `from` to `to`, in the same folder, only when nothing stands at
// `to`: true when moved, false when something stands there; raises
// CFileException, naming `to` and the placing step, on any other failure.
bool MoveFileWithoutReplacing(LPCWSTR from, LPCWSTR to) {
    // Without MOVEFILE_REPLACE_EXISTING (and without MOVEFILE_COPY_ALLOWED:
    // the two names share a folder) the move fails on a name that is taken.
    if (MoveFileExW(from, to, 0)) return true;
    const LONG code = static_cast<LONG>(GetLastError());
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) return false;
    // A folder that took the name is refused with another code.
    if (GetFileAttributesW(to) != INVALID_FILE_ATTRIBUTES) return false;
    AfxThrowFileException(FileCauseFromWin32Error(code), code, to, 0, KESTO_SAVE_STEP_PLACE);
}

// Runs `body`; a file error that it raises names `step`.
template <typename Body>
void AtStep(int step, Body&& body) {
    try {
        body();
    } catch (CFileException& e) {
        e.m_step = step;
        throw;
    }
}

}  // namespace

// The system has no file without a name that could be given one later.
bool kesto::detail::UseAnonymousFiles(bool /*use*/) { return false; }

CNewFile::~CNewFile() { Abort(); }

BOOL CNewFile::Create(LPCWSTR path, CFileException* error) {
    Abort();
    const CString target(path);
    CFileException failure;
    for (int i = 0; i < kNameTries; ++i) {
        const CString temporary = TemporaryPathFor(target, NextSeed());
        if (CFile::Open(temporary, modeCreate | modeWrite | typeBinary | modeCreateNew, &failure)) {
            m_strTemporary = temporary;
            m_strFileName = target;
            return TRUE;
        }
        if (!NameTaken(failure.m_lOsError)) break;
    }
    failure.m_strFileName = target;
    failure.m_step = KESTO_SAVE_STEP_CREATE;
    if (error) *error = failure;
    return FALSE;
}

BOOL CNewFile::Commit() {
    if (!IsOpen()) AfxThrowFileException(CFileException::invalidFile, ERROR_INVALID_HANDLE, m_strFileName);
    try {
        // On the disk before it has a name: a crash never names a partial file.
        AtStep(KESTO_SAVE_STEP_FLUSH, [&] { SyncRaw(); });
        AtStep(KESTO_SAVE_STEP_CLOSE, [&] { CFile::Close(); });
        const bool moved = MoveFileWithoutReplacing(m_strTemporary, m_strFileName);
        if (moved) m_strTemporary.Empty();
        else Abort();
        return moved ? TRUE : FALSE;
    } catch (...) {
        Abort();
        throw;
    }
}

void CNewFile::Close() {
    if (IsOpen()) Commit();
}

void CNewFile::Abort() {
    CFile::Abort();
    if (m_strTemporary.IsEmpty()) return;
    DeleteFileW(m_strTemporary);
    m_strTemporary.Empty();
}
