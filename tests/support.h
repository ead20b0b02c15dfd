// Helpers shared by the tests: captured messages, temporary folders, file
// bytes, the C locale and UTF-16 text from UTF-8 literals.
#pragma once

#include <clocale>
#include <cstdint>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/cstringarray.h"
#include "platform/msgbox.h"

namespace kesto::test {

struct Message {
    std::string caption;
    std::string text;
    UINT style;
};

// Captures every message shown while it lives.
class MessageCapture {
public:
    MessageCapture() { previous_ = KestoSetMessageHandler(&Record, this); }
    ~MessageCapture() { KestoSetMessageHandler(previous_ == &Record ? nullptr : previous_, nullptr); }
    const std::vector<Message>& messages() const { return messages_; }
    // What to do inside the handler, for tests that look at the state then.
    std::function<void()> onMessage;

private:
    static int Record(LPCWSTR caption, LPCWSTR text, UINT style, void* self) {
        auto* capture = static_cast<MessageCapture*>(self);
        capture->messages_.push_back({CString(caption).ToUtf8(), CString(text).ToUtf8(), style});
        if (capture->onMessage) capture->onMessage();
        return IDOK;
    }
    KestoMessageHandler previous_;
    std::vector<Message> messages_;
};

// Sets the C locale for the test's length; skips the test when the locale
// is not installed.
class LocaleScope {
public:
    explicit LocaleScope(const char* name) : saved_(std::setlocale(LC_ALL, nullptr)) {
        ok_ = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~LocaleScope() { std::setlocale(LC_ALL, saved_.c_str()); }
    bool ok() const { return ok_; }

private:
    std::string saved_;
    bool ok_;
};

// A fresh folder, removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

CString W(const std::string& utf8);
CStringArray Array(const std::vector<std::string>& utf8);
std::vector<std::string> Lines(const CStringArray& array);
std::string ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const std::string& bytes);
// The names in the folder `dir`, in order.
std::vector<std::string> NamesIn(const std::filesystem::path& dir);
// The source tree (KESTO_SOURCE_DIR, set by the build for every test).
std::filesystem::path SourceDir();
// UTF-8 text in GBK, converted by the C library's iconv (on Windows by the
// system's code page 936).
std::string ToGbk(const std::string& utf8);
// The text with every "\n" turned into "\r\n": golden files are kept with
// LF line ends and the CR LF of the output is checked explicitly.
std::string CrLf(const std::string& text);
// `text` with every occurrence of `from` (not empty) replaced by `to`.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to);
// One line of a table of message boxes, ended by "\n": the case's name and
// the call's result, then for each box its caption, its text and its style
// as 0x and eight hex digits, every field after " | ". A CR or LF inside a
// text is written as \r or \n, so that a case is one line.
std::string BoxTableLine(const std::string& name, int result, const std::vector<Message>& boxes);

// Makes the platform layer's allocations fail, as exhausted memory, while it
// lives (one at a time): every allocation of at least `bytes`, or only the
// `nth` allocation from now on (counted from 1). It counts what it saw.
class AllocationFailure {
public:
    static AllocationFailure AtLeast(size_t bytes) { return AllocationFailure(bytes, 0); }
    static AllocationFailure Nth(long nth) { return AllocationFailure(SIZE_MAX, nth); }
    ~AllocationFailure();
    AllocationFailure(const AllocationFailure&) = delete;
    AllocationFailure& operator=(const AllocationFailure&) = delete;
    AllocationFailure(AllocationFailure&& other) noexcept : owner_(other.owner_) { other.owner_ = false; }
    // The allocations asked for so far, and the largest of them in bytes.
    long count() const;
    size_t largest() const;
    // Whether an allocation was failed.
    bool failed() const;

private:
    AllocationFailure(size_t bytes, long nth);
    bool owner_ = true;
};

// Lets CNewFile write anonymous temporary files (where the system has
// them), or only named ones, while it lives.
class AnonymousFiles {
public:
    explicit AnonymousFiles(bool use);
    ~AnonymousFiles();
    AnonymousFiles(const AnonymousFiles&) = delete;
    AnonymousFiles& operator=(const AnonymousFiles&) = delete;

private:
    bool saved_;
};
// The kinds of temporary file this system can write: anonymous (true) and
// named (false) on Linux, named only on Windows.
std::vector<bool> TemporaryFileKinds();

// Whether the tests run under a sanitizer, whose allocator reserves vast
// address space and aborts on a failed allocation instead of failing it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

#ifndef _WIN32
// How `body` ended in a child process whose address space may grow by only
// `headroom` bytes beyond what it holds when the body starts.
enum class LimitedRun { returned, memoryException, otherException, crashed };
LimitedRun RunWithMemoryLimit(size_t headroom, const std::function<void()>& body);

// The lines a shell command prints, its standard error with them; fails the
// test when the command does not end with status 0.
std::vector<std::string> RunLines(const std::string& command);
#endif

}  // namespace kesto::test
