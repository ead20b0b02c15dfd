// CNewFile: a file that appears at its path only once complete, never in
// place of anything that took the path meanwhile, and leaves no temporary
// file behind on any way out; with an anonymous temporary file (Linux) and
// with a named one (everywhere).
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#endif

#include <algorithm>
#include <filesystem>
#include <functional>

#include "platform/detail/file.h"
#include "platform/report.h"
#include "tests/support.h"

using kesto::test::AnonymousFiles;
using kesto::test::NamesIn;
using kesto::test::ReadBytes;
using kesto::test::TempDir;
using kesto::test::TemporaryFileKinds;
using kesto::test::W;
using kesto::test::WriteBytes;
using Names = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

CString PathOf(const fs::path& path) { return W(path.string()); }

const char* KindName(bool anonymous) { return anonymous ? "anonymous" : "named"; }

// Follows one file through Create, Write and Commit, listing the folder between the steps, so that
// a name which shows too early or stays too long fails at the step that caused it.
TEST(NewFile, AppearsOnlyWhenCommitted) {
    for (bool anonymous : TemporaryFileKinds()) {
        // Declared before the folder and the file, so it is destroyed after both: the chosen kind
        // still holds while the file cleans up.
        AnonymousFiles kind(anonymous);
        TempDir dir;
        CNewFile file;
        ASSERT_TRUE(file.Create(PathOf(dir / "image.gif"))) << KindName(anonymous);
        // Meanwhile at most the named temporary file stands, beside the path.
        if (anonymous) {
            EXPECT_TRUE(file.GetTemporaryPath().IsEmpty());
            EXPECT_EQ(NamesIn(dir.path()), Names{});
        } else {
            // The named form is ".~", the final name, "-" and eight more characters. For image.gif
            // the prefix has 12 characters, so the whole name has 20. The last eight are not
            // predictable here, hence a check of prefix and length only.
            const CString prefix = PathOf(dir / ".~image.gif-");
            EXPECT_EQ(file.GetTemporaryPath().Left(prefix.GetLength()), prefix);
            EXPECT_EQ(file.GetTemporaryPath().GetLength(), prefix.GetLength() + 8);
            EXPECT_EQ(NamesIn(dir.path()).size(), 1u);
        }
        file.Write("GIF89a", 6);
        file.Write("rest", 4);
        EXPECT_FALSE(fs::exists(dir / "image.gif")) << KindName(anonymous);
        EXPECT_TRUE(file.Commit()) << KindName(anonymous);
        EXPECT_FALSE(file.IsOpen());
        EXPECT_TRUE(file.GetTemporaryPath().IsEmpty());
        // The two writes, 6 and 4 bytes, arrive joined in order as one file of 10 bytes.
        EXPECT_EQ(ReadBytes(dir / "image.gif"), "GIF89arest") << KindName(anonymous);
        EXPECT_EQ(NamesIn(dir.path()), Names{"image.gif"}) << KindName(anonymous);
    }
}

// Each case takes the path after Create has succeeded, so only Commit can notice it. Commit must
// then return false, drop its temporary file and leave the occupant as it was.
TEST(NewFile, NeverReplacesWhatTookThePath) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> take;
    } cases[] = {
        {"a file", [](const fs::path& p) { WriteBytes(p, "sentinel"); }},
        {"an empty file", [](const fs::path& p) { WriteBytes(p, ""); }},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }},
#ifndef _WIN32
        {"a dangling link", [](const fs::path& p) { fs::create_symlink(p.parent_path() / "elsewhere", p); }},
#endif
    };
    for (bool anonymous : TemporaryFileKinds()) {
        AnonymousFiles kind(anonymous);
        for (const auto& c : cases) {
            const std::string label = std::string(c.what) + ", " + KindName(anonymous);
            TempDir dir;
            const fs::path path = dir / "image.gif";
            CNewFile file;
            ASSERT_TRUE(file.Create(PathOf(path))) << label;
            file.Write("image", 5);
            c.take(path);  // another program, between the existence test and the move
            // symlink_status does not follow links: the dangling link reports as a symlink, where
            // status would report that nothing is there.
            const auto status = fs::symlink_status(path).type();
            const std::string content = status == fs::file_type::regular ? ReadBytes(path) : std::string();
            EXPECT_FALSE(file.Commit()) << label;
            EXPECT_TRUE(file.GetTemporaryPath().IsEmpty()) << label;
            // The occupant bears the same name as the image, so this list shows only that no
            // second file is left. The type and content checks below show whose file it is.
            EXPECT_EQ(NamesIn(dir.path()), Names{"image.gif"}) << label << ": the temporary file stays";
            EXPECT_EQ(fs::symlink_status(path).type(), status) << label;
            if (status == fs::file_type::regular) {
                EXPECT_EQ(ReadBytes(path), content) << label;
            }
            // Writing through the dangling link would create its target, and the link itself would
            // look unchanged.
            EXPECT_FALSE(fs::exists(dir / "elsewhere")) << label;
        }
    }
}

