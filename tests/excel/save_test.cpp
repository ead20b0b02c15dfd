// The workbook export's save under faults: a full disk at the target and in
// /tmp, a save killed halfway, a text export started on the same path while
// a save runs, and the longest file names.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <thread>

#include "frame/kesto.h"
#include "tests/support.h"
#include "tests/witness.h"

using kesto::test::Array;
using kesto::test::MessageCapture;
using kesto::test::NamesIn;
using kesto::test::ReadBytes;
using kesto::test::TempDir;
using kesto::test::W;
using kesto::test::WriteBytes;
namespace fs = std::filesystem;

namespace {

constexpr int kSkip = 77;

// A table of `rows` x `columns` texts that deflate poorly (so that its
// workbook is large), the same every run.
struct Table {
    CStringArray fields, values;
};
Table Noisy(int rows, int columns) {
    Table t;
    for (int c = 0; c < columns; ++c) t.fields.Add(CString(_T("F")) + CString::FromUtf8(std::to_string(c)));
    t.values.Reserve(static_cast<INT_PTR>(rows) * columns);
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < rows * columns; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        char text[24];
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(x));
        t.values.Add(CString::FromUtf8(text));
    }
    return t;
}

int Export(const std::string& path, Table& t) {
    return KestoExportToExcel(W(path), &t.fields, &t.values, nullptr, nullptr, 0, 0);
}

// Runs `body` in a child process with mounts of its own (a private mount
// namespace), so that it may mount small file systems that nobody else
// sees. The child's exit code: 0 when all was well, kSkip when there are
// no private mounts here (not root, or no unshare), else the number of the
// check that failed.
int InPrivateMounts(const std::function<int()>& body) {
    fflush(nullptr);
    pid_t child = ::fork();
    if (child < 0) return kSkip;
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            ::_exit(kSkip);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

bool MountTmpfs(const fs::path& at, const char* size) {
    std::string options = std::string("size=") + size;
    return ::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

// Fills the file system of `folder` to the last byte.
void Fill(const fs::path& folder) {
    std::ofstream out(folder / "filler", std::ios::binary);
    std::string block(4096, 'f');
    while (out.write(block.data(), block.size())) {
    }
    out.close();
    std::ofstream bytes(folder / "filler2", std::ios::binary);
    while (bytes.put('f')) {
    }
}

bool HaveReader() { return std::system("/usr/bin/python3 -c 'import openpyxl' 2>/dev/null") == 0; }

// openpyxl's extent of the first sheet ("extent ROWS COLUMNS"), or the
// reader's complaint.
std::string Extent(const fs::path& file) {
    std::string command = "/usr/bin/python3 '" KESTO_READ_XLSX "' '" + file.string() + "' --extent 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string all;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) all.append(buffer, n);
    pclose(pipe);
    while (!all.empty() && all.back() == '\n') all.pop_back();
    return all;
}

// A folder too full for the workbook: the save fails, the earlier file is
// as it was, and nothing is left beside it.
TEST(WorkbookSave, FullTargetFolder) {
    TempDir dir;
    fs::create_directories(dir / "full");
    Table t = Noisy(4000, 4);
    int code = InPrivateMounts([&] {
        if (!MountTmpfs(dir / "full", "64k")) return kSkip;
        WriteBytes(dir / "full" / "book.xlsx", "an earlier workbook");
        if (Export((dir / "full" / "book.xlsx").string(), t) != -100) return 1;
        if (ReadBytes(dir / "full" / "book.xlsx") != "an earlier workbook") return 2;
        if (NamesIn(dir / "full") != std::vector<std::string>{"book.xlsx"}) return 3;
        // And with the folder filled to the last byte: not even a small
        // workbook, and a new one is not made at all.
        Fill(dir / "full");
        Table small = Noisy(1, 1);
        if (Export((dir / "full" / "book.xlsx").string(), small) != -100) return 4;
        if (Export((dir / "full" / "new.xlsx").string(), small) != -100) return 5;
        if (ReadBytes(dir / "full" / "book.xlsx") != "an earlier workbook") return 6;
        if (NamesIn(dir / "full") != std::vector<std::string>{"book.xlsx", "filler", "filler2"}) return 7;
        return 0;
    });
    if (code == kSkip) GTEST_SKIP() << "no private mounts here (needs root and unshare)";
    EXPECT_EQ(code, 0) << "check " << code << " failed";
}

// With /tmp full the save still succeeds: nothing of it goes there.
TEST(WorkbookSave, FullTmpIsNotUsed) {
    TempDir dir;
    WriteBytes(dir / "book.xlsx", "an earlier workbook");
    Table t = Noisy(4000, 4);
    int code = InPrivateMounts([&] {
        // The test folder lies under /tmp: it is reached through a
        // descriptor once a small, full file system covers /tmp.
        int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
        if (folder < 0 || !MountTmpfs("/tmp", "64k")) return kSkip;
        Fill("/tmp");
        std::string path = "/proc/self/fd/" + std::to_string(folder) + "/book.xlsx";
        if (Export(path, t) != 0) return 1;
        return 0;
    });
    if (code == kSkip) GTEST_SKIP() << "no private mounts here (needs root and unshare)";
    ASSERT_EQ(code, 0) << "check " << code << " failed";
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"book.xlsx"});
    if (kesto::test::HaveWitness(HaveReader(), "openpyxl")) {
        EXPECT_EQ(Extent(dir / "book.xlsx"), "extent 4001 4");
    }
}

