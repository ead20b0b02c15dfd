// The package writer's file I/O on Windows (spreadsheet/package/
// fileio_win32.cpp), on descriptors of the C runtime: a header completed
// in place leaves the position where it was, a text-mode descriptor is
// made binary, and what cannot take a package is refused. (The files it
// writes are read back by Python: package_host.cpp, check_package.py.)
#include <gtest/gtest.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "spreadsheet/package/fileio.h"
#include "spreadsheet/package/zip.h"
#include "tests/support.h"

namespace io = kesto::spreadsheet::io;
using kesto::test::ReadBytes;
using kesto::test::TempDir;

namespace {

int OpenNew(const std::filesystem::path& path, int mode) {
    return _wopen(path.c_str(), _O_CREAT | _O_TRUNC | _O_RDWR | mode, _S_IREAD | _S_IWRITE);
}

TEST(PackageFileWin32, WritesAtOffsetsAndBack) {
    TempDir dir;
    const auto path = dir / "part.zip";
    // Opened in text mode on purpose: the check makes it binary, so that
    // the line feeds below stay single bytes.
    const int fd = OpenNew(path, _O_TEXT);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(io::WritesFromStart(fd));
    ASSERT_TRUE(io::WriteAll(fd, "header\n....\nbody\n", 17));
    // Completed in place, twice, the second time past a buffer's worth of
    // bytes; each time the position stays at the end.
    ASSERT_TRUE(io::WriteAt(fd, "HEAD", 4, 0));
    ASSERT_TRUE(io::WriteAt(fd, "xyzw", 4, 7));
    EXPECT_EQ(_lseeki64(fd, 0, SEEK_CUR), 17);
    const std::string large(3u << 20, 'L');
    ASSERT_TRUE(io::WriteAll(fd, large.data(), large.size()));
    ASSERT_TRUE(io::WriteAt(fd, "\n", 1, 17 + large.size() - 1));
    ASSERT_TRUE(io::WriteAll(fd, "end", 3));
    ASSERT_EQ(_close(fd), 0);
    EXPECT_EQ(ReadBytes(path), "HEADer\nxyzw\nbody\n" + large.substr(0, large.size() - 1) + "\nend");
}

TEST(PackageFileWin32, WhatCannotTakeAPackageIsRefused) {
    TempDir dir;
    // Not at its start.
    int fd = OpenNew(dir / "moved.zip", _O_BINARY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(_write(fd, "x", 1), 1);
    EXPECT_FALSE(io::WritesFromStart(fd));
    _close(fd);
    // A pipe takes no write at an offset.
    int ends[2];
    ASSERT_EQ(_pipe(ends, 4096, _O_BINARY), 0);
    errno = 0;
    EXPECT_FALSE(io::WritesFromStart(ends[1]));
    EXPECT_EQ(errno, ESPIPE);
    _close(ends[0]);
    _close(ends[1]);
    // A descriptor that is not open.
    EXPECT_FALSE(io::WritesFromStart(fd));
    errno = 0;
    EXPECT_FALSE(io::WriteAll(fd, "x", 1));
    EXPECT_EQ(errno, EBADF);
    errno = 0;
    EXPECT_FALSE(io::WriteAt(fd, "x", 1, 0));
    EXPECT_NE(errno, 0);
}

// A full disk, as Wine gives Linux's /dev/full (drive Z: is the root): the
// system's ERROR_DISK_FULL becomes ENOSPC, and the zip writer hands it back
// from whichever thread wrote.
TEST(PackageFileWin32, AFullDiskIsNoSpace) {
    const int full = _wopen(L"Z:\\dev\\full", _O_WRONLY | _O_BINARY);
    if (full < 0) GTEST_SKIP() << "no Z:\\dev\\full: not under Wine";
    errno = 0;
    EXPECT_FALSE(io::WriteAll(full, "x", 1));
    EXPECT_EQ(errno, ENOSPC);
    for (size_t size : {size_t{100}, size_t{5} << 20}) {
        kesto::spreadsheet::ZipWriter zip(full);
        const std::string part(size, 'p');
        const bool ok = zip.Begin("part.xml", false) && zip.Write(part) && zip.End() && zip.Finish();
        EXPECT_FALSE(ok) << size;
        EXPECT_EQ(zip.errorNumber(), ENOSPC) << size;
        EXPECT_NE(zip.error().find("cannot write the file"), std::string::npos) << zip.error();
    }
    _close(full);
}

}  // namespace
