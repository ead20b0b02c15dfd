// CStdioFile: text-mode conversion and buffering over CFile's raw writes.
//
// Each character is converted to the current C locale's encoding at the
// moment it is written; an LF becomes CR LF unless the character written
// before it (in this or an earlier WriteString) was a CR. Runs of ASCII are
// copied here, many units at a time; the backend converts the rest.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/detail/backend.h"
#include "platform/detail/buffers.h"
#include "platform/detail/cstring.h"
#include "platform/detail/exceptions.h"
#include "platform/detail/fastpath.h"
#include "platform/detail/utf16.h"
#include "platform/file.h"
#include "platform/utf.h"

namespace {

// Large pieces: each one write() of up to this many bytes.
constexpr size_t kBufferSize = kesto::buffers::kTextFile;

using kesto::detail::kMaxBytesPerUnit;
static_assert(kBufferSize >= 2 * (kMaxBytesPerUnit + 1), "PutText converts at least one unit and its CR a round");

// The longest text whose bytes are kept for writing again (PutRepeated),
// and the most bytes a unit takes in UTF-8: three, or four for the two
// units of a pair, and one more for an LF's CR.
constexpr size_t kMostRepeatedUnits = 64 * 1024;
constexpr size_t kMostUtf8BytesPerUnit = 4;

// Writes the UTF-8 form of the characters from text[i] up to the first
// ASCII unit (or `end`), moving `i` past them; a lone surrogate is "?" (as
// the locale conversion writes it). A run of one character (a border's
// horizontals) is one store per character, from a register.
inline char* PutUtf8Run(char* out, const WCHAR* text, size_t& i, size_t end) {
    while (i < end && text[i] >= 0x80) {
        const WCHAR ch = text[i];
        if (kesto::utf::IsSurrogate(ch)) {
            out = kesto::detail::PutUtf8(out, text, i, end);
            continue;
        }
        char form[kesto::utf::kMaxUtf8Bytes] = {0, 0, 0, 0};
        const size_t n = static_cast<size_t>(kesto::utf::PutUtf8(form, ch) - form);
        out = kesto::fastpath::PutRun<sizeof form>(out, form, n, text, i, end);
    }
    return out;
}

// Converts text[i..end) at `out`, moving `i` to `end`, and returns the end
// of what it wrote: at most kMaxBytesPerUnit + 1 bytes per unit (in UTF-8
// at most 4), an LF as CR LF in text mode unless a CR stands before it
// (in `text`, or before it when `afterCR`).
char* Convert(char* out, const WCHAR* text, size_t i, size_t end, bool textMode, bool afterCR, bool utf8,
              kesto::detail::LocaleEncoder** encoder) {
    using kesto::fastpath::NarrowAsciiBlock;
    while (i < end) {
        // ASCII as its bytes, sixteen units at a time (or the last eight or
        // four), up to the first unit that is not ASCII or is an LF; a block
        // writes all its bytes, within the room of its units. The pieces of
        // a page, a cell and the template around it, are a few dozen units
        // and end in such a run.
        if (i + 16 <= end) {
            const size_t n = NarrowAsciiBlock<16, true>(text + i, out);
            out += n;
            i += n;
            if (n == 16) continue;
        } else if (i + 4 <= end) {
            const bool eight = i + 8 <= end;
            const size_t n = eight ? NarrowAsciiBlock<8, true>(text + i, out) : NarrowAsciiBlock<4, true>(text + i, out);
            out += n;
            i += n;
            if (n == (eight ? 8u : 4u)) continue;
        }
        const WCHAR ch = text[i];
        if (ch == u'\n') {
            // The CR before it may stand in an earlier string.
            if (textMode && !(i > 0 ? text[i - 1] == u'\r' : afterCR)) *out++ = '\r';
            *out++ = '\n';
            ++i;
        } else if (ch < 0x80) {
            *out++ = static_cast<char>(ch);
            ++i;
        } else if (utf8) {
            // A run of other characters, made here.
            out = PutUtf8Run(out, text, i, end);
        } else {
            // A run of other characters, converted by the backend.
            size_t stop = i + 1;
            while (stop < end && text[stop] >= 0x80) ++stop;
            out = kesto::detail::EncodeLocale(out, text + i, stop - i, encoder);
            i = stop;
        }
    }
    return out;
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
    repeated_.Empty();
    if (!CFile::Open(path, flags & ~(typeText | typeBinary), error)) return FALSE;
    if (!buffer_) buffer_ = decltype(buffer_)(static_cast<char*>(kesto::AllocateSized(kBufferSize, 1)), {kBufferSize});
    return TRUE;
}

void CStdioFile::WriteString(LPCWSTR text) { WriteText(text, WideLength(text)); }

void CStdioFile::WriteString(const CString& text, LPCWSTR end) {
    BeginText();
    if (!PutRepeated(text)) PutText(text.GetString(), static_cast<size_t>(text.GetLength()));
    PutText(end, WideLength(end));
}

void CStdioFile::WriteString(std::initializer_list<CString::View> pieces) {
    BeginText();
    // A surrogate pair split between two pieces is one character, as in the
    // joined text: a piece's last unit, when it is a high surrogate, waits
    // for the first unit of the next piece that has any.
    WCHAR pair[2] = {};
    bool held = false;
    for (CString::View piece : pieces) {
        if (piece.empty()) continue;
        if (held) {
            held = false;
            const bool paired = kesto::utf::IsLowSurrogate(piece.front());
            if (paired) {
                pair[1] = piece.front();
                piece.remove_prefix(1);
            }
            PutText(pair, paired ? 2 : 1);
        }
        if (!piece.empty() && kesto::utf::IsHighSurrogate(piece.back())) {
            pair[0] = piece.back();
            piece.remove_suffix(1);
            held = true;
        }
        PutText(piece.data(), piece.size());
    }
    if (held) PutText(pair, 1);
}

bool CStdioFile::PutRepeated(const CString& text) {
    // In UTF-8 a text's bytes follow from its units alone (and, for an LF
    // at its start, from what stood before it: such a text is not kept),
    // so a text whose units other strings share, such as a table's
    // separator line written once per record, is converted once and its
    // bytes copied for as long as the same units come back.
    const size_t length = static_cast<size_t>(text.GetLength());
    if (!utf8_ || length == 0 || length > kMostRepeatedUnits || !text.IsShared() || text.GetString()[0] == u'\n')
        return false;
    if (!text.SharesUnitsWith(repeated_)) {
        repeatedBytes_.resize(length * kMostUtf8BytesPerUnit);
        char* const bytes = repeatedBytes_.data();
        const char* end = Convert(bytes, text.GetString(), 0, length, text_, false, true, nullptr);
        repeatedBytes_.resize(static_cast<size_t>(end - bytes));
        repeated_ = text;
    }
    for (size_t at = 0; at < repeatedBytes_.size();) {
        if (used_ == kBufferSize) FlushBuffer();
        const size_t n = std::min(kBufferSize - used_, repeatedBytes_.size() - at);
        std::memcpy(buffer_.get() + used_, repeatedBytes_.data() + at, n);
        used_ += n;
        at += n;
    }
    lastWasCR_ = text.GetString()[length - 1] == u'\r';
    return true;
}

void CStdioFile::WriteText(LPCWSTR text, size_t length) {
    BeginText();
    PutText(text, length);
}

void CStdioFile::BeginText() {
    if (!IsOpen()) AfxThrowFileException(CFileException::invalidFile, ERROR_INVALID_HANDLE, m_strFileName);
    utf8_ = kesto::detail::BeginLocaleText(&encoder_);
}

void CStdioFile::PutText(const WCHAR* text, size_t length) {
    size_t i = 0;
    while (i < length) {
        // Convert as much as surely fits in the buffer's free room (each code
        // unit may take kMaxBytesPerUnit bytes, and an LF one more for its CR),
        // never splitting a surrogate pair.
        if (kBufferSize - used_ < 2 * (kMaxBytesPerUnit + 1)) FlushBuffer();
        const size_t room = (kBufferSize - used_) / (kMaxBytesPerUnit + 1);
        size_t end = std::min(length, i + room);
        if (end < length && end - i > 1 && kesto::utf::IsHighSurrogate(text[end - 1])) --end;

        char* out = buffer_.get() + used_;
        out = Convert(out, text, i, end, text_, lastWasCR_, utf8_, &encoder_);
        i = end;
        used_ = static_cast<size_t>(out - buffer_.get());
        KESTO_CHECK_ROOM(used_ <= kBufferSize);
    }
    if (length > 0) lastWasCR_ = text[length - 1] == u'\r';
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
    repeated_.Empty();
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
    repeated_.Empty();
    CFile::Abort();
}
