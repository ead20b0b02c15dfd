// The POSIX placing module (platform/posix/place.cpp) under faults: every
// system call that opening, replacing or placing a file makes is failed in
// turn, through the module's table of calls, and each outcome is checked,
// the flush of the folder once a new file is in place among them;
// what a killed writer leaves is told from a live writer's file; and a
// read-only file is refused to the text output file's open whoever runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>

#include "frame/kesto.h"
#include "platform/detail/file.h"
#include "platform/detail/winapi.h"
#include "platform/posix/errors.h"
#include "platform/posix/place.h"
#include "tests/support.h"

using kesto::posix::Calls;
using kesto::posix::FileCalls;
using kesto::posix::Placed;
using kesto::test::AnonymousFiles;
using kesto::test::Array;
using kesto::test::MessageCapture;
using kesto::test::NamesIn;
using kesto::test::ReadBytes;
using kesto::test::TempDir;
using kesto::test::W;
using kesto::test::WriteBytes;
using Names = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

// --- The fault seam ---------------------------------------------------------

// Counts the calls made through the table and fails the one numbered
// `failAt` with `err`, while it lives.
struct FaultState {
    FileCalls saved{};
    long count = 0;
    long failAt = 0;
    int err = 0;
    bool folderFlush = false;  // the call failed is the fsync of a folder
};
FaultState g_fault;

template <typename R>
R Failure() {
    if constexpr (std::is_pointer_v<R>) return nullptr;
    else return static_cast<R>(-1);
}

// A failed close still lets the descriptor (or the listing) go, as the
// system's does: `releases` makes the call and then reports the failure.
template <auto Member, bool releases = false>
struct Faulty;
template <typename R, typename... A, R (*FileCalls::*Member)(A...), bool releases>
struct Faulty<Member, releases> {
    static R Call(A... args) {
        if (++g_fault.count == g_fault.failAt) {
            if constexpr (releases) (g_fault.saved.*Member)(args...);
            errno = g_fault.err;
            return Failure<R>();
        }
        return (g_fault.saved.*Member)(args...);
    }
};

// Faulty<fsync>, noting whether the call it fails flushes a folder.
int FaultyFsync(int fd) {
    struct stat st {};
    if (g_fault.count + 1 == g_fault.failAt) g_fault.folderFlush = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    return Faulty<&FileCalls::fsync>::Call(fd);
}

class FailNthCall {
public:
    FailNthCall(long failAt, int err) {
        g_fault = FaultState{Calls(), 0, failAt, err, false};
        FileCalls& c = Calls();
        c.open = Faulty<&FileCalls::open>::Call;
        c.openat = Faulty<&FileCalls::openat>::Call;
        c.close = Faulty<&FileCalls::close, true>::Call;
        c.dup = Faulty<&FileCalls::dup>::Call;
        c.fstat = Faulty<&FileCalls::fstat>::Call;
        c.fstatat = Faulty<&FileCalls::fstatat>::Call;
        c.faccessat = Faulty<&FileCalls::faccessat>::Call;
        c.readlink = Faulty<&FileCalls::readlink>::Call;
        c.flock = Faulty<&FileCalls::flock>::Call;
        c.ftruncate = Faulty<&FileCalls::ftruncate>::Call;
        c.write = Faulty<&FileCalls::write>::Call;
        c.fsync = FaultyFsync;
        c.fchmod = Faulty<&FileCalls::fchmod>::Call;
        c.fchown = Faulty<&FileCalls::fchown>::Call;
        c.linkat = Faulty<&FileCalls::linkat>::Call;
        c.renameat = Faulty<&FileCalls::renameat>::Call;
        c.renameat2 = Faulty<&FileCalls::renameat2>::Call;
        c.unlinkat = Faulty<&FileCalls::unlinkat>::Call;
        c.fdopendir = Faulty<&FileCalls::fdopendir>::Call;
        c.readdir = Faulty<&FileCalls::readdir>::Call;
        c.closedir = Faulty<&FileCalls::closedir, true>::Call;
        c.getrandom = Faulty<&FileCalls::getrandom>::Call;
    }
    ~FailNthCall() { Calls() = g_fault.saved; }
    FailNthCall(const FailNthCall&) = delete;
    FailNthCall& operator=(const FailNthCall&) = delete;
    // Whether the operation reached the call that was to fail.
    bool fired() const { return g_fault.count >= g_fault.failAt; }
    // Whether that call was the flush of a folder.
    bool failedFolderFlush() const { return fired() && g_fault.folderFlush; }
};

