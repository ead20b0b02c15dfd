// Replacing a whole file on Windows (platform/win32/replace.cpp, the seam
// of platform/detail/replace.h): over an existing file and where none was,
// the refusals (a held target, a folder, a read-only file, a missing
// folder, names that are no file name) with the old file as it was, a
// writer that fails or throws, and what killed writers left; in each case
// nothing is left beside the target but what was there before.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/detail/replace.h"
#include "platform/file.h"
#include "tests/support.h"

using kesto::Replaced;
using kesto::ReplaceFailure;
using kesto::ReplaceFileWith;
using kesto::ReplaceWriter;
using kesto::test::ReadBytes;
using kesto::test::TempDir;
using kesto::test::WriteBytes;
using Names = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

std::string Utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The names in `dir` in UTF-8 (the narrow names of std::filesystem are in
// the ANSI code page, which holds no Chinese here), in order.
Names NamesIn(const fs::path& dir) {
    Names names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(Utf8(entry.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

bool WriteAll(int fd, const std::string& bytes) {
    return _write(fd, bytes.data(), static_cast<unsigned>(bytes.size())) == static_cast<int>(bytes.size());
}

ReplaceWriter Content(const std::string& bytes) {
    return [bytes](int fd, std::string* error) {
        if (WriteAll(fd, bytes)) return true;
        *error = "the test's write failed";
        return false;
    };
}

// Another program's hold on a file: a handle open with the given sharing.
class Hold {
public:
    Hold(const fs::path& path, DWORD access, DWORD share)
        : handle_(CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                              nullptr)) {}
    ~Hold() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

TEST(ReplaceFileWin32, ReplacesAndMakesFiles) {
    struct Case {
        std::u8string name;
        bool existed;
        DWORD attributes;  // of the file that stood there
    } cases[] = {
        {u8"book.xlsx", true, FILE_ATTRIBUTE_NORMAL},
        {u8"book.xlsx", false, 0},
        {u8"工作簿 (2).xlsx", true, FILE_ATTRIBUTE_NORMAL},
        {u8"工作簿.xlsx", false, 0},
        // A hidden file stays hidden.
        {u8"hidden.xlsx", true, FILE_ATTRIBUTE_HIDDEN},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const fs::path path = dir.path() / c.name;
        const std::string label = Utf8(path.filename()) + (c.existed ? " over a file" : " new");
        if (c.existed) {
            WriteBytes(path, "the old content, longer than the new");
            ASSERT_TRUE(SetFileAttributesW(path.c_str(), c.attributes));
        }
        // The writer gets an empty file at its start, in binary mode; the
        // target is held meanwhile, the new file beside it under a
        // temporary name.
        bool called = false;
        const auto writer = [&](int fd, std::string*) {
            called = true;
            EXPECT_EQ(_lseeki64(fd, 0, SEEK_END), 0) << label;
            EXPECT_TRUE(WriteAll(fd, "new\ncontent")) << label;
            HANDLE other = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (c.existed) {
                EXPECT_EQ(other, INVALID_HANDLE_VALUE) << label;
                EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION)) << label;
            }
            if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
            const Names names = NamesIn(dir.path());
            EXPECT_EQ(names.size(), c.existed ? 2u : 1u) << label;
            for (const std::string& name : names) {
                if (name != Utf8(path.filename())) {
                    EXPECT_EQ(name.rfind(".~" + Utf8(path.filename()) + "-", 0), 0u) << name;
                }
            }
            return true;
        };
        ReplaceFailure failure;
        failure.reason = "stale";
        ASSERT_EQ(ReplaceFileWith(Utf8(path), writer, &failure), Replaced::kReplaced) << label << ": " << failure.reason;
        EXPECT_TRUE(called);
        EXPECT_EQ(failure.step, KESTO_SAVE_STEP_NONE);
        EXPECT_EQ(failure.reason, "");
        EXPECT_EQ(ReadBytes(path), "new\ncontent") << label;
        EXPECT_EQ(NamesIn(dir.path()), Names{Utf8(path.filename())}) << label;
        const DWORD attributes = GetFileAttributesW(path.c_str());
        EXPECT_EQ(attributes & FILE_ATTRIBUTE_HIDDEN, c.attributes & FILE_ATTRIBUTE_HIDDEN) << label;
        EXPECT_FALSE(attributes & FILE_ATTRIBUTE_READONLY) << label;
        // And once more over what it made.
        ASSERT_EQ(ReplaceFileWith(Utf8(path), Content("third"), nullptr), Replaced::kReplaced) << label;
        EXPECT_EQ(ReadBytes(path), "third") << label;
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

// Every refusal leaves what stands at the path as it was, and nothing
// beside it; the writer is never called.
TEST(ReplaceFileWin32, RefusalsLeaveEverythingAsItWas) {
    enum Setup { kHeldUnshared, kHeldShared, kHeldByTheLibrary, kFolder, kReadOnly, kNoFolder, kEmpty, kBadUtf8 };
    struct Case {
        const char* what;
        Setup setup;
        Replaced result;
        KestoSaveStep step;
        long code;
    } cases[] = {
        {"held without sharing", kHeldUnshared, Replaced::kInUse, KESTO_SAVE_STEP_TARGET, ERROR_SHARING_VIOLATION},
        // Any open refuses it: a file open elsewhere cannot be moved over.
        {"held with sharing", kHeldShared, Replaced::kInUse, KESTO_SAVE_STEP_TARGET, ERROR_SHARING_VIOLATION},
        {"held by a text output file", kHeldByTheLibrary, Replaced::kInUse, KESTO_SAVE_STEP_TARGET,
         ERROR_SHARING_VIOLATION},
        {"a folder", kFolder, Replaced::kFailed, KESTO_SAVE_STEP_NOT_REGULAR, ERROR_ACCESS_DENIED},
        {"read-only", kReadOnly, Replaced::kFailed, KESTO_SAVE_STEP_READ_ONLY, ERROR_ACCESS_DENIED},
        {"no folder", kNoFolder, Replaced::kFailed, KESTO_SAVE_STEP_FOLDER, ERROR_PATH_NOT_FOUND},
        {"an empty name", kEmpty, Replaced::kFailed, KESTO_SAVE_STEP_NONE, ERROR_INVALID_NAME},
        {"a name that is no UTF-8", kBadUtf8, Replaced::kFailed, KESTO_SAVE_STEP_NONE, ERROR_INVALID_NAME},
    };
    for (const Case& c : cases) {
        TempDir dir;
        fs::path path = dir / "book.xlsx";
        std::string name = Utf8(path);
        const std::string old = "the old content";
        std::unique_ptr<Hold> hold;
        CStdioFile text;
        switch (c.setup) {
        case kHeldUnshared:
        case kHeldShared:
            WriteBytes(path, old);
            hold = std::make_unique<Hold>(path, GENERIC_READ,
                                          c.setup == kHeldShared ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE
                                                                 : 0);
            ASSERT_TRUE(hold->ok()) << c.what;
            break;
        case kHeldByTheLibrary:
            WriteBytes(path, old);
            ASSERT_TRUE(text.Open(path.c_str(), CFile::modeWrite | CFile::modeNoTruncate | CFile::modeCreate |
                                                     CFile::typeBinary));
            break;
        case kFolder: fs::create_directory(path); break;
        case kReadOnly:
            WriteBytes(path, old);
            ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
            break;
        case kNoFolder: name = Utf8(dir / "missing" / "book.xlsx"); break;
        case kEmpty: name.clear(); break;
        case kBadUtf8: name = Utf8(dir / "book") + "\xC3(.xlsx"; break;
        }
        bool called = false;
        ReplaceFailure failure;
        failure.error = 12345;
        const Replaced result = ReplaceFileWith(name, [&](int, std::string*) { return called = true; }, &failure);
        EXPECT_EQ(result, c.result) << c.what << ": " << failure.reason;
        EXPECT_EQ(failure.step, c.step) << c.what;
        EXPECT_EQ(failure.code, c.code) << c.what;
        EXPECT_EQ(failure.error, 0) << c.what;
        EXPECT_FALSE(failure.reason.empty()) << c.what;
        EXPECT_FALSE(called) << c.what;
        hold.reset();
        text.Close();
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        switch (c.setup) {
        case kFolder: EXPECT_TRUE(fs::is_directory(path)) << c.what; [[fallthrough]];
        case kHeldUnshared:
        case kHeldShared:
        case kHeldByTheLibrary:
        case kReadOnly:
            EXPECT_EQ(NamesIn(dir.path()), Names{"book.xlsx"}) << c.what;
            if (c.setup != kFolder) {
                EXPECT_EQ(ReadBytes(path), old) << c.what;
            }
            break;
        default: EXPECT_EQ(NamesIn(dir.path()), Names{}) << c.what;
        }
    }
    // The reasons say what happened, in the system's words where it has them.
    TempDir dir;
    WriteBytes(dir / "book.xlsx", "x");
    Hold hold(dir / "book.xlsx", GENERIC_READ, 0);
    ReplaceFailure failure;
    ASSERT_EQ(ReplaceFileWith(Utf8(dir / "book.xlsx"), Content("y"), &failure), Replaced::kInUse);
    EXPECT_EQ(failure.reason.rfind("the file is being used by another program: ", 0), 0u) << failure.reason;
}

// A writer that fails, or throws, leaves the old file as it was (or no
// file where there was none) and nothing beside it; the failure carries
// the writer's errno, its Win32 code and its words.
TEST(ReplaceFileWin32, AFailedWriterLeavesTheOldFile) {
    struct Case {
        const char* what;
        int error;  // the writer's errno
        long code;
    } cases[] = {
        {"disk full", ENOSPC, ERROR_DISK_FULL},
        {"access", EACCES, ERROR_ACCESS_DENIED},
        {"no errno", 0, ERROR_SUCCESS},
    };
    for (const Case& c : cases) {
        for (bool existed : {true, false}) {
            TempDir dir;
            const fs::path path = dir / "book.xlsx";
            if (existed) WriteBytes(path, "the old content");
            const auto failing = [&](int fd, std::string* error) {
                WriteAll(fd, "half of it");
                *error = c.what;
                errno = c.error;
                return false;
            };
            ReplaceFailure failure;
            EXPECT_EQ(ReplaceFileWith(Utf8(path), failing, &failure), Replaced::kFailed) << c.what;
            EXPECT_EQ(failure.step, KESTO_SAVE_STEP_WRITE) << c.what;
            EXPECT_EQ(failure.error, c.error) << c.what;
            EXPECT_EQ(failure.code, c.code) << c.what;
            EXPECT_EQ(failure.reason, std::string("the file cannot be written: ") + c.what);
            EXPECT_EQ(NamesIn(dir.path()), existed ? Names{"book.xlsx"} : Names{}) << c.what;
            if (existed) {
                EXPECT_EQ(ReadBytes(path), "the old content") << c.what;
            }
        }
    }
    TempDir dir;
    const fs::path path = dir / "book.xlsx";
    WriteBytes(path, "the old content");
    const auto throwing = [](int fd, std::string*) -> bool {
        WriteAll(fd, "half of it");
        throw std::runtime_error("out of something");
    };
    EXPECT_THROW(ReplaceFileWith(Utf8(path), throwing, nullptr), std::runtime_error);
    EXPECT_EQ(NamesIn(dir.path()), Names{"book.xlsx"});
    EXPECT_EQ(ReadBytes(path), "the old content");
    // Nothing of the target was held past the call: it opens unshared.
    Hold after(path, GENERIC_READ | GENERIC_WRITE, 0);
    EXPECT_TRUE(after.ok());
}

// What writers that were killed left beside the target (files of its
// temporary names) goes; a live writer's file (held without sharing) and
// files of other names stay.
TEST(ReplaceFileWin32, WhatKilledWritersLeftIsRemoved) {
    TempDir dir;
    const fs::path path = dir / "book.xlsx";
    WriteBytes(path, "old");
    const Names others = {".~book.xlsx-abc", ".~book.xlsx-abcdefgh.bak", ".~other.xlsx-abcdefgh", "book.xlsx"};
    for (const std::string& name : others)
        if (name != "book.xlsx") WriteBytes(dir / name, "other");
    WriteBytes(dir / ".~book.xlsx-0abcdefg", "killed");
    WriteBytes(dir / ".~BOOK.XLSX-zz99zz99", "killed");
    WriteBytes(dir / ".~book.xlsx-live0000", "live");
    Hold live(dir / ".~book.xlsx-live0000", GENERIC_READ | GENERIC_WRITE, 0);
    ASSERT_TRUE(live.ok());
    ASSERT_EQ(ReplaceFileWith(Utf8(path), Content("new"), nullptr), Replaced::kReplaced);
    Names expected = others;
    expected.push_back(".~book.xlsx-live0000");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(NamesIn(dir.path()), expected);
    EXPECT_EQ(ReadBytes(path), "new");
}

}  // namespace
