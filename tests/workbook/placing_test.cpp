// The workbook writer's refusals and failures: every argument, option and
// cell it refuses (its result, its report, and nothing written), and the
// file at the path left as it was when the new one cannot be put there (a
// held target, a folder, read-only files and folders, a full disk,
// exhausted memory).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <atomic>
#include <functional>
#include <thread>
#include <limits>
#include <string>
#include <vector>

#include "tests/support.h"
#include "workbook/writer.h"

using kesto::test::NamesIn;
using kesto::test::ReadBytes;
using kesto::test::TempDir;
using kesto::test::WriteBytes;
namespace fs = std::filesystem;

namespace {

// Exit code by which a child says that it could not set up its surroundings. It has to stay apart
// from 0 (passed), from the numbers of the checks that the bodies return (1 to 11) and from the
// codes past 100 that InChild gives for a signal.
constexpr int kSkip = 77;

// Every report raised while it lives.
struct Reports {
    // One report, copied into strings of its own, so that a test can look at it after the handler
    // has returned and the writer's message is gone.
    struct Seen {
        int id, result;
        std::string text, english, path;
        long code;
        int error, step;
    };
    std::vector<Seen> seen;
    KestoMessageHandlerEx previous;
    // The handler gets this object's address as its context, so a Reports must stay where it was
    // made until its destructor puts the previous handler back.
    Reports() { previous = KestoSetMessageHandlerEx(&Take, this); }
    ~Reports() { KestoSetMessageHandlerEx(previous, nullptr); }
    // Static, since the handler is a plain function; `self` is the pointer that the constructor
    // registered. A report without a path is kept with an empty one, because CString is given the
    // path only when it is not null.
    static int Take(const KestoMessageInfo* info, void* self) {
        static_cast<Reports*>(self)->seen.push_back(
            {info->id, info->result, CString(info->text).ToUtf8(), CString(info->english).ToUtf8(),
             info->path ? CString(info->path).ToUtf8() : std::string(), info->code, info->error, info->step});
        return IDOK;
    }
};

// A table of texts whose workbook deflates poorly (so that it is large),
// the same every run.
struct Noisy {
    // Owns the characters that `fields` and `values` point into. The first `columns` texts are the
    // captions, the rest are the values record by record. A copy of a Noisy would still point into
    // the strings of the one it was copied from, so the helpers take it by reference.
    std::vector<std::string> texts;
    std::vector<const char*> fields, values;
    Noisy(size_t rows, size_t columns) {
        texts.reserve(rows * columns + columns);
        for (size_t c = 0; c < columns; ++c) texts.push_back("F" + std::to_string(c));
        // A xorshift generator with a fixed start. The start must not be 0, since shifts and
        // exclusive ors of 0 give 0 for ever.
        uint64_t x = 0x9E3779B97F4A7C15ull;
        for (size_t i = 0; i < rows * columns; ++i) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            char text[24];
            // Sixteen hex digits and the closing NUL take 17 of the 24 bytes. Each digit carries
            // four bits of noise in eight bits of text, so packing can bring a value down to about
            // 8 bytes but hardly below.
            std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(x));
            texts.push_back(text);
        }
        // The pointers are taken after the last push_back: a vector that grows moves its strings,
        // and a short one such as "F0" may hold its characters inside the string object, so that
        // earlier pointers would dangle.
        for (size_t c = 0; c < columns; ++c) fields.push_back(texts[c].c_str());
        for (size_t i = columns; i < texts.size(); ++i) values.push_back(texts[i].c_str());
    }
    kesto::WorkbookTable Table() const {
        // The table borrows the pointer arrays of this object, which must therefore outlive the
        // write.
        kesto::WorkbookTable t;
        t.fields = fields.data();
        t.fieldCount = static_cast<ptrdiff_t>(fields.size());
        t.values = values.data();
        t.valueCount = static_cast<ptrdiff_t>(values.size());
        return t;
    }
};

// A call such as Write(path, Noisy(10, 2)) is sound because the temporary lives until the whole
// expression has ended, after the workbook is written.
int Write(const fs::path& path, const Noisy& table, const KestoCWorkbookOptions* options = nullptr) {
    return kesto::WriteWorkbook(path.c_str(), table.Table(), options);
}

