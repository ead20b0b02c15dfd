// Files: CFile (binary) and CStdioFile (text output).
//
// A file object closes itself when destroyed, raising nothing then; Close()
// and every write raise CFileException on failure. Opens are exclusive: a
// file is opened without sharing (on POSIX: an exclusive, non-blocking lock
// taken before the file is emptied), so a second open of a file that is open
// fails with a sharing violation and leaves the first writer's file alone.
//
// Paths are the caller's UTF-16 text; both "\" and "/" separate folders.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/cstring.h"
#include "platform/exceptions.h"
#include "platform/memory.h"

namespace kesto::detail {
struct LocaleEncoder;
}

class KESTO_API CFile {
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000,
        // Fails with fileExists... unless nothing stands at the path; never
        // follows a symbolic link at the path.
        modeCreateNew = 0x00100000,
    };

    CFile() = default;
    virtual ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // Opens `path`. Returns FALSE and fills `error` (when given) on failure.
    virtual BOOL Open(LPCWSTR path, UINT flags, CFileException* error = nullptr);
    // Writes all `count` bytes or raises CFileException.
    virtual void Write(const void* data, UINT count);
    virtual void Flush();
    // Writes out what is buffered and closes; raises CFileException on failure.
    virtual void Close();
    // Closes without raising.
    virtual void Abort();
    bool IsOpen() const { return m_hFile != kNoFile; }
    const CString& GetFilePath() const { return m_strFileName; }

protected:
    static constexpr intptr_t kNoFile = -1;
    // Low-level write of the backend; raises CFileException on failure.
    void WriteRaw(const void* data, size_t count);
    // Has the system write what it holds of the open file to the disk;
    // raises CFileException on failure.
    void SyncRaw();
    [[noreturn]] void ThrowLastError() const;
    intptr_t m_hFile = kNoFile;
    CString m_strFileName;
};

// A text output file. WriteString converts each character to the current C
// locale's multibyte encoding (a character the locale cannot encode becomes
// one "?"), and writes each LF as CR LF unless a CR stands right before it.
// No byte-order mark is written.
class KESTO_API CStdioFile : public CFile {
public:
    CStdioFile() = default;
    ~CStdioFile() override;

    BOOL Open(LPCWSTR path, UINT flags, CFileException* error = nullptr) override;
    // Writes the characters of a null-terminated string, without adding a
    // line end. The bytes are buffered; raises CFileException on failure.
    virtual void WriteString(LPCWSTR text);
    void WriteString(const CString& text) { WriteText(text.GetString(), static_cast<size_t>(text.GetLength())); }
    // Writes `text` and then the null-terminated `end`, exactly as one
    // WriteString of the two joined would, without joining them: the text
    // export writes each line and "\r\n" this way.
    void WriteString(const CString& text, LPCWSTR end);
    // Writes the pieces one after the other, exactly as one WriteString of
    // them joined would, without joining them; each piece is its units, a
    // NUL among them written as any other. The page writes each of its
    // cells so, its template's two halves around the cell's text.
    virtual void WriteString(std::initializer_list<CString::View> pieces);
    void Write(const void* data, UINT count) override;
    void Flush() override;
    void Close() override;
    void Abort() override;

private:
    void WriteText(LPCWSTR text, size_t length);
    // Checks that the file is open and lets the backend notice a change of
    // locale; then PutText converts and buffers the characters.
    void BeginText();
    void PutText(const WCHAR* text, size_t length);
    // Writes a text that repeats, as a table's separator does, from bytes
    // kept from its first time; false when the text is not one to keep.
    bool PutRepeated(const CString& text);
    void FlushBuffer();
    // Converted bytes not yet written: used_ of them, in a buffer that is
    // allocated at Open.
    std::unique_ptr<char[], kesto::SizedMemoryDeleter> buffer_;
    size_t used_ = 0;
    bool text_ = false;
    bool lastWasCR_ = false;
    bool utf8_ = false;  // the current locale's encoding is UTF-8
    // The backend's state of the locale for the string being written.
    kesto::detail::LocaleEncoder* encoder_ = nullptr;
    // The last repeated text written through PutRepeated, shared so that
    // its units stay as they are, and its bytes.
    CString repeated_;
    std::vector<char, kesto::Allocator<char>> repeatedBytes_;
};
