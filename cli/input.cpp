#include "cli/input.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <new>

#include "cli/command.h"
#include "cli/messages.h"

namespace kesto::cli {
namespace {

[[noreturn]] void CannotRead(const std::string& name, int error) {
    throw UsageError("cannot read " + name + ": " + ErrorText(error));
}

// Closes the descriptor it holds (not standard input).
struct Descriptor {
    int fd = -1;
    bool owned = true;
    ~Descriptor() {
        if (owned && fd >= 0) ::close(fd);
    }
};

// Whether iconv's name `encoding` stands for UTF-8 ("UTF-8", "utf8"...).
bool IsUtf8(const std::string& encoding) {
    std::string plain;
    for (char c : encoding) {
        if (c != '-' && c != '_') plain += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return plain == "utf8";
}

// The line of the text before `end`: 1 and one more per line end (LF,
// CR LF or a CR alone), as the readers count them.
long long LineAt(const char* begin, const char* end) {
    long long line = 1;
    for (const char* p = begin; p < end; ++p) line += *p == '\n' || (*p == '\r' && (p + 1 == end || p[1] != '\n'));
    return line;
}

// Closes the conversion it holds.
struct Conversion {
    iconv_t cd;
    ~Conversion() { iconv_close(cd); }
};

}  // namespace

InputBytes DecodeInput(InputBytes bytes, const std::string& encoding, const std::string& name) {
    std::string from = encoding;
    std::string shown = encoding;
    const std::string_view view = bytes.view();
    size_t skip = 0;
    if (from.empty()) {
        // A UTF-32 mark first: its first two bytes are the UTF-16LE one.
        static const struct {
            std::string_view mark;
            const char* encoding;
        } kMarks[] = {{{"\xFF\xFE\0\0", 4}, "UTF-32LE"}, {{"\0\0\xFE\xFF", 4}, "UTF-32BE"},
                      {"\xFF\xFE", "UTF-16LE"}, {"\xFE\xFF", "UTF-16BE"}};
        for (const auto& known : kMarks) {
            if (view.substr(0, known.mark.size()) == known.mark) {
                from = known.encoding;
                shown = from + " (as its byte-order mark says)";
                skip = known.mark.size();
                break;
            }
        }
    }
    if (from.empty() || IsUtf8(from)) return bytes;

    iconv_t cd = iconv_open("UTF-8", from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        if (errno == EINVAL)
            throw UsageError("--encoding: iconv knows no encoding '" + from + "' (iconv -l lists the names it knows)");
        throw UsageError("--encoding: cannot convert from " + from + ": " + ErrorText(errno));
    }
    Conversion conversion{cd};
    // Room for what two-byte encodings give (two bytes of GBK or UTF-16
    // become at most three of UTF-8), twice as much whenever a text needs
    // more (one byte of Latin-1 may become two).
    size_t capacity = (view.size() - skip) / 2 * 3 + 64;
    InputBytes text;
    auto allocate = [&](size_t size) {
        try {
            return std::unique_ptr<char[]>(new char[size]);
        } catch (const std::bad_alloc&) {
            throw UsageError(name + ": the text does not fit in memory once converted to UTF-8");
        }
    };
    text.data_ = allocate(capacity);
    char* in = const_cast<char*>(view.data()) + skip;
    size_t inLeft = view.size() - skip;
    size_t size = 0;
    for (bool flushing = false;;) {
        char* out = text.data_.get() + size;
        size_t outLeft = capacity - size;
        // Once the input is used up, a stateful encoding writes what it holds.
        const size_t done =
            flushing ? iconv(cd, nullptr, nullptr, &out, &outLeft) : iconv(cd, &in, &inLeft, &out, &outLeft);
        size = capacity - outLeft;
        if (done != static_cast<size_t>(-1)) {
            if (flushing) break;
            flushing = true;
            continue;
        }
        if (errno == E2BIG) {
            capacity *= 2;
            std::unique_ptr<char[]> grown = allocate(capacity);
            std::memcpy(grown.get(), text.data_.get(), size);
            text.data_ = std::move(grown);
            continue;
        }
        const std::string what = errno == EINVAL ? "the text ends inside a character of " + shown
                                                 : "the text is not valid " + shown;
        throw UsageError(name + ": line " + std::to_string(LineAt(text.data_.get(), text.data_.get() + size)) + ": " +
                         what);
    }
    text.size_ = size;
    return text;
}

const char* LikelyUtf16(std::string_view bytes) {
    const size_t pairs = std::min<size_t>(bytes.size(), 512) / 2;
    size_t little = 0, big = 0;
    for (size_t i = 0; i < pairs; ++i) {
        const char a = bytes[2 * i], b = bytes[2 * i + 1];
        little += a != 0 && b == 0;
        big += a == 0 && b != 0;
    }
    if (pairs < 2) return nullptr;
    if (little * 4 >= pairs * 3) return "UTF-16LE";
    if (big * 4 >= pairs * 3) return "UTF-16BE";
    return nullptr;
}

std::string InputName(const std::string& path, bool dashIsStdin) {
    return dashIsStdin && path == "-" ? "standard input" : path;
}

InputBytes ReadInput(const std::string& path, bool dashIsStdin) {
    const std::string name = InputName(path, dashIsStdin);
    Descriptor in;
    if (dashIsStdin && path == "-") {
        in.fd = STDIN_FILENO;
        in.owned = false;
    } else {
        in.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (in.fd < 0) CannotRead(name, errno);
    }
    struct stat info {};
    if (::fstat(in.fd, &info) != 0) CannotRead(name, errno);
    if (S_ISDIR(info.st_mode)) CannotRead(name, EISDIR);

    // A regular file is read in one piece of its size; anything else (a
    // pipe, a terminal) or a file that grows meanwhile in doubling pieces.
    size_t capacity = S_ISREG(info.st_mode) && info.st_size > 0 ? static_cast<size_t>(info.st_size) + 1 : 1 << 16;
    InputBytes bytes;
    try {
        bytes.data_.reset(new char[capacity]);
    } catch (const std::bad_alloc&) {
        throw UsageError("cannot read " + name + ": it does not fit in memory");
    }
    size_t size = 0;
    for (;;) {
        if (size == capacity) {
            size_t larger = capacity * 2;
            std::unique_ptr<char[]> grown;
            try {
                grown.reset(new char[larger]);
            } catch (const std::bad_alloc&) {
                throw UsageError("cannot read " + name + ": it does not fit in memory");
            }
            std::memcpy(grown.get(), bytes.data_.get(), size);
            bytes.data_ = std::move(grown);
            capacity = larger;
        }
        ssize_t got = ::read(in.fd, bytes.data_.get() + size, capacity - size);
        if (got < 0) {
            if (errno == EINTR) continue;
            CannotRead(name, errno);
        }
        if (got == 0) break;
        size += static_cast<size_t>(got);
    }
    bytes.size_ = size;
    return bytes;
}

}  // namespace kesto::cli
