// CNewFile: a binary file written as a temporary file beside its path and
// linked in there, without replacing anything, only once it is complete.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>

#include "platform/detail/backend.h"
#include "platform/file.h"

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

std::atomic<bool> g_anonymous{true};

}  // namespace

bool kesto::detail::UseAnonymousFiles(bool use) { return g_anonymous.exchange(use); }

CNewFile::~CNewFile() { Abort(); }

BOOL CNewFile::Create(LPCWSTR path, CFileException* error) {
    Abort();
    const CString target(path);
    if (g_anonymous.load()) {
        const intptr_t handle = kesto::detail::OpenAnonymousFile(target);
        if (handle != kNoFile) {
            m_hFile = handle;
            m_strFileName = target;
            anonymous_ = true;
            return TRUE;
        }
    }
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
    if (error) {
        *error = failure;
        error->m_strFileName = target;
    }
    return FALSE;
}

BOOL CNewFile::Commit() {
    if (!IsOpen()) AfxThrowFileException(CFileException::invalidFile, ERROR_INVALID_HANDLE, m_strFileName);
    try {
        // On the disk before it has a name there: a crash never leaves the
        // name on a file whose bytes are not written.
        SyncRaw();
        if (anonymous_) {
            // Linked while it is open; its bytes are on the disk already, so
            // the close that follows has nothing left to report.
            const bool linked = kesto::detail::LinkAnonymousFile(m_hFile, m_strFileName);
            Abort();
            return linked ? TRUE : FALSE;
        }
        CFile::Close();
        const bool moved = kesto::detail::MoveFileWithoutReplacing(m_strTemporary, m_strFileName);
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
    // An anonymous file goes with its handle.
    CFile::Abort();
    anonymous_ = false;
    if (m_strTemporary.IsEmpty()) return;
    kesto::detail::RemoveFileQuietly(m_strTemporary);
    m_strTemporary.Empty();
}