// Runs `body` in a child process with mounts of its own, so that it may
// mount small file systems nobody else sees; its exit code (kSkip when
// there are no private mounts here: not root, or no unshare).
int InChild(const std::function<int()>& body, bool privateMounts) {
    // Output still waiting in the stdio buffers would be copied into the child with the rest of
    // its memory, so it is written out before the fork.
    fflush(nullptr);
    pid_t child = ::fork();
    if (child < 0) return kSkip;
    // The child leaves through _exit and does not return into the test: its copies of the test's
    // locals, the TempDir among them, are not destroyed, and the folder stays for the parent. A
    // failed EXPECT in here would not reach the parent either, which is why the bodies return the
    // number of the check that failed.
    if (child == 0) {
        // The order matters. The child first gets a mount namespace of its own, then marks every
        // mount in it private; where the root is mounted as shared, a new mount would otherwise
        // spread back to the parent's namespace.
        if (privateMounts &&
            (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0))
            ::_exit(kSkip);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by a signal gives 100 plus the signal's number, for example 106 for SIGABRT
    // (6), which no check number nor kSkip can be mistaken for.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// What stands at the path before a write that must fail. It is no zip archive, so a replaced or
// partly overwritten file shows at once in the comparison.
const char kEarlier[] = "an earlier workbook";

// --- Placing ---------------------------------------------------------------

TEST(WorkbookPlacing, AHeldTargetIsNotReplaced) {
    TempDir dir;
    const fs::path path = dir / "book.xlsx";
    WriteBytes(path, kEarlier);
    // Another program holds it as the library's own text files do.
    const int held = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // A flock lock belongs to the open file description, not to the process, so this one conflicts
    // with a separate open of the path in the same process, and no second program is needed.
    // Closing the descriptor after the write lets the lock go.
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    Reports reports;
    EXPECT_EQ(Write(path, Noisy(10, 2)), KESTO_C_NOT_SAVED);
    ::close(held);
    // An ASSERT, since the next line reads the first report and there must be one.
    ASSERT_EQ(reports.seen.size(), 1u);
    const auto& r = reports.seen[0];
    EXPECT_EQ(r.id, KESTO_MESSAGE_TARGET_IN_USE);
    EXPECT_EQ(r.result, KESTO_C_NOT_SAVED);
    EXPECT_EQ(r.path, path.string());
    EXPECT_EQ(r.step, KESTO_SAVE_STEP_TARGET);
    EXPECT_EQ(r.error, EWOULDBLOCK);
    EXPECT_EQ(r.code, ERROR_SHARING_VIOLATION);
    EXPECT_EQ(r.text, "WriteWorkbook: the workbook was not written: " + path.string() +
                          ": the file is being used by another program");
    EXPECT_EQ(ReadBytes(path), kEarlier);
    // The folder's names are compared as well as the file's bytes: a temporary file left behind by
    // the refused write would appear here.
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"book.xlsx"});
    // Once it is let go, the workbook replaces it.
    EXPECT_EQ(Write(path, Noisy(10, 2)), KESTO_C_SUCCESS);
    // A workbook is a zip archive, whose first two bytes are "PK"; the earlier text begins
    // otherwise.
    EXPECT_EQ(ReadBytes(path).substr(0, 2), "PK");
}

// What stands at the path, or where it leads: each failure's step, errno
// and code, and nothing changed.
TEST(WorkbookPlacing, WhatCannotBeReplaced) {
    TempDir dir;
    fs::create_directories(dir / "folder.xlsx");
    WriteBytes(dir / "readonly.xlsx", kEarlier);
    // Replacing a file by a rename needs write permission on its folder, not on the file, so the
    // system alone would not protect this one. The test makes no exception for root, whom the
    // permission bits do not stop, so the refusal has to come from looking at the bits.
    fs::permissions(dir / "readonly.xlsx", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    struct Case {
        std::string name;
        // An error of 0 stands for a refusal in which no system call failed: the folder and the
        // read-only file are recognised by what they are. The missing parent folder does come from
        // a failed call and brings its ENOENT along.
        int step, error;
        long code;
    } cases[] = {
        {"folder.xlsx", KESTO_SAVE_STEP_NOT_REGULAR, 0, ERROR_ACCESS_DENIED},
        {"readonly.xlsx", KESTO_SAVE_STEP_READ_ONLY, 0, ERROR_ACCESS_DENIED},
        {"missing/book.xlsx", KESTO_SAVE_STEP_FOLDER, ENOENT, ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reports reports;
        EXPECT_EQ(Write(dir / c.name, Noisy(3, 2)), KESTO_C_NOT_SAVED);
        ASSERT_EQ(reports.seen.size(), 1u);
        EXPECT_EQ(reports.seen[0].id, KESTO_MESSAGE_WORKBOOK_NOT_WRITTEN);
        EXPECT_EQ(reports.seen[0].english, "The workbook file cannot be written or put in place.");
        EXPECT_EQ(reports.seen[0].step, c.step);
        EXPECT_EQ(reports.seen[0].error, c.error);
        EXPECT_EQ(reports.seen[0].code, c.code);
        EXPECT_EQ(reports.seen[0].path, (dir / c.name).string());
    }
    EXPECT_TRUE(fs::is_empty(dir / "folder.xlsx"));
    EXPECT_EQ(ReadBytes(dir / "readonly.xlsx"), kEarlier);
    // Also shows that the folder "missing" was not made on the way.
    EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"folder.xlsx", "readonly.xlsx"}));
}

