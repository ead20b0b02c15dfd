// What the whole-process benchmark's small programs share: reading a whole
// file in one go, giving up with a message that names the program, and
// cutting the generated CSV tables into their fields.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace kesto::bench {

[[noreturn]] inline void Die(const char* program, const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", program, what.c_str());
    std::exit(2);
}

// The whole file, read with as few reads as its size allows.
inline std::string ReadAll(const char* program, const char* path) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) Die(program, std::string("cannot read ") + path);
    std::string bytes(static_cast<size_t>(info.st_size), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) Die(program, std::string("cannot read ") + path);
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    return bytes;
}

// Calls `field(text, first)` for each field of the CSV `bytes`, in order;
// `first` is true for the first field of a record. `text` is a view of the
// field in `bytes`, or of its unquoted copy for a quoted field (valid during
// the call). Blank lines are skipped. No checks: the tables are generated.
template <class Field>
void ForEachField(std::string_view bytes, Field&& field) {
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    std::string unquoted;
    while (p < end) {
        if (*p == '\n' || *p == '\r') {
            ++p;
            continue;
        }
        for (bool first = true;; first = false) {
            std::string_view text;
            if (*p == '"') {
                unquoted.clear();
                for (++p; p < end; ++p) {
                    if (*p == '"') {
                        if (p + 1 < end && p[1] == '"') ++p;
                        else break;
                    }
                    unquoted.push_back(*p);
                }
                ++p;
                text = unquoted;
            } else {
                const char* q = p;
                while (q < end && *q != ',' && *q != '\n' && *q != '\r') ++q;
                text = std::string_view(p, static_cast<size_t>(q - p));
                p = q;
            }
            field(text, first);
            if (p < end && *p == ',') {
                ++p;
                continue;
            }
            break;
        }
    }
}

}  // namespace kesto::bench
