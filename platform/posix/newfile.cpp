// CNewFile on POSIX: the report images' new files, made and placed by the
// one placing module (place.cpp) that the workbook save uses too.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>

#include "platform/detail/backend.h"
#include "platform/detail/exceptions.h"
#include "platform/detail/file.h"
#include "platform/detail/memory.h"
#include "platform/posix/errors.h"
#include "platform/posix/place.h"

using kesto::posix::NativePath;
using kesto::posix::Win32ErrorFromErrno;

namespace {

std::atomic<bool> g_anonymous{true};

}  // namespace

bool kesto::detail::UseAnonymousFiles(bool use) { return g_anonymous.exchange(use); }

// The folder, held open from the making to the end, and the new file,
// which owns the descriptor that m_hFile names.
struct CNewFile::Placement {
    int folder = -1;
    kesto::posix::NewFile file;
    ~Placement() {
        file.Discard();
        if (folder >= 0) kesto::posix::Calls().close(folder);
    }
};

CNewFile::~CNewFile() { Abort(); }

BOOL CNewFile::Create(LPCWSTR path, CFileException* error) {
    Abort();
    const CString target(path);
    const std::string native = NativePath(target);
    auto placement = kesto::detail::RaisingMemoryException([] { return std::make_unique<Placement>(); });
    std::string name;
    placement->folder = kesto::posix::OpenFolderOf(native, &name);
    const bool noFolder = placement->folder < 0;
    const int err = noFolder ? errno : placement->file.Create(placement->folder, name, g_anonymous.load());
    if (err != 0) {
        const int step = noFolder ? KESTO_SAVE_STEP_FOLDER : KESTO_SAVE_STEP_CREATE;
        kesto::posix::FillFileError(error, target, Win32ErrorFromErrno(err, native), err, step);
        return FALSE;
    }
    if (!placement->file.temporary().empty()) {
        const int slash = std::max(target.ReverseFind(_T('\\')), target.ReverseFind(_T('/')));
        m_strTemporary = target.Left(slash + 1) + CString::FromUtf8(placement->file.temporary());
    }
    m_hFile = placement->file.fd();
    m_strFileName = target;
    placement_ = placement.release();
    return TRUE;
}

BOOL CNewFile::Commit() {
    if (!IsOpen()) AfxThrowFileException(CFileException::invalidFile, ERROR_INVALID_HANDLE, m_strFileName);
    // From here the new file's descriptor is the placement's alone.
    m_hFile = kNoFile;
    kesto::posix::PlaceCause failed{KESTO_SAVE_STEP_FLUSH, placement_->file.Finish()};
    if (failed.error == 0) failed = placement_->file.PlaceWithoutReplacing();
    Abort();
    // What took the path meanwhile stands, and the new file is gone. A
    // folder that cannot be flushed fails the call, with the file in place.
    if (failed.step == KESTO_SAVE_STEP_CHANGED) return FALSE;
    if (failed.step != KESTO_SAVE_STEP_NONE) kesto::posix::ThrowFileError(m_strFileName, failed.error, failed.step);
    return TRUE;
}

void CNewFile::Close() {
    if (IsOpen()) Commit();
}

void CNewFile::Abort() {
    // The descriptor goes with the new file, and so does its temporary name.
    m_hFile = kNoFile;
    delete placement_;
    placement_ = nullptr;
    m_strTemporary.Empty();
}