// A folder that may not be written: by its permissions (for a user other
// than root, who may write any), and by its read-only file system.
TEST(WorkbookPlacing, ReadOnlyFolders) {
    TempDir dir;
    fs::create_directories(dir / "locked");
    WriteBytes(dir / "locked" / "book.xlsx", kEarlier);
    // The file itself is open to everybody, so that the folder's permissions are all that can
    // stand in the way; otherwise the write would end at the READ_ONLY step and not at CREATE.
    fs::permissions(dir / "locked" / "book.xlsx", fs::perms::all);
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const bool root = ::geteuid() == 0;
    int code = InChild(
        [&] {
            // Root passes over permission bits, so the child gives up its rights for good by
            // changing the real, effective and saved user. This happens in the child because the
            // parent still needs its rights afterwards.
            if (root && ::setresuid(65534, 65534, 65534) != 0) return kSkip;
            Reports reports;
            if (Write(dir / "locked" / "book.xlsx", Noisy(3, 2)) != KESTO_C_NOT_SAVED) return 1;
            // The count is tested first, so that seen[0] is read only when there is exactly one
            // report.
            if (reports.seen.size() != 1 || reports.seen[0].step != KESTO_SAVE_STEP_CREATE ||
                reports.seen[0].error != EACCES || reports.seen[0].code != ERROR_ACCESS_DENIED)
                return 2;
            if (Write(dir / "locked" / "new.xlsx", Noisy(3, 2)) != KESTO_C_NOT_SAVED) return 3;
            return 0;
        },
        false);
    // Put back before the assertions, since a failing ASSERT returns from the test at once and a
    // folder without write permission could not be emptied by an ordinary user.
    fs::permissions(dir / "locked", fs::perms::owner_all);
    // Unlike the parts that need mounts, this one counts a child that could not be set up as a
    // failure.
    ASSERT_NE(code, kSkip) << "cannot run as nobody";
    EXPECT_EQ(code, 0) << "check " << code << " failed";
    EXPECT_EQ(ReadBytes(dir / "locked" / "book.xlsx"), kEarlier);
    EXPECT_EQ(NamesIn(dir / "locked"), std::vector<std::string>{"book.xlsx"});

    fs::create_directories(dir / "ro");
    code = InChild(
        [&] {
            const fs::path ro = dir / "ro";
            // The mount lives in the child's own namespace and goes away with it, so nothing has
            // to be unmounted, and the parent sees an empty folder throughout.
            if (::mount("tmpfs", ro.c_str(), "tmpfs", 0, "size=64k") != 0) return kSkip;
            // The earlier file has to be written before the remount below, after which nothing can
            // be created here.
            WriteBytes(ro / "book.xlsx", kEarlier);
            if (::mount(nullptr, ro.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) return kSkip;
            Reports reports;
            if (Write(ro / "book.xlsx", Noisy(3, 2)) != KESTO_C_NOT_SAVED) return 1;
            if (Write(ro / "new.xlsx", Noisy(3, 2)) != KESTO_C_NOT_SAVED) return 2;
            if (reports.seen.size() != 2) return 3;
            // The file there is read-only as its file system is; a new one
            // cannot be made.
            if (reports.seen[0].step != KESTO_SAVE_STEP_READ_ONLY || reports.seen[0].error != EROFS) return 4;
            // The existing file is refused when it is looked at, the new one only when something
            // is to be created beside it; both carry EROFS, although the steps differ.
            if (reports.seen[1].step != KESTO_SAVE_STEP_CREATE || reports.seen[1].error != EROFS ||
                reports.seen[1].code != ERROR_ACCESS_DENIED)
                return 5;
            if (ReadBytes(ro / "book.xlsx") != kEarlier) return 6;
            if (NamesIn(ro) != std::vector<std::string>{"book.xlsx"}) return 7;
            return 0;
        },
        true);
    if (code == kSkip) GTEST_SKIP() << "no private mounts here (needs root and unshare)";
    EXPECT_EQ(code, 0) << "check " << code << " failed";
}

// A full disk: the write fails, the earlier file is as it was, and nothing
// is left beside it, however full the disk is.
TEST(WorkbookPlacing, FullDisk) {
    TempDir dir;
    fs::create_directories(dir / "full");
    // The large table has 4000 * 4 = 16000 values with some 8 bytes of noise each, about 128000
    // bytes even when packed well, which cannot fit into the 65536 bytes of the disk below. The
    // small one has a single value and fits, as the last check confirms.
    const Noisy large(4000, 4), small(1, 1);
    int code = InChild(
        [&] {
            const fs::path full = dir / "full";
            if (::mount("tmpfs", full.c_str(), "tmpfs", 0, "size=64k") != 0) return kSkip;
            WriteBytes(full / "book.xlsx", kEarlier);
            Reports reports;
            if (Write(full / "book.xlsx", large) != KESTO_C_NOT_SAVED) return 1;
            if (reports.seen.size() != 1) return 2;
            const auto& r = reports.seen[0];
            // The step must be WRITE: creating the new file still succeeds on this nearly empty
            // disk, and the room runs out while its content is written.
            if (r.id != KESTO_MESSAGE_WORKBOOK_NOT_WRITTEN || r.step != KESTO_SAVE_STEP_WRITE || r.error != ENOSPC ||
                r.code != ERROR_DISK_FULL)
                return 3;
            if (r.text.find(": the file cannot be written: ") == std::string::npos) return 4;
            if (ReadBytes(full / "book.xlsx") != kEarlier) return 5;
            // The partly written file has to be gone, or it would go on filling the disk.
            if (NamesIn(full) != std::vector<std::string>{"book.xlsx"}) return 6;
            // Filled to the last byte: not even a small workbook.
            {
                std::FILE* filler = std::fopen((full / "filler").c_str(), "wb");
                // fputc gathers bytes in a buffer and gives EOF only when writing that buffer out
                // fails, so the loop ends once the disk takes no more.
                while (filler && std::fputc('f', filler) != EOF) {
                }
                if (filler) std::fclose(filler);
            }
            // Both ways into a full disk: over an earlier file, and at a path where nothing stands
            // yet.
            if (Write(full / "book.xlsx", small) != KESTO_C_NOT_SAVED) return 7;
            if (Write(full / "new.xlsx", small) != KESTO_C_NOT_SAVED) return 8;
            if (ReadBytes(full / "book.xlsx") != kEarlier) return 9;
            if (NamesIn(full) != (std::vector<std::string>{"book.xlsx", "filler"})) return 10;
            // With room again, it is written.
            fs::remove(full / "filler");
            // The same table at the same path now succeeds, so the failure above was due to the
            // missing room and to nothing the earlier attempts left behind.
            if (Write(full / "book.xlsx", small) != KESTO_C_SUCCESS) return 11;
            return 0;
        },
        true);
    if (code == kSkip) GTEST_SKIP() << "no private mounts here (needs root and unshare)";
    EXPECT_EQ(code, 0) << "check " << code << " failed";
}

// Exhausted memory at each of the writer's allocations in turn: the call
// says so, and the earlier file is as it was; past the last, it writes.
TEST(WorkbookPlacing, ExhaustedMemoryAtEachAllocation) {
    if (kesto::test::kSanitized) GTEST_SKIP() << "the sanitizers' allocator aborts on a failed allocation";
    TempDir dir;
    const fs::path path = dir / "book.xlsx";
    WriteBytes(path, kEarlier);
    const Noisy table(300, 3);
    bool written = false;
    // Each round lets a later allocation fail. If the writer made 40, rounds 1 to 40 would fail
    // and round 41 would run through, set `written` and so end the loop. The bound of 200 keeps a
    // writer that never succeeds from looping for ever.
    for (long nth = 1; nth < 200 && !written; ++nth) {
        SCOPED_TRACE(nth);
        int result;
        {
            // The failure is in force only inside this block. The checks after it read files and
            // build strings, which allocate too and must not be the ones to fail.
            auto failure = kesto::test::AllocationFailure::Nth(nth);
            result = Write(path, table);
            // The nth allocation was never reached, so the writer had all the memory it asked for
            // and must have succeeded. The `continue` also passes over the checks below, which
            // expect the earlier file.
            if (!failure.failed()) {
                EXPECT_EQ(result, KESTO_C_SUCCESS);
                written = true;
                continue;
            }
        }
        EXPECT_EQ(result, KESTO_C_NO_MEMORY);
        EXPECT_EQ(ReadBytes(path), kEarlier);
        EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"book.xlsx"});
    }
    // Fails if every one of the 199 rounds hit a failed allocation, in which case the loop did not
    // reach the writer's last one.
    EXPECT_TRUE(written);
}

