// What the whole-process benchmark's small programs share: reading a whole
// file in one go and giving up with a message that names the program.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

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

}  // namespace kesto::bench
