// CStdioFile: text-mode conversion and buffering over CFile's raw writes.
//
// Each character is converted to the current C locale's encoding at the
// moment it is written; an LF becomes CR LF unless the character written
// before it (in this or an earlier WriteString) was a CR.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/file.h"
#include "platform/detail/backend.h"

namespace {

constexpr size_t kBufferSize = 64 * 1024;

// The first LF in text[0..length), or null: four code units at a time (a
// lane is zero after the XOR exactly where an LF stands).
const WCHAR* FindLineFeed(const WCHAR* text, size_t length) {
    size_t i = 0;
    for (; i + 4 <= length; i += 4) {
        uint64_t word;
        std::memcpy(&word, text + i, sizeof word);
        const uint64_t x = word ^ 0x000A000A000A000Aull;
        if ((x - 0x0001000100010001ull) & ~x & 0x8000800080008000ull) break;
    }
    for (; i < length; ++i) {
        if (text[i] == u'\n') return text + i;
    }
    return nullptr;
}

}  // namespace

CStdioFile::~CStdioFile() {
    // Destruction closes without raising; what is buffered is still offered
    // to the disk, so that nothing written before a failure is lost.
    try {
        FlushBuffer();
    } catch (...) {
    }
    used_ = 0;
    CFile::Abort();
}

BOOL CStdioFile::Open(LPCWSTR path, UINT flags, CFileException* error) {
    used_ = 0;
    lastWasCR_ = false;
    text_ = (flags & typeBinary) == 0;
    if (!CFile::Open(path, flags & ~(typeText | typeBinary), error)) return FALSE;
    if (!buffer_) buffer_.reset(new char[kBufferSize]);
    return TRUE;
}

void CStdioFile::WriteString(LPCWSTR text) { WriteText(text, WideLength(text)); }

void CStdioFile::WriteText(LPCWSTR text, size_t length) {
    if (!IsOpen()) AfxThrowFileException(CFileException::invalidFile, ERROR_INVALID_HANDLE, m_strFileName);
    using kesto::detail::kMaxBytesPerUnit;
    kesto::detail::BeginLocaleText();
    size_t i = 0;
    while (i < length) {
        // Convert as much as surely fits in the buffer's free room (each code
        // unit may take kMaxBytesPerUnit bytes, and an LF one more for its CR),
        // never splitting a surrogate pair.
        if (kBufferSize - used_ < 2 * (kMaxBytesPerUnit + 1)) FlushBuffer();
        size_t room = (kBufferSize - used_) / (kMaxBytesPerUnit + 1);
        size_t end = std::min(length, i + room);
        if (end < length && end - i > 1 && text[end - 1] >= 0xD800 && text[end - 1] <= 0xDBFF) --end;

        char* out = buffer_.get() + used_;
        while (i < end) {
            const WCHAR* lf = FindLineFeed(text + i, end - i);
            const size_t stop = lf ? static_cast<size_t>(lf - text) : end;
            if (stop > i) {
                out = kesto::detail::EncodeLocale(out, text + i, stop - i);
                lastWasCR_ = text[stop - 1] == u'\r';
            }
            i = stop;
            if (lf) {
                if (text_ && !lastWasCR_) *out++ = '\r';
                *out++ = '\n';
                lastWasCR_ = false;
                ++i;
            }
        }
        used_ = static_cast<size_t>(out - buffer_.get());
    }
}

void CStdioFile::Write(const void* data, UINT count) {
    FlushBuffer();
    CFile::Write(data, count);
}

void CStdioFile::FlushBuffer() {
    if (used_ == 0 || !IsOpen()) return;
    // A failed write is not retried: part of it may have reached the disk.
    const size_t pending = used_;
    used_ = 0;
    WriteRaw(buffer_.get(), pending);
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
    used_ = 0;
    CFile::Abort();
}