// Covers the two ways out other than Commit: the destructor alone, and Abort followed by the
// destructor. The inner blocks end each file's life before the folder is listed.
TEST(NewFile, NothingStaysWithoutACommit) {
    for (bool anonymous : TemporaryFileKinds()) {
        AnonymousFiles kind(anonymous);
        TempDir dir;
        {
            CNewFile file;
            ASSERT_TRUE(file.Create(PathOf(dir / "a.gif")));
            file.Write("part", 4);
        }  // destroyed, as when a write has raised
        {
            CNewFile file;
            ASSERT_TRUE(file.Create(PathOf(dir / "b.gif")));
            file.Write("part", 4);
            file.Abort();
            EXPECT_TRUE(file.GetTemporaryPath().IsEmpty());
        }
        EXPECT_EQ(NamesIn(dir.path()), Names{}) << KindName(anonymous);
    }
}

TEST(NewFile, CreationFailureNamesThePath) {
    for (bool anonymous : TemporaryFileKinds()) {
        AnonymousFiles kind(anonymous);
        TempDir dir;
        CNewFile file;
        CFileException error;
        const CString path = PathOf(dir / "missing" / "image.gif");
        EXPECT_FALSE(file.Create(path, &error));
        // The error carries the path the caller asked for, even where the file being made has a
        // temporary name.
        EXPECT_EQ(error.m_strFileName, path);
        EXPECT_EQ(error.m_lOsError, ERROR_PATH_NOT_FOUND) << KindName(anonymous);
        EXPECT_TRUE(file.GetTemporaryPath().IsEmpty());
        EXPECT_EQ(NamesIn(dir.path()), Names{});
    }
}

// The step that a failed creation names: opening the folder, where the
// backend opens it first (with errno); else making the file.
TEST(NewFile, CreationFailureNamesItsStep) {
    TempDir dir;
    CNewFile file;
    CFileException error;
    EXPECT_FALSE(file.Create(PathOf(dir / "missing" / "image.gif"), &error));
#ifdef _WIN32
    EXPECT_EQ(error.m_step, KESTO_SAVE_STEP_CREATE);
#else
    // The same missing folder gives ENOENT here, while m_lOsError in the test above is
    // ERROR_PATH_NOT_FOUND.
    EXPECT_EQ(error.m_step, KESTO_SAVE_STEP_FOLDER);
    EXPECT_EQ(error.m_error, ENOENT);
#endif
}

TEST(NewFile, TwoWritersOfOnePath) {
    // Both write; the first to commit wins, the other's file goes.
    for (bool anonymous : TemporaryFileKinds()) {
        AnonymousFiles kind(anonymous);
        TempDir dir;
        CNewFile first, second;
        ASSERT_TRUE(first.Create(PathOf(dir / "image.gif")));
        ASSERT_TRUE(second.Create(PathOf(dir / "image.gif")));
        if (!anonymous) {
            // Only named files can be compared: the anonymous kind has an empty temporary path for
            // both writers.
            EXPECT_NE(first.GetTemporaryPath(), second.GetTemporaryPath());
        }
        first.Write("first", 5);
        second.Write("second", 6);
        // The writer created last commits first, so the order of Create calls gives no claim to
        // the path.
        EXPECT_TRUE(second.Commit());
        EXPECT_FALSE(first.Commit());
        EXPECT_EQ(ReadBytes(dir / "image.gif"), "second") << KindName(anonymous);
        EXPECT_EQ(NamesIn(dir.path()), Names{"image.gif"}) << KindName(anonymous);
    }
}

#ifndef _WIN32
TEST(NewFile, AKilledWriterLeavesNoImage) {
    // Killed after writing and before its commit: never a partial image; an
    // anonymous temporary file goes with the process, a named one stays.
    for (bool anonymous : TemporaryFileKinds()) {
        AnonymousFiles kind(anonymous);
        TempDir dir;
        // The child inherits a copy of any unflushed output; emptying the buffers first keeps it
        // from being printed twice.
        std::fflush(nullptr);
        const pid_t child = ::fork();
        // The child leaves only by SIGKILL or _exit, so no destructor runs in it and its copy of
        // dir cannot remove the parent's folder.
        if (child == 0) {
            CNewFile file;
            if (!file.Create(PathOf(dir / "image.gif"))) ::_exit(1);
            file.Write("part of an image", 16);
            ::raise(SIGKILL);
            ::_exit(2);
        }
        // Zero reads as a normal exit, so the check below passes only on a status that waitpid
        // filled in. Exit codes 1 (Create failed) and 2 (the signal did not kill) fail it too.
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        const Names left = NamesIn(dir.path());
        if (anonymous) {
            EXPECT_EQ(left, Names{});
        } else {
            ASSERT_EQ(left.size(), 1u);
            // rfind with position 0 can match only at the start, so a result of 0 means that the
            // name begins with the prefix.
            EXPECT_EQ(left[0].rfind(".~image.gif-", 0), 0u) << left[0];
        }
    }
}
#endif

}  // namespace