// The errors injected: a plain failure, a full disk, and the codes that
// send the module down its fallbacks (EINVAL: no RENAME_NOREPLACE; EPERM:
// no hard links; EACCES: a file that may not be read; EWOULDBLOCK: a lock
// held elsewhere).
const int kErrors[] = {EIO, ENOSPC, EINVAL, EPERM, EACCES, EWOULDBLOCK};

// What an operation did under a fault: whether it reports success; its
// error (an errno's text, a Win32 code's mapping...); the save step it
// names, and the errno it carries (-1 where it carries none).
struct Outcome {
    bool ok = false;
    std::string error;
    int step = KESTO_SAVE_STEP_NONE;
    int carried = -1;
};

// One operation on a folder, run under a fault, then checked.
struct Operation {
    std::string name;
    // Makes the folder's earlier state.
    std::function<void(const fs::path& dir)> prepare;
    std::function<Outcome(const fs::path& dir)> run;
    // The folder's names and the target's bytes after success, after failure.
    Names namesDone, namesFailed;
    std::string target, done, failed;  // an empty `failed` with no name: absent
    // Whether it puts a new file in place, and so flushes the folder.
    bool places = false;
};

bool WriteThroughTable(int fd, const std::string& bytes, std::string* error) {
    size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t n = Calls().write(fd, bytes.data() + at, bytes.size() - at);
        if (n < 0) {
            *error = std::strerror(errno);
            return false;
        }
        at += static_cast<size_t>(n);
    }
    return true;
}

// The error a failed operation should give for an injected `err`.
std::string Expected(int err) { return std::strerror(err); }

// What a Win32 code says, for comparing with the injected errno.
std::string Win32Text(LONG code, int err, const std::string& path) {
    return code == kesto::posix::Win32ErrorFromErrno(err, path) ? Expected(err) : "code " + std::to_string(code);
}

// The outcome that a file error on `path` tells.
Outcome FileFailure(const CFileException& e, const std::string& path, const std::string& what = "") {
    Outcome out{false, what + Win32Text(e.m_lOsError, g_fault.err, path), e.m_step, e.m_error};
    if (e.m_strFileName != W(path)) out.error += ", naming another path";
    return out;
}

std::vector<Operation> Operations() {
    std::vector<Operation> ops;
    const std::string earlier = "earlier workbook";
    for (bool anonymous : {true, false}) {
        const std::string way = anonymous ? " (anonymous)" : " (named)";
        // The workbook save of both cases: "new workbook" written through
        // the table; a target held elsewhere says so by its errno.
        const auto saveBook = [anonymous](const fs::path& dir) {
            Outcome out;
            kesto::posix::PlaceCause cause;
            const Placed placed = kesto::posix::ReplaceFile(
                (dir / "book.xlsx").string(),
                [](int fd, std::string* e) { return WriteThroughTable(fd, "new workbook", e); }, &out.error,
                anonymous, &cause);
            if (placed == Placed::kInUse) out.error = Expected(EWOULDBLOCK);
            out.ok = placed == Placed::kPlaced;
            out.step = cause.step;
            out.carried = cause.error;
            return out;
        };
        ops.push_back({"a save over an earlier file" + way,
                       [=](const fs::path& dir) {
                           WriteBytes(dir / "book.xlsx", earlier);
                           fs::permissions(dir / "book.xlsx", fs::perms(0640));
                       },
                       saveBook, {"book.xlsx"}, {"book.xlsx"}, "book.xlsx", "new workbook", earlier, true});
        ops.push_back({"a save of a new file" + way, [](const fs::path&) {}, saveBook, {"book.xlsx"}, {}, "book.xlsx",
                       "new workbook", "", true});
        ops.push_back({"a report image" + way, [](const fs::path&) {},
                       [=](const fs::path& dir) {
                           AnonymousFiles kind(anonymous);
                           const std::string path = (dir / "image.gif").string();
                           CNewFile file;
                           CFileException failure;
                           if (!file.Create(W(path), &failure)) return FileFailure(failure, path, "create: ");
                           try {
                               file.Write("GIF89a", 6);
                               return Outcome{file.Commit() != FALSE, "the path was taken"};
                           } catch (const CFileException& e) {
                               return FileFailure(e, path);
                           }
                       },
                       {"image.gif"}, {}, "image.gif", "GIF89a", "", true});
    }
    ops.push_back({"a text output file's open", [=](const fs::path& dir) { WriteBytes(dir / "page.htm", earlier); },
                   [](const fs::path& dir) {
                       const std::string path = (dir / "page.htm").string();
                       CStdioFile file;
                       CFileException failure;
                       if (!file.Open(W(path), CFile::modeCreate | CFile::modeWrite | CFile::typeText, &failure))
                           return FileFailure(failure, path);
                       file.Abort();
                       return Outcome{true, {}};
                   },
                   {"page.htm"}, {"page.htm"}, "page.htm", "", earlier});
    ops.push_back({"the in-use probe's CreateFileW", [=](const fs::path& dir) { WriteBytes(dir / "book.xlsx", earlier); },
                   [](const fs::path& dir) {
                       const std::string path = (dir / "book.xlsx").string();
                       HANDLE h = CreateFileW(W(path), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                              FILE_ATTRIBUTE_NORMAL, nullptr);
                       if (h == INVALID_HANDLE_VALUE)
                           return Outcome{false, Win32Text(static_cast<LONG>(GetLastError()), g_fault.err, path)};
                       CloseHandle(h);
                       return Outcome{true, {}};
                   },
                   {"book.xlsx"}, {"book.xlsx"}, "book.xlsx", earlier, earlier});
    return ops;
}

