// Replacing a file (ReplaceFile, platform/posix/place.cpp, which the
// workbook save uses): what is replaced and what is refused, what is left
// after a failed or killed save, and who wins when another writer starts
// on the same path.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "frame/kesto.h"
#include "platform/file.h"
#include "platform/posix/lock.h"
#include "platform/posix/place.h"
#include "tests/support.h"

using kesto::posix::Placed;
using kesto::posix::ReplaceFile;
using kesto::test::Array;
using kesto::test::MessageCapture;
using kesto::test::ReadBytes;
using kesto::test::TempDir;
using kesto::test::W;
using kesto::test::WriteBytes;
namespace fs = std::filesystem;

namespace {

bool WriteAll(int fd, const std::string& bytes, std::string* error) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            *error = std::strerror(errno);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// A writer of fixed content.
kesto::posix::ContentWriter Content(std::string bytes) {
    return [bytes](int fd, std::string* error) { return WriteAll(fd, bytes, error); };
}

std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Both ways of making the new file: anonymous where offered, and named.
const bool kWays[] = {true, false};
const char* WayName(bool anonymous) { return anonymous ? "anonymous" : "named"; }

TEST(ReplaceFile, ReplacesAndMakesRegularFiles) {
    for (const auto& way : kWays) {
        TempDir dir;
        // A 250-byte name and the longest one a folder takes; the temporary
        // name must fit beside either.
        const std::string names[] = {"new.xlsx", "old.xlsx", std::string(245, 'n') + ".xlsx",
                                     std::string(250, 'o') + ".xlsx"};
        WriteBytes(dir / names[1], "earlier");
        WriteBytes(dir / names[3], "earlier");
        fs::permissions(dir / names[1], fs::perms(0640));
        for (const auto& name : names) {
            std::string reason;
            EXPECT_EQ(ReplaceFile((dir / name).string(), Content("new " + name), &reason, way), Placed::kPlaced)
                << WayName(way) << " " << name.size() << ": " << reason;
            EXPECT_EQ(ReadBytes(dir / name), "new " + name) << WayName(way);
        }
        // The replacement kept the earlier file's permissions; a new file
        // has the usual ones.
        EXPECT_EQ(fs::status(dir / names[1]).permissions(), fs::perms(0640)) << WayName(way);
        mode_t mask = ::umask(0);
        ::umask(mask);
        EXPECT_EQ(static_cast<mode_t>(fs::status(dir / names[0]).permissions()), 0666 & ~mask) << WayName(way);
        std::vector<std::string> sorted(std::begin(names), std::end(names));
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(Names(dir.path()), sorted) << WayName(way);
    }
}

TEST(ReplaceFile, OnlyRegularFilesAreReplaced) {
    TempDir dir;
    fs::create_directories(dir / "folder.xlsx");
    ASSERT_EQ(::mkfifo((dir / "fifo.xlsx").c_str(), 0644), 0);
    int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, (dir / "socket.xlsx").c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The null device's twin that fails every write, as mknod makes it.
    const bool device = ::mknod((dir / "full.xlsx").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;
    WriteBytes(dir / "readonly.xlsx", "keep me");
    fs::permissions(dir / "readonly.xlsx", fs::perms(0444));
    struct Case {
        const char* name;
        fs::file_type type;
    } cases[] = {
        {"folder.xlsx", fs::file_type::directory}, {"fifo.xlsx", fs::file_type::fifo},
        {"socket.xlsx", fs::file_type::socket},    {"full.xlsx", fs::file_type::character},
        {"readonly.xlsx", fs::file_type::regular}, {"folder.xlsx/", fs::file_type::directory},
    };
    for (const auto& way : kWays) {
        for (const auto& c : cases) {
            if (c.type == fs::file_type::character && !device) continue;
            std::string reason;
            bool wrote = false;
            auto writer = [&](int fd, std::string* error) {
                wrote = true;
                return WriteAll(fd, "new", error);
            };
            EXPECT_EQ(ReplaceFile((dir / c.name).string(), writer, &reason, way), Placed::kFailed) << c.name;
            EXPECT_FALSE(wrote) << c.name << ": refused before anything is written";
            EXPECT_FALSE(reason.empty()) << c.name;
            EXPECT_EQ(fs::symlink_status(dir / c.name).type(), c.type) << c.name;
        }
    }
    EXPECT_EQ(ReadBytes(dir / "readonly.xlsx"), "keep me");
    EXPECT_TRUE(fs::is_empty(dir / "folder.xlsx"));
    EXPECT_EQ(Names(dir.path()).size(), device ? 5u : 4u);
    ::close(sock);
}

TEST(ReplaceFile, SymbolicLinksAreFollowed) {
    TempDir dir;
    fs::create_directories(dir / "real");
    WriteBytes(dir / "real" / "book.xlsx", "earlier");
    fs::create_symlink("real/book.xlsx", dir / "relative.xlsx");
    fs::create_symlink(dir / "relative.xlsx", dir / "chain.xlsx");
    fs::create_symlink("real/made.xlsx", dir / "dangling.xlsx");
    fs::create_symlink("loop.xlsx", dir / "loop.xlsx");
    fs::create_symlink("real", dir / "folderlink.xlsx");
    for (const auto& way : kWays) {
        std::string reason;
        EXPECT_EQ(ReplaceFile((dir / "chain.xlsx").string(), Content("through links"), &reason, way),
                  Placed::kPlaced)
            << reason;
        EXPECT_EQ(ReadBytes(dir / "real" / "book.xlsx"), "through links");
        EXPECT_TRUE(fs::is_symlink(dir / "relative.xlsx"));
        EXPECT_TRUE(fs::is_symlink(dir / "chain.xlsx"));
        // A link to nothing yet: the file it names is made.
        fs::remove(dir / "real" / "made.xlsx");
        EXPECT_EQ(ReplaceFile((dir / "dangling.xlsx").string(), Content("made"), &reason, way), Placed::kPlaced)
            << reason;
        EXPECT_EQ(ReadBytes(dir / "real" / "made.xlsx"), "made");
        EXPECT_TRUE(fs::is_symlink(dir / "dangling.xlsx"));
        EXPECT_EQ(ReplaceFile((dir / "loop.xlsx").string(), Content("x"), &reason, way), Placed::kFailed);
        EXPECT_EQ(ReplaceFile((dir / "folderlink.xlsx").string(), Content("x"), &reason, way), Placed::kFailed);
        EXPECT_TRUE(fs::is_symlink(dir / "folderlink.xlsx"));
        EXPECT_EQ(Names(dir / "real"), (std::vector<std::string>{"book.xlsx", "made.xlsx"}));
    }
}

TEST(ReplaceFile, FailedWriteLeavesTheEarlierFile) {
    for (const auto& way : kWays) {
        TempDir dir;
        WriteBytes(dir / "old.xlsx", "earlier");
        for (const char* name : {"old.xlsx", "new.xlsx"}) {
            std::string reason;
            auto failing = [](int fd, std::string* error) {
                std::string ignored;
                WriteAll(fd, std::string(100000, 'x'), &ignored);
                *error = "the disk said no";
                return false;
            };
            EXPECT_EQ(ReplaceFile((dir / name).string(), failing, &reason, way), Placed::kFailed);
            EXPECT_NE(reason.find("the disk said no"), std::string::npos) << reason;
        }
        EXPECT_EQ(ReadBytes(dir / "old.xlsx"), "earlier");
        EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"old.xlsx"}) << WayName(way);
    }
    std::string reason;
    EXPECT_EQ(ReplaceFile("/nonexistent-folder/x.xlsx", Content("x"), &reason), Placed::kFailed);
    EXPECT_EQ(ReplaceFile("/" + std::string(5000, 'd') + "/x.xlsx", Content("x"), &reason), Placed::kFailed);
    EXPECT_EQ(ReplaceFile("", Content("x"), &reason), Placed::kFailed);
}

