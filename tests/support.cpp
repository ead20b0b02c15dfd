#include "tests/support.h"

#include <unistd.h>
#ifndef _WIN32
#include <iconv.h>
#endif

#include <fstream>
#include <iterator>
#include <random>

namespace kesto::test {

TempDir::TempDir() {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() /
            ("kesto-test-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

CString W(const std::string& utf8) { return CString::FromUtf8(utf8); }

CStringArray Array(const std::vector<std::string>& utf8) {
    CStringArray array;
    for (const auto& s : utf8) array.Add(W(s));
    return array;
}

std::vector<std::string> Lines(const CStringArray& array) {
    std::vector<std::string> lines;
    for (INT_PTR i = 0; i < array.GetSize(); ++i) lines.push_back(array[i].ToUtf8());
    return lines;
}

std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::filesystem::path SourceDir() {
    const char* root = std::getenv("KESTO_SOURCE_DIR");
    return std::filesystem::path(root ? root : ".");
}

#ifdef _WIN32
// Windows has no iconv: the system's own tables for code page 936, GBK's
// Windows form, are the witness there.
std::string ToGbk(const std::string& utf8) {
    const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), units);
    const int bytes = WideCharToMultiByte(936, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(936, 0, wide.data(), units, out.data(), bytes, nullptr, nullptr);
    return out;
}
#else
std::string ToGbk(const std::string& utf8) {
    iconv_t cd = iconv_open("GBK", "UTF-8");
    std::string out(utf8.size() * 2 + 16, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* o = out.data();
    size_t outLeft = out.size();
    iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}
#endif

std::string CrLf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

}  // namespace kesto::test