// Writers on several threads at once: each of its own file, and several on
// one path, where each either puts its whole file in place or finds the
// path held; the file there is always a whole workbook.
TEST(WorkbookPlacing, ThreadsWriteAtOnce) {
    TempDir dir;
    const Noisy table(2000, 4);
    std::vector<std::thread> threads;
    // `held` counts each KESTO_C_NOT_SAVED, and `other` takes whatever is neither that nor
    // success, so the three together account for every call.
    std::atomic<int> written{0}, held{0}, other{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 3; ++i) {
                // Threads 0 to 3 have a path each, which no other thread touches; threads 4 to 7
                // contend for the shared one.
                const fs::path path = t < 4 ? dir / ("own" + std::to_string(t) + ".xlsx") : dir / "shared.xlsx";
                const int result = Write(path, table);
                (result == KESTO_C_SUCCESS ? written : result == KESTO_C_NOT_SAVED ? held : other)++;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(other.load(), 0);
    // Four threads with three writes each make 12 on paths of their own, where nobody else can
    // hold the target, and at least one of the 12 writes to the shared path gets through.
    EXPECT_GE(written.load(), 13);  // every own file, and the shared one at least once
    // Eight threads with three writes each.
    EXPECT_EQ(written.load() + held.load(), 24);
    for (const std::string& name : NamesIn(dir.path())) {
        const std::string bytes = ReadBytes(dir / name);
        EXPECT_EQ(bytes.substr(0, 4), std::string("PK\x03\x04", 4)) << name;
        // Every file comes from the same table, so each must be as long as the first; a file cut
        // short or mixed from two writers would most likely differ.
        EXPECT_EQ(ReadBytes(dir / "own0.xlsx").size(), bytes.size()) << name;
    }
    // Four own files and the shared one; any temporary file left over would make it more.
    EXPECT_EQ(NamesIn(dir.path()).size(), 5u);
}

// --- Refusals ----------------------------------------------------------------

struct Refusal {
    const char* what;
    int result;
    int id;
    std::string text;  // after "WriteWorkbook: "
};

// Each refusal before anything is written: its result, its report, and the
// earlier file as it was.
void ExpectRefused(const Refusal& r, const std::function<int(const char* path)>& call) {
    // Names the case in every failure below. An ASSERT that fails in this helper returns to the
    // caller's loop, which goes on with the next case.
    SCOPED_TRACE(r.what);
    TempDir dir;
    const fs::path path = dir / "book.xlsx";
    WriteBytes(path, kEarlier);
    // Installed after the folder and the earlier file are ready, so that it records what the
    // refused call reports.
    Reports reports;
    EXPECT_EQ(call(path.c_str()), r.result);
    ASSERT_EQ(reports.seen.size(), 1u);
    EXPECT_EQ(reports.seen[0].result, r.result);
    EXPECT_EQ(reports.seen[0].id, r.id);
    EXPECT_EQ(reports.seen[0].text, "WriteWorkbook: " + r.text);
    EXPECT_NE(reports.seen[0].english, "");
    EXPECT_EQ(ReadBytes(path), kEarlier);
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"book.xlsx"});
}