// A text output file and a second save that start while a save writes: the
// one that comes second is refused, and nothing either wrote is lost.
TEST(ReplaceFile, AnotherWriterOnThePath) {
    const CStringArray fields = Array({"A"});
    const CStringArray values = Array({"1"});
    for (const auto& way : kWays) {
        for (bool existed : {true, false}) {
            for (bool byText : {true, false}) {
                TempDir dir;
                const fs::path path = dir / "book.xlsx";
                if (existed) WriteBytes(path, "earlier");
                MessageCapture capture;
                int text = -1;
                std::string inner;
                Placed second = Placed::kFailed;
                auto writer = [&](int fd, std::string* error) {
                    CStringArray f = fields, v = values;
                    if (byText) text = KestoExportToTxt(W(path.string()), _T("T"), &f, &v, nullptr, 1);
                    else second = ReplaceFile(path.string(), Content("second save"), &inner, way);
                    return WriteAll(fd, "first save", error);
                };
                std::string reason;
                Placed first = ReplaceFile(path.string(), writer, &reason, way);
                const std::string what = std::string(WayName(way)) + (existed ? " existed" : " new") +
                                         (byText ? " text" : " save");
                if (existed) {
                    // The save held the file: the other writer was refused
                    // and the save went through.
                    if (byText) {
                        EXPECT_EQ(text, 0) << what;
                        EXPECT_EQ(capture.messages().size(), 1u) << what;
                    } else {
                        EXPECT_EQ(second, Placed::kInUse) << what << ": " << inner;
                    }
                    EXPECT_EQ(first, Placed::kPlaced) << what << ": " << reason;
                    EXPECT_EQ(ReadBytes(path), "first save") << what;
                } else {
                    // Nothing to hold yet: the other writer made the file,
                    // and the save then refused to put its own over it.
                    EXPECT_EQ(first, Placed::kInUse) << what << ": " << reason;
                    if (byText) {
                        EXPECT_EQ(text, 1) << what;
                        EXPECT_NE(ReadBytes(path).find("A"), std::string::npos) << what;
                    } else {
                        EXPECT_EQ(second, Placed::kPlaced) << what << ": " << inner;
                        EXPECT_EQ(ReadBytes(path), "second save") << what;
                    }
                }
                EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"book.xlsx"}) << what;
            }
        }
    }
    // A file that a text output file holds is not replaced.
    TempDir dir;
    const fs::path path = dir / "held.xlsx";
    CStdioFile holder;
    ASSERT_TRUE(holder.Open(W(path.string()), CFile::modeCreate | CFile::modeWrite | CFile::typeText));
    holder.WriteString(_T("the holder's text"));
    holder.Flush();
    std::string reason;
    EXPECT_EQ(ReplaceFile(path.string(), Content("save"), &reason), Placed::kInUse);
    holder.Close();
    EXPECT_EQ(ReadBytes(path), "the holder's text");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"held.xlsx"});
}

