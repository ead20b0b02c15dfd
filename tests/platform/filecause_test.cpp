// The cause of a file error for each system error code: one table, built
// into the tests of both backends, so that a code gives the same cause
// whichever backend a host runs on; and a real failure of each backend
// that meets code 80 (a file stands where a new one is made).
#include <gtest/gtest.h>

#include "platform/detail/filecause.h"
#include "platform/file.h"
#include "tests/support.h"

using kesto::test::ReadBytes;
using kesto::test::TempDir;
using kesto::test::W;
using kesto::test::WriteBytes;

namespace {

TEST(FileCause, OneCodeGivesOneCause) {
    const struct {
        LONG code;
        int cause;
    } cases[] = {
        {ERROR_SUCCESS, CFileException::none},
        {ERROR_FILE_NOT_FOUND, CFileException::fileNotFound},
        {ERROR_PATH_NOT_FOUND, CFileException::badPath},
        {ERROR_INVALID_NAME, CFileException::badPath},
        {ERROR_INVALID_DRIVE, CFileException::badPath},
        {ERROR_BAD_PATHNAME, CFileException::badPath},
        {ERROR_FILENAME_EXCED_RANGE, CFileException::badPath},
        {ERROR_CANT_RESOLVE_FILENAME, CFileException::badPath},
        {ERROR_TOO_MANY_OPEN_FILES, CFileException::tooManyOpenFiles},
        {ERROR_ACCESS_DENIED, CFileException::accessDenied},
        {ERROR_WRITE_PROTECT, CFileException::accessDenied},
        {ERROR_FILE_EXISTS, CFileException::accessDenied},
        {ERROR_ALREADY_EXISTS, CFileException::accessDenied},
        {ERROR_INVALID_HANDLE, CFileException::invalidFile},
        {ERROR_CURRENT_DIRECTORY, CFileException::removeCurrentDir},
        {ERROR_CANNOT_MAKE, CFileException::directoryFull},
        {ERROR_NEGATIVE_SEEK, CFileException::badSeek},
        {ERROR_SEEK_ON_DEVICE, CFileException::badSeek},
        {ERROR_WRITE_FAULT, CFileException::hardIO},
        {ERROR_READ_FAULT, CFileException::hardIO},
        {ERROR_GEN_FAILURE, CFileException::hardIO},
        {ERROR_CRC, CFileException::hardIO},
        {ERROR_SHARING_VIOLATION, CFileException::sharingViolation},
        {ERROR_LOCK_VIOLATION, CFileException::lockViolation},
        {ERROR_DISK_FULL, CFileException::diskFull},
        {ERROR_HANDLE_DISK_FULL, CFileException::diskFull},
        {ERROR_FILE_TOO_LARGE, CFileException::diskFull},
        {ERROR_HANDLE_EOF, CFileException::endOfFile},
        // Anything else is no cause of its own.
        {ERROR_INVALID_FUNCTION, CFileException::genericException},
        {ERROR_NOT_ENOUGH_MEMORY, CFileException::genericException},
        {ERROR_INVALID_PARAMETER, CFileException::genericException},
        {1295, CFileException::genericException},  // an exceeded disk quota
        {-1, CFileException::genericException},
    };
    for (const auto& c : cases) EXPECT_EQ(kesto::detail::FileCauseFromWin32Error(c.code), c.cause) << c.code;
}

TEST(FileCause, AFileWhereANewOneIsMadeIsAccessDenied) {
    TempDir dir;
    const auto path = dir / "taken.txt";
    WriteBytes(path, "kept");
    CFile file;
    CFileException error;
    EXPECT_FALSE(file.Open(W(path.string()), CFile::modeCreateNew | CFile::modeWrite | CFile::typeBinary, &error));
    EXPECT_EQ(error.m_lOsError, ERROR_FILE_EXISTS);
    EXPECT_EQ(error.m_cause, CFileException::accessDenied);
    EXPECT_EQ(ReadBytes(path), "kept");
}

}  // namespace