// The anonymous file a save in `pid` is writing in `dir`, as /proc shows
// it ("DIR/#INODE (deleted)"); empty while there is none.
std::string SaveInProgress(pid_t pid, const fs::path& dir) {
    std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    std::string prefix = dir.string() + "/#";
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(fds, error)) {
        std::error_code e;
        fs::path target = fs::read_symlink(entry.path(), e);
        if (!e && target.string().rfind(prefix, 0) == 0) return entry.path().string();
    }
    return std::string();
}

// A save killed with SIGKILL while it writes a large workbook: the earlier
// file is as it was and nothing is left beside it.
TEST(WorkbookSave, KilledSaveLeavesNothing) {
    TempDir dir;
    const fs::path path = dir / "book.xlsx";
    WriteBytes(path, "an earlier workbook");
    Table t = Noisy(64000, 8);
    fflush(nullptr);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(Export(path.string(), t) == 0 ? 0 : 1);
    // Wait until the package is being written, well into it.
    bool seen = false;
    for (int i = 0; i < 20000 && !seen; ++i) {
        std::string file = SaveInProgress(child, dir.path());
        struct stat st {};
        seen = !file.empty() && ::stat(file.c_str(), &st) == 0 && st.st_size > (1 << 20);
        if (!seen) std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(seen) << "the save was not caught writing";
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(ReadBytes(path), "an earlier workbook");
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"book.xlsx"});
}

// A text export started on the path while a large save writes there is
// refused as in use; the save goes through, and the text export's refusal
// took nothing from the earlier file meanwhile.
TEST(WorkbookSave, TextExportOnAnotherThreadDuringASaveIsRefused) {
    TempDir dir;
    const fs::path path = dir / "book.xlsx";
    WriteBytes(path, "an earlier workbook");
    Table t = Noisy(64000, 8);
    std::atomic<int> saved{1};
    std::thread save([&] { saved = Export(path.string(), t); });
    bool seen = false;
    for (int i = 0; i < 20000 && !seen; ++i) {
        seen = !SaveInProgress(::getpid(), dir.path()).empty();
        if (!seen) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    int text = -1;
    std::string during;
    MessageCapture capture;
    if (seen) {
        CStringArray fields = Array({"A"}), values = Array({"text"});
        text = KestoExportToTxt(W(path.string()), _T("T"), &fields, &values, nullptr, 1);
        during = ReadBytes(path);
    }
    save.join();
    ASSERT_TRUE(seen) << "the save was not caught writing";
    EXPECT_EQ(text, 0);
    EXPECT_EQ(capture.messages().size(), 1u);
    EXPECT_EQ(during, "an earlier workbook");
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(ReadBytes(path).substr(0, 2), "PK");
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"book.xlsx"});
}

// Two saves on one path at once, over an earlier file and onto a free
// path: whichever order they end in, the file is one whole workbook, at
// least one save went through, a refused one said so (-100), and nothing
// is left beside the file.
TEST(WorkbookSave, TwoSavesOnOnePathFromTwoThreads) {
    // Of one size, so that the saves overlap.
    Table big = Noisy(10000, 8);
    Table small = Noisy(10000, 7);
    for (bool existed : {true, false}) {
        TempDir dir;
        const fs::path path = dir / "book.xlsx";
        if (existed) WriteBytes(path, "an earlier workbook");
        MessageCapture capture;
        std::atomic<int> go{0};
        int results[2] = {1, 1};
        std::thread first([&] {
            ++go;
            while (go < 2) {
            }
            results[0] = Export(path.string(), big);
        });
        std::thread second([&] {
            ++go;
            while (go < 2) {
            }
            results[1] = Export(path.string(), small);
        });
        first.join();
        second.join();
        for (int r : results) EXPECT_TRUE(r == 0 || r == -100) << r;
        EXPECT_TRUE(results[0] == 0 || results[1] == 0);
        EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"book.xlsx"});
        // One whole package, every part's checksum right.
        const std::string check = "/usr/bin/python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                                  "sys.exit(z.testzip() is not None or \"xl/worksheets/sheet1.xml\" not in "
                                  "z.namelist())' '" + path.string() + "'";
        EXPECT_EQ(std::system(check.c_str()), 0);
    }
}

// Names up to the longest a folder takes, new and replacing.
TEST(WorkbookSave, LongestNames) {
    TempDir dir;
    Table t = Noisy(3, 2);
    for (size_t length : {250u, 255u}) {
        const fs::path path = dir / (std::string(length - 5, 'n') + ".xlsx");
        EXPECT_EQ(Export(path.string(), t), 0) << length;
        EXPECT_EQ(Export(path.string(), t), 0) << length << ", replacing";
        if (kesto::test::HaveWitness(HaveReader(), "openpyxl")) {
            EXPECT_EQ(Extent(path), "extent 4 2") << length;
        }
    }
    EXPECT_EQ(NamesIn(dir.path()).size(), 2u);
}

}  // namespace
