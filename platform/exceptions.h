// The platform's exceptions.
//
// They are thrown by value and caught by reference. CFileException carries a
// cause, the system's error code and the path the caller gave, and renders
// a message naming that path.
#pragma once

#include "platform/cstring.h"

class KESTO_API CException {
public:
    virtual ~CException() = default;
    // Puts a description into `buffer` (at most `max` code units, the null
    // included). Returns TRUE when a text was given.
    virtual BOOL GetErrorMessage(LPWSTR buffer, UINT max, UINT* helpContext = nullptr) const;
};

// An argument outside what the operation accepts (an index outside its array).
class KESTO_API CInvalidArgException : public CException {
public:
    BOOL GetErrorMessage(LPWSTR buffer, UINT max, UINT* helpContext = nullptr) const override;
};

// Memory exhausted.
class KESTO_API CMemoryException : public CException {
public:
    BOOL GetErrorMessage(LPWSTR buffer, UINT max, UINT* helpContext = nullptr) const override;
};

class KESTO_API CFileException : public CException {
public:
    enum Cause {
        none = 0,
        genericException,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        removeCurrentDir,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile,
    };

    // A file error that describes no failure yet: cause none, system error
    // code -1, no file name.
    CFileException() = default;
    CFileException(int cause, LONG osError, LPCWSTR fileName = nullptr, int error = 0, int step = 0)
        : m_cause(cause), m_lOsError(osError), m_strFileName(fileName), m_error(error), m_step(step) {}

    // A text that names the file as the caller gave it and says why the
    // operation failed, cut to fit `max` code units (the null included).
    BOOL GetErrorMessage(LPWSTR buffer, UINT max, UINT* helpContext = nullptr) const override;

    int m_cause = none;
    LONG m_lOsError = -1;
    CString m_strFileName;
    // errno of the failed operation on POSIX (0 when none is known, and on
    // Windows), for the library's reports.
    int m_error = 0;
    // For a new file that the library puts in place (a report image, a
    // workbook), the KestoSaveStep (platform/report.h) that failed; else 0.
    int m_step = 0;
};
