// The files of the library's own saves, beside the file classes a host
// uses (platform/file.h): CNewFile, which appears at its path only once it
// is complete (the report's images), and CFileFind, which tests whether
// something stands at a path. The library's own: neither exported nor
// installed.
#pragma once

#include "platform/file.h"

// A binary file that appears at its path only once it is complete, and
// never in place of anything: it is written as a temporary file in the
// same folder, and Commit links it in at its path only when nothing stands
// there. On Linux the temporary file has no name at all (O_TMPFILE, then
// linkat), so even a killed process leaves nothing; elsewhere, and where the
// file system has no such files, it has a name of its own (".~", the file's
// name, "-" and eight letters) and is moved (renameat2 with
// RENAME_NOREPLACE, or a hard link; on Windows MoveFileExW without
// MOVEFILE_REPLACE_EXISTING). On POSIX the folder is synchronised once the
// file stands in it. A temporary file that is not put in place, after a
// failure or when the object is destroyed first, is removed. Its errors
// name the path it is meant for.
class CNewFile : public CFile {
public:
    CNewFile() = default;
    ~CNewFile() override;

    // Creates the temporary file, empty, for binary writing, not shared, in
    // the folder of `path`. Returns FALSE and fills `error` (when given) on
    // failure.
    BOOL Create(LPCWSTR path, CFileException* error = nullptr);
    // Writes the file out to the disk, closes it and moves it to its path.
    // Returns TRUE when it stands there now, FALSE when something else
    // took the path meanwhile (which is left as it is). Raises
    // CFileException on any other failure. The temporary file is gone
    // either way.
    BOOL Commit();
    // Commit, for a caller that does not ask whether the path was taken.
    void Close() override;
    // Closes and removes the temporary file without raising.
    void Abort() override;
    // The temporary file's path while there is one with a name; empty
    // otherwise.
    const CString& GetTemporaryPath() const { return m_strTemporary; }

private:
    // The backend's hold on the file being placed (POSIX: its folder and
    // the new file, which owns the handle); none on Windows.
    struct Placement;
    Placement* placement_ = nullptr;
    CString m_strTemporary;
};

// Tests whether something (a file, a folder, a link) stands at a path.
class CFileFind {
public:
    CFileFind() = default;
    ~CFileFind() { Close(); }
    CFileFind(const CFileFind&) = delete;
    CFileFind& operator=(const CFileFind&) = delete;

    // TRUE when something stands at `path` (no wildcards on POSIX).
    BOOL FindFile(LPCWSTR path, DWORD flags = 0);
    void Close();

private:
    bool found_ = false;
};
