// Putting a whole new file in place of the file at a path, on Windows
// (platform/detail/replace.h), in this order:
//   1. What stands at the path is looked at: a folder and a read-only file
//      are refused. A file there is opened without sharing and held so
//      until its replacement is ready: a file that another program has
//      open is refused (kInUse), and none can open it meanwhile.
//   2. What killed writers left beside it is removed: their temporary files,
//      which no live writer holds.
//   3. The new file is made under a temporary name in the target's folder
//      (newfile.h), written through a C runtime descriptor of its handle
//      (_open_osfhandle), flushed to the disk and closed; it takes the
//      hidden, system and not-indexed attributes of the file it replaces.
//   4. The hold is let go (a file that is open cannot be moved over) and the
//      new file is moved over the old one in one step: MoveFileExW with
//      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH. Where nothing stood
//      at the path, without MOVEFILE_REPLACE_EXISTING, so that a file that
//      another program made there meanwhile is never replaced.
// On every failure the temporary file is removed and the old file is as it
// was.
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstring>

#include "platform/cstring.h"
#include "platform/detail/replace.h"
#include "platform/win32/errors.h"
#include "platform/win32/newfile.h"

namespace kesto {

namespace {

// What a replacement keeps of the attributes of the file it replaces.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// A handle of the system's, closed with its owner.
class Handle {
public:
    Handle() = default;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { Close(); }
    explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }
    void Reset(HANDLE handle) {
        Close();
        handle_ = handle;
    }
    void Close() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// The new file beside the target until it is put in place: closed and
// removed when it is not.
class NewFile {
public:
    NewFile() = default;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile() { Discard(); }

    // Makes the file, empty, for reading and writing and not shared, under
    // a fresh temporary name for `target`; 0 or the system's error code.
    LONG Create(const CString& target) {
        LONG code = ERROR_SUCCESS;
        for (int i = 0; i < win32::kNameTries; ++i) {
            const CString path = win32::TemporaryPathFor(target, win32::NextSeed());
            HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file != INVALID_HANDLE_VALUE) {
                handle_ = file;
                path_ = path;
                return ERROR_SUCCESS;
            }
            code = static_cast<LONG>(GetLastError());
            if (!win32::NameTaken(code)) break;
        }
        return code;
    }
    // A descriptor of the C runtime that owns the handle from now on;
    // -1 with errno when the runtime has none to give.
    int Open() {
        fd_ = _open_osfhandle(reinterpret_cast<intptr_t>(handle_), _O_BINARY);
        return fd_;
    }
    // Closes the descriptor (and the handle with it): 0, or -1 with errno.
    int Close() {
        const int fd = fd_;
        fd_ = -1;
        handle_ = INVALID_HANDLE_VALUE;
        return _close(fd);
    }
    int fd() const { return fd_; }
    HANDLE handle() const { return handle_; }
    const CString& path() const { return path_; }
    // The file stands at its name now: nothing of it is left to remove.
    void Placed() { path_.Empty(); }

private:
    void Discard() {
        if (fd_ >= 0) _close(fd_);
        else if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
        fd_ = -1;
        handle_ = INVALID_HANDLE_VALUE;
        if (!path_.IsEmpty()) DeleteFileW(path_);
        path_.Empty();
    }

