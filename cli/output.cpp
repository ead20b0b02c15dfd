/*
 * Checks output targets and writes standard output, turning failures into OutputError, or
 * UsageError for a refused "-". The refusals look at a path before an export touches it. A table
 * goes through stdio, where WriteStdout fills the buffer and FlushStdout forces it out. A text
 * export needs a path instead: it writes to the unnamed file of StandardOutputFile, and CopyOut
 * then sends that to the descriptor directly, past the stdio buffer, so text still buffered there
 * would come out later.
 */
#include "cli/output.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "cli/command.h"
#include "cli/messages.h"
#include "platform/detail/filename.h"

namespace kesto::cli {

std::string NativePath(const CString& path) {
    std::string native;
    kesto::FileNameFromPath(path, native);
    return native;
}

std::string FolderOf(const std::string& native) {
    const size_t slash = native.find_last_of('/');
    if (slash == std::string::npos) return ".";
    // "/a.txt" has its only slash at 0, where substr would give an empty name instead of the root;
    // "out/a.txt" gives "out".
    if (slash == 0) return "/";
    return native.substr(0, slash);
}

namespace {

// Reads errno itself, so call it straight after the failed call.
void Fail(const char* what) {
    throw OutputError(std::string("cannot write ") + what + " to standard output: " + ErrorText(errno));
}

}  // namespace

void RefuseFolderTarget(const std::string& native, const char* what) {
    struct stat st {};
    // stat follows links, so a link to a folder is refused too; a path it cannot examine, such as
    // a new file's, passes and is left to the export.
    if (stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        throw OutputError(std::string("cannot write the ") + what + ": " + native + ": it is a folder");
}

void RefuseStandardOutput(const std::string& out, const char* command, const char* why) {
    if (out != "-") return;
    throw UsageError(std::string(command) + " cannot write to standard output (-): " + why +
                     "; give the name of a file (./- for a file called -)");
}

void RefuseNonFileTarget(const std::string& native, const char* what) {
    RefuseFolderTarget(native, what);
    struct stat st {};
    if (stat(native.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return;
    const char* kind = S_ISCHR(st.st_mode)    ? "a character device"
                       : S_ISBLK(st.st_mode)  ? "a block device"
                       : S_ISFIFO(st.st_mode) ? "a FIFO"
                       : S_ISSOCK(st.st_mode) ? "a socket"
                                              : "no regular file";
    throw OutputError(std::string("cannot write the ") + what + ": " + native + ": it is " + kind +
                      ", not a file, and the " + what + "'s images would go beside it, into " + FolderOf(native));
}

void WriteStdout(const std::string& bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) Fail("the table");
}

void FlushStdout() {
    // ferror also catches an error left by an earlier write, which a successful fflush would not
    // show.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) Fail("the table");
}

namespace {

[[noreturn]] void CannotWriteStdout(int error) {
    throw OutputError(std::string("cannot write the text file to standard output: ") + ErrorText(error));
}

}  // namespace

StandardOutputFile::StandardOutputFile() {
    // With standard output closed the new file would take its number.
    if (fcntl(STDOUT_FILENO, F_GETFD) < 0) CannotWriteStdout(errno);
    fd_ = memfd_create("kesto-txt", MFD_CLOEXEC);
    if (fd_ < 0) {
        // A kernel or a sandbox without memfd: a file without a name in the
        // folder for temporary files.
        const char* folder = std::getenv("TMPDIR");
        if (!folder || !*folder) folder = "/tmp";
        // O_TMPFILE takes the folder, not a file name, and needs write access; reading is for
        // CopyOut.
        fd_ = open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd_ < 0) CannotWriteStdout(errno);
    }
    // Valid only in this process and while fd_ stays open: descriptor 3 gives "/proc/self/fd/3".
    path_ = "/proc/self/fd/" + std::to_string(fd_);
    // The export can only open it where /proc is mounted.
    const int probe = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (probe < 0) {
        const int error = errno;
        // No destructor runs for an object whose constructor throws.
        close(fd_);
        throw OutputError("cannot write the text file to standard output: " + path_ + " cannot be opened (" +
                          ErrorText(error) + "; is /proc mounted?)");
    }
    close(probe);
}

StandardOutputFile::~StandardOutputFile() {
    if (fd_ >= 0) close(fd_);
}

void StandardOutputFile::CopyOut() {
    struct stat st {};
    if (fstat(fd_, &st) != 0) CannotWriteStdout(errno);
    off_t offset = 0;
    const off_t size = st.st_size;
    // sendfile where standard output takes it, else through a buffer.
    while (offset < size) {
        // sendfile advances offset by what it sent, so a partial send resumes there.
        const ssize_t sent = sendfile(STDOUT_FILENO, fd_, &offset, static_cast<size_t>(size - offset));
        if (sent > 0) continue;
        if (sent < 0 && errno == EINTR) continue;
        // Offset is kept, so the buffered loop goes on where sendfile stopped.
        if (sent < 0 && (errno == EINVAL || errno == ENOSYS)) break;
        // A return of 0 before size is reached sets no errno, so EIO is reported rather than
        // looping forever.
        CannotWriteStdout(sent < 0 ? errno : EIO);
    }
    if (offset < size) {
        const size_t piece = 1 << 20;
        std::unique_ptr<char[]> buffer(new char[piece]);
        while (offset < size) {
            const ssize_t got = pread(fd_, buffer.get(), piece, offset);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) CannotWriteStdout(got < 0 ? errno : EIO);
            for (ssize_t done = 0; done < got;) {
                // write may take less than asked: of 1048576 bytes a pipe may accept 65536, and
                // the next call offers the remaining 983040.
                const ssize_t put = write(STDOUT_FILENO, buffer.get() + done, static_cast<size_t>(got - done));
                if (put < 0 && errno == EINTR) continue;
                if (put < 0) CannotWriteStdout(errno);
                done += put;
            }
            offset += got;
        }
    }
}

}  // namespace kesto::cli
