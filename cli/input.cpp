#include "cli/input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "cli/command.h"

namespace kesto::cli {
namespace {

[[noreturn]] void CannotRead(const std::string& name, int error) {
    throw UsageError("cannot read " + name + ": " + std::strerror(error));
}

// Closes the descriptor it holds (not standard input).
struct Descriptor {
    int fd = -1;
    bool owned = true;
    ~Descriptor() {
        if (owned && fd >= 0) ::close(fd);
    }
};

}  // namespace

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