    HANDLE handle_ = INVALID_HANDLE_VALUE;
    int fd_ = -1;
    CString path_;
};

// Fills the caller's ReplaceFailure and gives the result to return.
class Failing {
public:
    explicit Failing(ReplaceFailure* failure) : failure_(failure) {
        if (failure_) *failure_ = ReplaceFailure{};
    }
    // A system call failed with `code`: the reason ends in the system's
    // words for it.
    Replaced System(KestoSaveStep step, const char* what, LONG code, Replaced result = Replaced::kFailed) const {
        std::string reason(what);
        const std::string words = win32::SystemMessage(code).ToUtf8();
        if (!words.empty()) reason += ": " + words;
        return Fill(step, code, 0, std::move(reason), result);
    }
    // A call of the C runtime (or the writer) failed with errno `error`;
    // `code` is the system's, where this thread saw it, else errno's.
    Replaced Runtime(KestoSaveStep step, std::string reason, int error, LONG code = ERROR_SUCCESS) const {
        return Fill(step, code ? code : win32::Win32ErrorFromErrno(error), error, std::move(reason), Replaced::kFailed);
    }
    // The library refuses what it found: `code` is what the system gives
    // when such a thing is opened or replaced.
    Replaced Refused(KestoSaveStep step, const char* what, LONG code, Replaced result = Replaced::kFailed) const {
        return Fill(step, code, 0, what, result);
    }

private:
    Replaced Fill(KestoSaveStep step, LONG code, int error, std::string reason, Replaced result) const {
        if (failure_) {
            failure_->step = step;
            failure_->error = error;
            failure_->code = code;
            failure_->reason = std::move(reason);
        }
        return result;
    }
    ReplaceFailure* failure_;
};

// Removes what writers that were killed left beside `target`: files of its
// temporary names. A live writer holds its file without sharing, so that
// removing it fails and it stays.
void RemoveAbandoned(const CString& target) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(win32::TemporaryPattern(target), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    const CString folder = win32::FolderOf(target);
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
            win32::IsTemporaryNameOf(found.cFileName, target))
            DeleteFileW(folder + found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

}  // namespace

Replaced ReplaceFileWith(const std::string& path, const ReplaceWriter& write, ReplaceFailure* failure) {
    const Failing fail(failure);
    if (path.empty()) return fail.Refused(KESTO_SAVE_STEP_NONE, "the file name is empty", ERROR_INVALID_NAME);
    const CString target = CString::FromUtf8(path);
    if (path.find('\0') != std::string::npos || target.ToUtf8() != path)
        return fail.Refused(KESTO_SAVE_STEP_NONE, "the file name is not valid UTF-8", ERROR_INVALID_NAME);

    // 1. What stands at the path.
    const DWORD attributes = GetFileAttributesW(target);
    const bool existed = attributes != INVALID_FILE_ATTRIBUTES;
    if (!existed) {
        const LONG code = static_cast<LONG>(GetLastError());
        if (code == ERROR_PATH_NOT_FOUND) return fail.System(KESTO_SAVE_STEP_FOLDER, "the folder cannot be opened", code);
        if (code != ERROR_FILE_NOT_FOUND) return fail.System(KESTO_SAVE_STEP_TARGET, "the file cannot be reached", code);
    } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        return fail.Refused(KESTO_SAVE_STEP_NOT_REGULAR, "a folder stands at the path", ERROR_ACCESS_DENIED);
    } else if (attributes & FILE_ATTRIBUTE_READONLY) {
        return fail.Refused(KESTO_SAVE_STEP_READ_ONLY, "the file is read-only", ERROR_ACCESS_DENIED);
    }
    Handle held;
    if (existed) {
        held.Reset(CreateFileW(target, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!held) {
            const LONG code = static_cast<LONG>(GetLastError());
            if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION)
                return fail.System(KESTO_SAVE_STEP_TARGET, "the file is being used by another program", code,
                                   Replaced::kInUse);
            if (code == ERROR_FILE_NOT_FOUND)
                return fail.Refused(KESTO_SAVE_STEP_CHANGED, "the file was removed by another program meanwhile", code);
            return fail.System(KESTO_SAVE_STEP_TARGET, "the file cannot be opened", code);
        }
        if (GetFileType(held.get()) != FILE_TYPE_DISK)
            return fail.Refused(KESTO_SAVE_STEP_NOT_REGULAR, "a device stands at the path", ERROR_ACCESS_DENIED);
    }

    // 2. What killed writers left.
    RemoveAbandoned(target);

    // 3. The new file.
    NewFile file;
    if (const LONG code = file.Create(target))
        return fail.System(KESTO_SAVE_STEP_CREATE, "no file can be made in the folder", code);
    if (file.Open() < 0) {
        const int error = errno;
        return fail.Runtime(KESTO_SAVE_STEP_CREATE,
                            std::string("no descriptor can be had for the file: ") + std::strerror(error), error);
    }
    // The writer's last failed call leaves its errno (0 when it failed for
    // another reason).
    errno = 0;
    std::string why;
    if (!write(file.fd(), &why)) {
        const int error = errno;
        return fail.Runtime(KESTO_SAVE_STEP_WRITE,
                            "the file cannot be written: " + (why.empty() ? std::string("no reason given") : why), error);
    }
    if (!FlushFileBuffers(file.handle()))
        return fail.System(KESTO_SAVE_STEP_FLUSH, "the file cannot be flushed to the disk",
                           static_cast<LONG>(GetLastError()));
    SetLastError(ERROR_SUCCESS);
    if (file.Close() != 0) {
        const int error = errno;
        return fail.Runtime(KESTO_SAVE_STEP_CLOSE, std::string("the file cannot be closed: ") + std::strerror(error),
                            error, static_cast<LONG>(GetLastError()));
    }
    if (existed && (attributes & kKeptAttributes) &&
        !SetFileAttributesW(file.path(), attributes & kKeptAttributes))
        return fail.System(KESTO_SAVE_STEP_PERMISSIONS, "the file's attributes cannot be kept",
                           static_cast<LONG>(GetLastError()));

    // 4. In place of the old file, in one step.
    held.Close();
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (existed ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!MoveFileExW(file.path(), target, flags)) {
        const LONG code = static_cast<LONG>(GetLastError());
        if (!existed && win32::NameTaken(code))
            return fail.Refused(KESTO_SAVE_STEP_CHANGED, "another program made the file meanwhile", code,
                                Replaced::kInUse);
        if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION)
            return fail.System(KESTO_SAVE_STEP_PLACE, "the file is being used by another program", code,
                               Replaced::kInUse);
        return fail.System(KESTO_SAVE_STEP_PLACE, "the file cannot be put in place", code);
    }
    file.Placed();
    return Replaced::kReplaced;
}

}  // namespace kesto