// Runs `op` in `dir` with call `n` failing with `err`; says whether the
// operation reached that call, and whether it was the flush of a folder.
Outcome RunFailing(const Operation& op, const fs::path& dir, long n, int err, bool* fired, bool* folderFlush) {
    FailNthCall fault(n, err);
    Outcome out = op.run(dir);
    *fired = fault.fired();
    *folderFlush = fault.failedFolderFlush() && err != EINVAL;  // EINVAL: nothing to flush
    return out;
}

// Fails each call of each operation in turn, N = 1, 2, ... until the
// operation no longer reaches call N, for each injected error: every
// outcome is either the whole new state or the earlier one, with nothing
// else in the folder, and a failure names the error that was injected and
// carries it. A failed flush of the folder once the new file is in place
// fails the call, naming that step, with the new state in place.
TEST(Placing, EverySystemCallFailedInTurn) {
    for (const Operation& op : Operations()) {
        for (int err : kErrors) {
            long n = 1, folderFlushes = 0;
            for (bool fired = true; fired; ++n) {
                TempDir dir;
                op.prepare(dir.path());
                bool folderFlush = false;
                const Outcome out = RunFailing(op, dir.path(), n, err, &fired, &folderFlush);
                const std::string what = op.name + ", call " + std::to_string(n) + " failing with " +
                                         std::strerror(err) + ": " + out.error;
                if (folderFlush) {
                    ++folderFlushes;
                    EXPECT_EQ(out.step, KESTO_SAVE_STEP_FOLDER_FLUSH) << what;
                }
                const bool done = out.ok || out.step == KESTO_SAVE_STEP_FOLDER_FLUSH;
                EXPECT_EQ(NamesIn(dir.path()), done ? op.namesDone : op.namesFailed) << what;
                const std::string& bytes = done ? op.done : op.failed;
                if (!bytes.empty()) {
                    EXPECT_EQ(ReadBytes(dir / op.target), bytes) << what;
                }
                if (!out.ok) {
                    EXPECT_TRUE(fired) << what << ": failed without a fault";
                    // A save that refuses a read-only file says so for a
                    // denied access check.
                    const bool readOnly = out.error == "the file is read-only" && (err == EACCES || err == EPERM);
                    EXPECT_TRUE(readOnly || out.error.find(Expected(err)) != std::string::npos) << what;
                    if (out.carried != -1) {
                        EXPECT_EQ(out.carried, err) << what;
                    }
                }
                if (op.name.find("save over") != std::string::npos) {
                    EXPECT_EQ(fs::status(dir / "book.xlsx").permissions(), fs::perms(0640)) << what;
                }
            }
            EXPECT_GT(n, 5) << op.name << ": too few calls seen";
            // Each new file put in place flushes its folder once.
            EXPECT_EQ(folderFlushes, op.places && err != EINVAL ? 1 : 0) << op.name << ", " << std::strerror(err);
        }
    }
}