TEST(WorkbookRefusals, TheTableAndItsTexts) {
    const char* two[] = {"A", "B"};
    const char* values[] = {"1", "2", "3", "4"};
    // Builds a table from bare pointers and counts without checking that they agree, since several
    // cases need them not to.
    auto table = [&](const char* const* fields, ptrdiff_t fieldCount, const char* const* v, ptrdiff_t count) {
        kesto::WorkbookTable t;
        t.fields = fields;
        t.fieldCount = fieldCount;
        t.values = v;
        t.valueCount = count;
        return t;
    };
    // The inner function keeps its own copy of the table, so it can be called after this one has
    // returned; the arrays behind the pointers are the test's locals and last longer.
    auto texts = [&](const kesto::WorkbookTable& t) {
        return [t](const char* path) { return kesto::WriteWorkbook(path, t, nullptr); };
    };
    const char* nullValue[] = {"1", nullptr};
    // C3 opens a two-byte character and the text ends after it, so the fault lies at byte 1. The
    // value has index 3; with two fields that is record 3 / 2 + 1 = 2 and field 3 % 2 + 1 = 2, as
    // the report counts them.
    const char* badValue[] = {"1", "2", "3", "a\xC3"};
    // These three bytes would encode the surrogate U+D800, which UTF-8 does not allow; the fault
    // is counted from the character's first byte.
    const char* badField[] = {"A", "\xED\xA0\x80"};
    // C0 AF is "/" (2F) spread over two bytes, a form that UTF-8 forbids because the character has
    // a shorter one.
    const char* overlong[] = {"\xC0\xAF", "B"};
    // One unit past the longest text that a cell holds, 32767; each "x" is one UTF-16 unit.
    const std::string tooLong(32768, 'x');
    const char* longValue[] = {"1", tooLong.c_str()};
    // One field more than a sheet has columns.
    std::vector<const char*> manyFields(16385, "F");
    const char* oneValue[] = {"1"};
    const std::vector<std::pair<Refusal, kesto::WorkbookTable>> cases = {
        {{"no field", KESTO_C_FIELD_MISMATCH, KESTO_MESSAGE_FIELD_MISMATCH, "the table has no field"},
         table(two, 0, nullptr, 0)},
        {{"a partial record", KESTO_C_FIELD_MISMATCH, KESTO_MESSAGE_FIELD_MISMATCH,
          "3 values are no whole number of records of 2 fields"},
         table(two, 2, values, 3)},
        {{"a negative field count", KESTO_C_NEGATIVE_COUNT, KESTO_MESSAGE_OTHER, "the count of fields is -1"},
         table(two, -1, values, 4)},
        {{"a negative value count", KESTO_C_NEGATIVE_COUNT, KESTO_MESSAGE_OTHER, "the count of values is -2"},
         table(two, 2, values, -2)},
        {{"null fields", KESTO_C_NULL_ARGUMENT, KESTO_MESSAGE_OTHER, "fields is null, its count 2"},
         table(nullptr, 2, values, 4)},
        {{"null values", KESTO_C_NULL_ARGUMENT, KESTO_MESSAGE_OTHER, "the table's values are null, their count 4"},
         table(two, 2, nullptr, 4)},
        {{"a null value", KESTO_C_NULL_ARGUMENT, KESTO_MESSAGE_OTHER, "values[1] (record 1, field 2) is null"},
         table(two, 2, nullValue, 2)},
        {{"a value not UTF-8", KESTO_C_INVALID_UTF8, KESTO_MESSAGE_OTHER,
          "values[3] (record 2, field 2) is not valid UTF-8 (byte 1)"},
         table(two, 2, badValue, 4)},
        {{"a caption not UTF-8 (a surrogate)", KESTO_C_INVALID_UTF8, KESTO_MESSAGE_OTHER,
          "fields[1] is not valid UTF-8 (byte 0)"},
         table(badField, 2, values, 4)},
        {{"an overlong form", KESTO_C_INVALID_UTF8, KESTO_MESSAGE_OTHER, "fields[0] is not valid UTF-8 (byte 0)"},
         table(overlong, 2, values, 4)},
        {{"a text longer than a cell", KESTO_C_TABLE_TOO_LARGE, KESTO_MESSAGE_TABLE_TOO_LARGE,
          "values[1] (record 1, field 2) is 32768 UTF-16 units long; a cell holds at most 32767"},
         table(two, 2, longValue, 2)},
        {{"more fields than a sheet", KESTO_C_TABLE_TOO_LARGE, KESTO_MESSAGE_TABLE_TOO_LARGE,
          "the table has 16385 fields; a sheet takes at most 16384"},
         table(manyFields.data(), 16385, nullptr, 0)},
    };
    for (const auto& [refusal, t] : cases) ExpectRefused(refusal, texts(t));
    // Null path.
    Reports reports;
    EXPECT_EQ(kesto::WriteWorkbook(nullptr, table(two, 2, values, 4), nullptr), KESTO_C_NULL_ARGUMENT);
    ASSERT_EQ(reports.seen.size(), 1u);
    EXPECT_EQ(reports.seen[0].text, "WriteWorkbook: the path is null");
    (void)oneValue;
}