// A text output file opened just before a save puts its file in place,
// and locked just after: it holds the replaced file, which is no longer at
// the path, so it counts as in use rather than being written in vain.
TEST(ReplaceFile, AnOpenOvertakenByTheSaveIsRefused) {
    for (const auto& way : kWays) {
        TempDir dir;
        const fs::path path = dir / "book.xlsx";
        WriteBytes(path, "earlier");
        int early = -1;
        auto writer = [&](int fd, std::string* error) {
            early = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
            return WriteAll(fd, "saved", error);
        };
        std::string reason;
        ASSERT_EQ(ReplaceFile(path.string(), writer, &reason, way), Placed::kPlaced) << reason;
        ASSERT_GE(early, 0);
        EXPECT_EQ(kesto::posix::HoldExclusively(early, path.c_str()), EWOULDBLOCK) << WayName(way);
        ::close(early);
        // The file the save put there is held as usual.
        int later = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        EXPECT_EQ(kesto::posix::HoldExclusively(later, path.c_str()), 0);
        ::close(later);
        EXPECT_EQ(ReadBytes(path), "saved");
    }
}

// A save killed halfway: the earlier file is as it was, and an anonymous
// new file leaves nothing behind.
TEST(ReplaceFile, KilledSaveLeavesNothing) {
    TempDir dir;
    const fs::path path = dir / "book.xlsx";
    WriteBytes(path, "earlier");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto writer = [&](int fd, std::string* error) {
            if (!WriteAll(fd, std::string(8 << 20, 'x'), error)) return false;
            char c = 1;
            (void)!::write(ready[1], &c, 1);
            ::pause();
            return false;
        };
        std::string reason;
        ReplaceFile(path.string(), writer, &reason);
        ::_exit(1);
    }
    ::close(ready[1]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(ReadBytes(path), "earlier");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"book.xlsx"});
}

}  // namespace