// --- What killed writers leave -------------------------------------------------

TEST(Placing, TemporaryNames) {
    const std::string name = "book.xlsx";
    const std::string a = kesto::posix::TemporaryName(name), b = kesto::posix::TemporaryName(name);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.rfind(".~book.xlsx-", 0), 0u) << a;
    EXPECT_EQ(a.size(), name.size() + 11);
    EXPECT_TRUE(kesto::posix::IsTemporaryNameOf(a, name));
    // A long name is cut, between two characters, to fit the folder.
    const std::string longName = std::string(243, 'n') + "\xC3\xA9.xlsx";  // 250 bytes, é at 243..244
    const std::string t = kesto::posix::TemporaryName(longName);
    EXPECT_LE(t.size(), 255u);
    EXPECT_EQ(t.substr(2, 244), std::string(243, 'n') + "-") << "the é is not cut in two";
    EXPECT_TRUE(kesto::posix::IsTemporaryNameOf(t, longName));
    struct {
        std::string candidate;
        bool is;
    } cases[] = {
        {".~book.xlsx-abcd1234", true},  {".~book.xlsx-abcd123", false}, {".~book.xlsx-abcD1234", false},
        {".~book.xlsx-abcd12345", false}, {".~other.xlsx-abcd1234", false}, {"~book.xlsx-abcd1234", false},
        {".~book.xlsx_abcd1234", false}, {".~xlsx-abcd1234", false},
    };
    for (const auto& c : cases) EXPECT_EQ(kesto::posix::IsTemporaryNameOf(c.candidate, name), c.is) << c.candidate;
}

// A file a dead writer left goes; a live writer's file, other names and
// what is not a regular file stay.
TEST(Placing, RemoveAbandonedTakesOnlyTheDeadWritersFiles) {
    TempDir dir;
    WriteBytes(dir / ".~book.xlsx-dead0001", "left by a killed save");
    WriteBytes(dir / ".~other.xlsx-dead0002", "another target's");
    WriteBytes(dir / "book.xlsx", "the target");
    fs::create_directory(dir / ".~book.xlsx-folder01");
    fs::create_symlink("book.xlsx", dir / ".~book.xlsx-symlink1");
    const int folder = ::open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    kesto::posix::NewFile live;
    ASSERT_EQ(live.Create(folder, "book.xlsx", false), 0);
    const std::string liveName = live.temporary();
    // A live writer in another process.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        kesto::posix::NewFile other;
        if (other.Create(folder, "book.xlsx", false) != 0) ::_exit(1);
        (void)!::write(ready[1], other.temporary().c_str(), other.temporary().size());
        ::pause();
        ::_exit(0);
    }
    char name[256] = {};
    ::close(ready[1]);
    ASSERT_GT(::read(ready[0], name, sizeof name - 1), 0);
    ::close(ready[0]);
    kesto::posix::RemoveAbandoned(folder, "book.xlsx");
    Names kept{".~book.xlsx-folder01", ".~book.xlsx-symlink1", ".~other.xlsx-dead0002", liveName, name, "book.xlsx"};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(NamesIn(dir.path()), kept);
    // Once its writer is killed, its file goes too.
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    kesto::posix::RemoveAbandoned(folder, "book.xlsx");
    EXPECT_FALSE(fs::exists(dir / name));
    EXPECT_TRUE(fs::exists(dir / liveName));
    live.Discard();
    EXPECT_FALSE(fs::exists(dir / liveName));
    ::close(folder);
}

