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

using kesto::detail::FileCauseFromWin32Error;

namespace {

// Fresh temporary names tried before the creation counts as failed.
constexpr int kNameTries = 64;

// A number that is rarely the same twice, in this process or another: the
// time, a counter and an address of this process mixed. Names only need to
// differ; a name that is taken is skipped.
uint64_t NextSeed() {
    static std::atomic<uint64_t> counter{0};
    uint64_t x = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    x ^= (counter.fetch_add(1) + 1) * 0x9E3779B97F4A7C15ull;
    x ^= static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&counter)) * 0xBF58476D1CE4E5B9ull;
    x ^= x >> 31;
    x *= 0x94D049BB133111EBull;
    return x ^ (x >> 29);
}

// The temporary path for `path`: in its folder, ".~", its file name, "-"
// and eight letters or digits.
CString TemporaryPathFor(const CString& path, uint64_t seed) {
    static const WCHAR kLetters[] = _T("abcdefghijklmnopqrstuvwxyz0123456789");
    const int slash = std::max(path.ReverseFind(_T('\\')), path.ReverseFind(_T('/')));
    CString temporary = path.Left(slash + 1);
    temporary += _T(".~");
    temporary += path.Mid(slash + 1);
    temporary += _T('-');
    for (int i = 0; i < 8; ++i, seed /= 36) temporary += kLetters[seed % 36];
    return temporary;
}

bool NameTaken(LONG code) { return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS; }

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