TEST(WorkbookRefusals, TypedCells) {
    const char* fields[] = {"A"};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Cell {
        Refusal refusal;
        KestoCCell cell;
    };
    // A cell is given as its kind, decimals, number, text and the text's length in bytes. The
    // dates stand just outside the range: 60.5 is still before day 61, and 2958466 is the day
    // after 2958465. In "ab\xF5" the byte at offset 2 can begin no UTF-8 character.
    const Cell cases[] = {
        {{"a kind that is none", KESTO_C_INVALID_OPTION, KESTO_MESSAGE_INVALID_OPTION,
          "cells[0] (record 1, field 1) has the kind 6, which is none"},
         {6, 0, 0, nullptr, 0}},
        {{"NaN", KESTO_C_INVALID_OPTION, KESTO_MESSAGE_INVALID_OPTION,
          "cells[0] (record 1, field 1) is a number that is not finite"},
         {KESTO_C_CELL_NUMBER, -1, nan, nullptr, 0}},
        {{"infinity", KESTO_C_INVALID_OPTION, KESTO_MESSAGE_INVALID_OPTION,
          "cells[0] (record 1, field 1) is a number that is not finite"},
         {KESTO_C_CELL_NUMBER, 0, -inf, nullptr, 0}},
        {{"decimals past 30", KESTO_C_INVALID_OPTION, KESTO_MESSAGE_INVALID_OPTION,
          "cells[0] (record 1, field 1) asks for 31 decimals (-1 to 30)"},
         {KESTO_C_CELL_NUMBER, 31, 1, nullptr, 0}},
        {{"decimals below -1", KESTO_C_INVALID_OPTION, KESTO_MESSAGE_INVALID_OPTION,
          "cells[0] (record 1, field 1) asks for -2 decimals (-1 to 30)"},
         {KESTO_C_CELL_NUMBER, -2, 1, nullptr, 0}},
        {{"a date before 1900-03-01", KESTO_C_INVALID_OPTION, KESTO_MESSAGE_INVALID_OPTION,
          "cells[0] (record 1, field 1) is a date out of range (from 61, 1900-03-01, to 2958465, 9999-12-31)"},
         {KESTO_C_CELL_DATE, 0, 60.5, nullptr, 0}},
        {{"a date-time past 9999", KESTO_C_INVALID_OPTION, KESTO_MESSAGE_INVALID_OPTION,
          "cells[0] (record 1, field 1) is a date out of range (from 61, 1900-03-01, to 2958465, 9999-12-31)"},
         {KESTO_C_CELL_DATETIME, 0, 2958466, nullptr, 0}},
        {{"a boolean of NaN", KESTO_C_INVALID_OPTION, KESTO_MESSAGE_INVALID_OPTION,
          "cells[0] (record 1, field 1) is a boolean whose number is not finite"},
         {KESTO_C_CELL_BOOLEAN, 0, nan, nullptr, 0}},
        {{"a text of null", KESTO_C_NULL_ARGUMENT, KESTO_MESSAGE_OTHER,
          "cells[0] (record 1, field 1) is a text of 2 bytes whose pointer is null"},
         {KESTO_C_CELL_TEXT, 0, 0, nullptr, 2}},
        {{"a text not UTF-8", KESTO_C_INVALID_UTF8, KESTO_MESSAGE_OTHER,
          "cells[0] (record 1, field 1) is not valid UTF-8 (byte 2)"},
         {KESTO_C_CELL_TEXT, 0, 0, "ab\xF5", 3}},
    };
    for (const Cell& c : cases) {
        ExpectRefused(c.refusal, [&](const char* path) {
            kesto::WorkbookTable t;
            t.fields = fields;
            t.fieldCount = 1;
            // The cell takes the place of `values`, which this table leaves unset; `valueCount`
            // then counts cells.
            t.cells = &c.cell;
            t.valueCount = 1;
            return kesto::WriteWorkbook(path, t, nullptr);
        });
    }
}