// A save killed between linking its new file in under a temporary name
// and the rename: the next save onto the target removes what it left.
TEST(Placing, TheNextSaveRemovesWhatAKilledSaveLeft) {
    for (bool anonymous : {true, false}) {
        TempDir dir;
        const fs::path path = dir / "book.xlsx";
        WriteBytes(path, "earlier");
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            // Killed at the rename that would put it in place.
            Calls().renameat = [](int, const char*, int, const char*) -> int {
                ::raise(SIGKILL);
                return -1;
            };
            kesto::posix::ReplaceFile(
                path.string(), [](int fd, std::string* e) { return WriteThroughTable(fd, "killed save", e); }, nullptr,
                anonymous);
            ::_exit(1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        Names left = NamesIn(dir.path());
        ASSERT_EQ(left.size(), 2u);
        EXPECT_TRUE(kesto::posix::IsTemporaryNameOf(left[0], "book.xlsx")) << left[0];
        EXPECT_EQ(ReadBytes(path), "earlier");
        std::string reason;
        ASSERT_EQ(kesto::posix::ReplaceFile(
                      path.string(), [](int fd, std::string* e) { return WriteThroughTable(fd, "next save", e); },
                      &reason, anonymous),
                  Placed::kPlaced)
            << reason;
        EXPECT_EQ(NamesIn(dir.path()), Names{"book.xlsx"});
        EXPECT_EQ(ReadBytes(path), "next save");
    }
}

// --- Read-only files ------------------------------------------------------------

// The text and the page export to a read-only file: the open-failure
// message, result 0, the file as it was. Returns a description of what
// went otherwise, empty when all is as it should be.
std::string ExportToReadOnlyFiles(const fs::path& dir) {
    std::string wrong;
    const CStringArray fields = Array({"A"}), values = Array({"1"});
    for (const char* name : {"r.txt", "r.htm"}) {
        const fs::path path = dir / name;
        WriteBytes(path, "keep me");
        fs::permissions(path, fs::perms(0444));
        MessageCapture capture;
        CStringArray f = fields, v = values, lines;
        const int result = std::string(name) == "r.txt"
                               ? KestoExportToTxt(W(path.string()), _T("T"), &f, &v, nullptr, 1)
                               : KestoExportToHtml(W(path.string()), _T("T"), &lines, &f, &v);
        if (result != 0) wrong += std::string(name) + ": result " + std::to_string(result) + "; ";
        if (capture.messages().size() != 1 ||
            capture.messages()[0].text.find("access is denied") == std::string::npos)
            wrong += std::string(name) + ": not the open-failure message; ";
        if (ReadBytes(path) != "keep me") wrong += std::string(name) + ": rewritten; ";
    }
    return wrong;
}

TEST(ReadOnlyFile, RefusedByTheTextOutputFileWhoeverRuns) {
    TempDir dir;
    // As the tests run (as root, the mode alone refuses the file; as
    // another user, the system does).
    EXPECT_EQ(ExportToReadOnlyFiles(dir.path()), "") << "as user " << ::geteuid();
    if (::geteuid() != 0) return;
    // As an ordinary user, in a folder open to all.
    TempDir shared;
    fs::permissions(shared.path(), fs::perms(0777));
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        ::_exit(ExportToReadOnlyFiles(shared.path()).empty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// What a user whom the system lets write any file meets, seen by any user:
// the open succeeds and the file's mode says read-only.
TEST(ReadOnlyFile, TheModeDecidesForAWriterTheSystemLetsIn) {
    static FileCalls saved;
    saved = Calls();
    TempDir dir;
    const fs::path path = dir / "r.txt";
    WriteBytes(path, "keep me");
    Calls().fstat = [](int fd, struct stat* st) {
        const int r = saved.fstat(fd, st);
        if (r == 0 && S_ISREG(st->st_mode)) st->st_mode &= ~0222;
        return r;
    };
    CStdioFile file;
    CFileException error;
    const bool opened = file.Open(W(path.string()), CFile::modeCreate | CFile::modeWrite | CFile::typeText, &error);
    // Reading is not refused; a file the open makes is written whatever
    // its mode.
    HANDLE reader = CreateFileW(W(path.string()), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    CStdioFile made;
    const bool madeOpened = made.Open(W((dir / "new.txt").string()), CFile::modeCreate | CFile::modeWrite | CFile::typeText);
    HANDLE writer = CreateFileW(W(path.string()), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    const DWORD writerError = GetLastError();
    Calls() = saved;
    EXPECT_FALSE(opened);
    EXPECT_EQ(error.m_lOsError, ERROR_ACCESS_DENIED);
    EXPECT_EQ(error.m_cause, CFileException::accessDenied);
    EXPECT_EQ(ReadBytes(path), "keep me");
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
    EXPECT_TRUE(madeOpened);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(writerError, static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

}  // namespace
