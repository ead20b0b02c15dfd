// CNewFile: a file that appears at its path only once complete, never in
// place of anything that took the path meanwhile, and leaves no temporary
// file behind on any way out.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "platform/file.h"
#include "tests/support.h"

using kesto::test::ReadBytes;
using kesto::test::TempDir;
using kesto::test::W;
using kesto::test::WriteBytes;
namespace fs = std::filesystem;

namespace {

// The names in `dir`, in order.
std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

CString PathOf(const fs::path& path) { return W(path.string()); }

TEST(NewFile, AppearsOnlyWhenCommitted) {
    TempDir dir;
    CNewFile file;
    ASSERT_TRUE(file.Create(PathOf(dir / "image.gif")));
    // Meanwhile only the temporary file stands, beside the path.
    const CString temporary = file.GetTemporaryPath();
    EXPECT_EQ(Names(dir.path()).size(), 1u);
    EXPECT_FALSE(fs::exists(dir / "image.gif"));
    EXPECT_EQ(temporary.Left(PathOf(dir / ".~image.gif-").GetLength()), PathOf(dir / ".~image.gif-"));
    file.Write("GIF89a", 6);
    file.Write("rest", 4);
    EXPECT_FALSE(fs::exists(dir / "image.gif"));
    EXPECT_TRUE(file.Commit());
    EXPECT_FALSE(file.IsOpen());
    EXPECT_TRUE(file.GetTemporaryPath().IsEmpty());
    EXPECT_EQ(ReadBytes(dir / "image.gif"), "GIF89arest");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"image.gif"});
}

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
    for (const auto& c : cases) {
        TempDir dir;
        const fs::path path = dir / "image.gif";
        CNewFile file;
        ASSERT_TRUE(file.Create(PathOf(path))) << c.what;
        file.Write("image", 5);
        c.take(path);  // another program, between the existence test and the move
        const auto status = fs::symlink_status(path).type();
        const std::string content = status == fs::file_type::regular ? ReadBytes(path) : std::string();
        EXPECT_FALSE(file.Commit()) << c.what;
        EXPECT_TRUE(file.GetTemporaryPath().IsEmpty()) << c.what;
        EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"image.gif"}) << c.what << ": the temporary file stays";
        EXPECT_EQ(fs::symlink_status(path).type(), status) << c.what;
        if (status == fs::file_type::regular) {
            EXPECT_EQ(ReadBytes(path), content) << c.what;
        }
        EXPECT_FALSE(fs::exists(dir / "elsewhere")) << c.what;
    }
}

TEST(NewFile, NothingStaysWithoutACommit) {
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
    EXPECT_TRUE(Names(dir.path()).empty());
}

TEST(NewFile, CreationFailureNamesThePath) {
    TempDir dir;
    CNewFile file;
    CFileException error;
    const CString path = PathOf(dir / "missing" / "image.gif");
    EXPECT_FALSE(file.Create(path, &error));
    EXPECT_EQ(error.m_strFileName, path);
    EXPECT_EQ(error.m_lOsError, ERROR_PATH_NOT_FOUND);
    EXPECT_TRUE(file.GetTemporaryPath().IsEmpty());
    EXPECT_TRUE(Names(dir.path()).empty());
}

TEST(NewFile, TwoWritersOfOnePath) {
    // Both write; the first to commit wins, the other's file goes.
    TempDir dir;
    CNewFile first, second;
    ASSERT_TRUE(first.Create(PathOf(dir / "image.gif")));
    ASSERT_TRUE(second.Create(PathOf(dir / "image.gif")));
    EXPECT_NE(first.GetTemporaryPath(), second.GetTemporaryPath());
    first.Write("first", 5);
    second.Write("second", 6);
    EXPECT_TRUE(second.Commit());
    EXPECT_FALSE(first.Commit());
    EXPECT_EQ(ReadBytes(dir / "image.gif"), "second");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"image.gif"});
}

}  // namespace