TEST(WorkbookRefusals, Options) {
    const char* fields[] = {"A", "B"};
    const char* values[] = {"1", "2"};
    // The first kind is valid and the second is not, so the report has to name index 1.
    const int badKinds[] = {KESTO_C_COLUMN_DATE, 4};
    // Stands for options with one more member at the end. The known options come first, so a
    // pointer to them is also a pointer to the whole; the 8 bytes of the double bring the size
    // from 40 to 48.
    struct Bigger {
        KestoCWorkbookOptions options;
        double later;
    };
    struct Case {
        Refusal refusal;
        // Spoils one member of otherwise default options, so that the refusal can have no other
        // cause.
        std::function<void(KestoCWorkbookOptions&)> set;
    };
    // The flags 33 are 32 + 1, and one bit outside the known set is enough for a refusal. The
    // width of NaN has a case to itself because NaN is neither below 0 nor above 255, and two such
    // comparisons alone would let it pass.
    const std::vector<Case> cases = {
        {{"a size too small", KESTO_C_INVALID_OPTION, KESTO_MESSAGE_INVALID_OPTION,
          "options->size is 8; the options take 40 bytes (sizeof(KestoCWorkbookOptions))"},
         [](KestoCWorkbookOptions& o) { o.size = 8; }},
        {{"a flag that is none", KESTO_C_INVALID_OPTION, KESTO_MESSAGE_INVALID_OPTION,
          "options->flags is 33, with a bit outside the KESTO_C_WORKBOOK_ flags"},
         [](KestoCWorkbookOptions& o) { o.flags = 33; }},
        {{"a kind that is none", KESTO_C_INVALID_OPTION, KESTO_MESSAGE_INVALID_OPTION,
          "options->column_kinds[1] is 4, which is no KestoCColumnKind"},
         [&](KestoCWorkbookOptions& o) { o.column_kinds = badKinds; }},
        {{"a negative width", KESTO_C_INVALID_OPTION, KESTO_MESSAGE_INVALID_OPTION,
          "options->max_column_width is -1.000000; a column is 0 to 255 characters wide (0: 60)"},
         [](KestoCWorkbookOptions& o) { o.max_column_width = -1; }},
        {{"a width past 255", KESTO_C_INVALID_OPTION, KESTO_MESSAGE_INVALID_OPTION,
          "options->max_column_width is 256.000000; a column is 0 to 255 characters wide (0: 60)"},
         [](KestoCWorkbookOptions& o) { o.max_column_width = 256; }},
        {{"a width of NaN", KESTO_C_INVALID_OPTION, KESTO_MESSAGE_INVALID_OPTION,
          "options->max_column_width is nan; a column is 0 to 255 characters wide (0: 60)"},
         [](KestoCWorkbookOptions& o) { o.max_column_width = std::nan(""); }},
        {{"a sheet name too long", KESTO_C_INVALID_OPTION, KESTO_MESSAGE_INVALID_OPTION,
          "options->sheet_name \"12345678901234567890123456789012\" is no sheet name: it is 32 characters long; "
          "a sheet name has at most 31"},
         [](KestoCWorkbookOptions& o) { o.sheet_name = "12345678901234567890123456789012"; }},
        {{"a sheet name with a slash", KESTO_C_INVALID_OPTION, KESTO_MESSAGE_INVALID_OPTION,
          "options->sheet_name \"a/b\" is no sheet name: it holds \"/\", which a sheet name may not"},
         [](KestoCWorkbookOptions& o) { o.sheet_name = "a/b"; }},
        {{"an empty sheet name", KESTO_C_INVALID_OPTION, KESTO_MESSAGE_INVALID_OPTION,
          "options->sheet_name \"\" is no sheet name: it is empty"},
         [](KestoCWorkbookOptions& o) { o.sheet_name = ""; }},
        {{"a sheet name not UTF-8", KESTO_C_INVALID_UTF8, KESTO_MESSAGE_OTHER,
          "options->sheet_name is not valid UTF-8 (byte 1)"},
         [](KestoCWorkbookOptions& o) { o.sheet_name = "a\xFF"; }},
    };
    for (const Case& c : cases) {
        ExpectRefused(c.refusal, [&](const char* path) {
            KestoCWorkbookOptions options = KESTO_C_WORKBOOK_OPTIONS_INIT;
            c.set(options);
            kesto::WorkbookTable t;
            t.fields = fields;
            t.fieldCount = 2;
            t.values = values;
            t.valueCount = 2;
            return kesto::WriteWorkbook(path, t, &options);
        });
    }
    // A later header's larger options: its members past these at 0 are
    // the defaults; one set is refused. Under ALL_TEXT the kinds are not read.
    kesto::WorkbookTable t;
    t.fields = fields;
    t.fieldCount = 2;
    t.values = values;
    t.valueCount = 2;
    TempDir dir;
    // The braces set everything to 0, the added member too. Apart from its size, this also shows
    // that options of zeros are accepted without the INIT macro.
    Bigger bigger{};
    bigger.options.size = sizeof bigger;
    EXPECT_EQ(kesto::WriteWorkbook((dir / "a.xlsx").c_str(), t, &bigger.options), KESTO_C_SUCCESS);
    // The same options as in the successful call but for this member, so the refusal that follows
    // must come from it.
    bigger.later = 1;
    ExpectRefused({"a member this library does not know", KESTO_C_INVALID_OPTION, KESTO_MESSAGE_INVALID_OPTION,
                   "options->size is 48 and a member past the 40 bytes this library knows is set"},
                  [&](const char* path) { return kesto::WriteWorkbook(path, t, &bigger.options); });
    KestoCWorkbookOptions text = KESTO_C_WORKBOOK_OPTIONS_INIT;
    text.flags = KESTO_C_WORKBOOK_ALL_TEXT;
    // The array that was refused above for its second kind; the call succeeds with it here because
    // of the flag.
    text.column_kinds = badKinds;
    EXPECT_EQ(kesto::WriteWorkbook((dir / "b.xlsx").c_str(), t, &text), KESTO_C_SUCCESS);
}

}  // namespace
