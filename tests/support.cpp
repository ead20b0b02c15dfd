/*
 * Gives the tests their folders, conversions, byte-level file access and controlled failures of
 * memory. Fault injection rests on one global record: building an AllocationFailure resets it and
 * installs the hook that updates it, and the accessors read it back, so two such objects alive at
 * once would share their counts. Real exhaustion is tried in a forked child, whose exit code is
 * what the parent judges. Destructors undo the folder, the hook and the file setting, also when a
 * test stops early.
 */
#include "tests/support.h"

#include <algorithm>

#include "platform/detail/backend.h"
#include "platform/detail/memory.h"

#include <unistd.h>
#ifndef _WIN32
#include <iconv.h>
#include <sys/resource.h>
#include <sys/wait.h>
#endif

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

namespace kesto::test {

TempDir::TempDir() {
    std::random_device random;
    // The process id keeps test processes running side by side apart, and the random number does
    // the same for the folders of one process.
    path_ = std::filesystem::temp_directory_path() /
            ("kesto-test-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ignored;
    // A test may have taken permissions from the folder, and remove_all could then not empty it.
    // Errors are swallowed, since a destructor must not throw.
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

std::vector<std::string> NamesIn(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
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
    // GBK needs at most 2 bytes for a character and UTF-8 at least 1, so twice the input is
    // enough.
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

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a `to` that contains `from` is not replaced
    // again. `from` must not be empty: an empty string is found at every position and the loop
    // would not end.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string BoxTableLine(const std::string& name, int result, const std::vector<Message>& boxes) {
    std::string line = name + " | " + std::to_string(result);
    for (const Message& box : boxes) {
        char style[16];
        std::snprintf(style, sizeof style, "0x%08X", static_cast<unsigned>(box.style));
        // Line breaks are written out as \r and \n, which keeps one call on one line of the table.
        line += " | " + box.caption + " | " + ReplaceAll(ReplaceAll(box.text, "\r", "\\r"), "\n", "\\n") + " | " + style;
    }
    return line + "\n";
}

namespace {

// The defaults refuse nothing: the first request already counts as 1, so the count does not match
// an nth of 0, and no real size reaches SIZE_MAX.
struct FaultState {
    size_t atLeast = SIZE_MAX;
    long nth = 0;
    long count = 0;
    size_t largest = 0;
    bool failed = false;
} g_fault;

bool Fault(size_t bytes) {
    FaultState& f = g_fault;
    ++f.count;
    if (bytes > f.largest) f.largest = bytes;
    // With nth 3 alone, requests 1 and 2 pass, 3 is refused and 4 passes again; with atLeast 1000,
    // every request of 1000 bytes or more is refused.
    const bool fail = bytes >= f.atLeast || f.count == f.nth;
    if (fail) f.failed = true;
    return fail;
}

}  // namespace

AllocationFailure::AllocationFailure(size_t bytes, long nth) {
    // The record is reset before the hook goes in, so counting starts with the first request that
    // follows.
    g_fault = FaultState{bytes, nth};
    kesto::detail::SetAllocationFault(&Fault);
}

AllocationFailure::~AllocationFailure() {
    if (owner_) kesto::detail::SetAllocationFault(nullptr);
}

AnonymousFiles::AnonymousFiles(bool use) : saved_(kesto::detail::UseAnonymousFiles(use)) {}
AnonymousFiles::~AnonymousFiles() { kesto::detail::UseAnonymousFiles(saved_); }

std::vector<bool> TemporaryFileKinds() {
#ifdef _WIN32
    return {false};
#else
    return {true, false};
#endif
}

long AllocationFailure::count() const { return g_fault.count; }
size_t AllocationFailure::largest() const { return g_fault.largest; }
bool AllocationFailure::failed() const { return g_fault.failed; }

#ifndef _WIN32
LimitedRun RunWithMemoryLimit(size_t headroom, const std::function<void()>& body) {
    // Output still buffered would be copied into the child and could be printed twice.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        // The size of the address space now, from the first field of statm.
        long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
            std::fclose(statm);
        }
        // RLIMIT_AS caps the whole address space, so the headroom is added to what is mapped
        // already: 50,000 pages of 4096 bytes and a headroom of 1,000,000 give 205,800,000 bytes.
        const rlim_t size = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + headroom;
        const struct rlimit limit = {size, size};
        // 9 is none of the codes that a finished body gives, so the parent reports a crash and not
        // the result of a run without its limit.
        if (pages == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(9);
        int code = 0;
        try {
            body();
        } catch (const CException& e) {
            code = dynamic_cast<const CMemoryException*>(&e) ? 1 : 2;
        } catch (...) {
            code = 2;
        }
        ::_exit(code);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return LimitedRun::crashed;
    switch (WEXITSTATUS(status)) {
    case 0: return LimitedRun::returned;
    case 1: return LimitedRun::memoryException;
    case 2: return LimitedRun::otherException;
    default: return LimitedRun::crashed;
    }
}

std::vector<std::string> RunLines(const std::string& command) {
    std::vector<std::string> lines;
    // The redirection binds to the last command of a list only: given `a; b`, the errors of `a`
    // are not captured.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << command << ": cannot be run";
        return lines;
    }
    std::string all;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) all.append(buffer, n);
    if (pclose(pipe) != 0) ADD_FAILURE() << command << ":\n" << all.substr(0, 4000);
    std::istringstream in(all);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}
#endif

}  // namespace kesto::test
