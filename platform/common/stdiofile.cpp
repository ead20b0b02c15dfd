// CStdioFile: text-mode conversion and buffering over CFile's raw writes.
//
// Each character is converted to the current C locale's encoding at the
// moment it is written; an LF becomes CR LF unless the character written
// before it (in this or an earlier WriteString) was a CR.
#include "platform/file.h"
#include "platform/detail/backend.h"

namespace {
constexpr size_t kBufferSize = 64 * 1024;
}

CStdioFile::~CStdioFile() {
    // Destruction closes without raising; what is buffered is still offered
    // to the disk, so that nothing written before a failure is lost.
    try {
        FlushBuffer();
    } catch (...) {
    }
    buffer_.clear();
    CFile::Abort();
}

BOOL CStdioFile::Open(LPCWSTR path, UINT flags, CFileException* error) {
    buffer_.clear();
    lastWasCR_ = false;
    text_ = (flags & typeBinary) == 0;
    if (!CFile::Open(path, flags & ~(typeText | typeBinary), error)) return FALSE;
    buffer_.reserve(kBufferSize + 64);
    return TRUE;
}

void CStdioFile::WriteString(LPCWSTR text) { WriteText(text, WideLength(text)); }

void CStdioFile::WriteText(LPCWSTR text, size_t length) {
    if (!IsOpen()) AfxThrowFileException(CFileException::invalidFile, ERROR_INVALID_HANDLE, m_strFileName);
    size_t i = 0;
    while (i < length) {
        WCHAR ch = text[i];
        if (ch < 0x80) {
            if (ch == u'\n' && text_ && !lastWasCR_) buffer_ += '\r';
            buffer_ += static_cast<char>(ch);
            ++i;
        } else {
            i += kesto::detail::AppendOneChar(buffer_, text + i, length - i);
        }
        lastWasCR_ = ch == u'\r';
        if (buffer_.size() >= kBufferSize) FlushBuffer();
    }
}

void CStdioFile::Write(const void* data, UINT count) {
    FlushBuffer();
    CFile::Write(data, count);
}

void CStdioFile::FlushBuffer() {
    if (buffer_.empty() || !IsOpen()) return;
    // A failed write is not retried: part of it may have reached the disk.
    try {
        WriteRaw(buffer_.data(), buffer_.size());
    } catch (...) {
        buffer_.clear();
        throw;
    }
    buffer_.clear();
}

void CStdioFile::Flush() { FlushBuffer(); }

void CStdioFile::Close() {
    if (!IsOpen()) return;
    try {
        FlushBuffer();
    } catch (...) {
        CFile::Abort();
        throw;
    }
    CFile::Close();
}

void CStdioFile::Abort() {
    buffer_.clear();
    CFile::Abort();
}
