// Helpers shared by the tests: captured messages, temporary folders, file
// bytes, the C locale and UTF-16 text from UTF-8 literals.
#pragma once

#include <clocale>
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
// The source tree (KESTO_SOURCE_DIR, set by the build for every test).
std::filesystem::path SourceDir();
// UTF-8 text in GBK, converted by the C library's iconv (on Windows by the
// system's code page 936).
std::string ToGbk(const std::string& utf8);
// The text with every "\n" turned into "\r\n": golden files are kept with
// LF line ends and the CR LF of the output is checked explicitly.
std::string CrLf(const std::string& text);

}  // namespace kesto::test
