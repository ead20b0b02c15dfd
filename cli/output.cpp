#include "cli/output.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/filename.h"

namespace kesto::cli {

std::string NativePath(const CString& path) {
    std::string native;
    kesto::FileNameFromPath(path, native);
    return native;
}

std::string FolderOf(const std::string& native) {
    const size_t slash = native.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return native.substr(0, slash);
}

namespace {

bool IsFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The first folder on the way to `folder` that is missing or is no folder.
std::string FirstMissing(const std::string& folder) {
    std::string probe = folder;
    std::string missing = folder;
    while (!probe.empty() && probe != "." && probe != "/") {
        struct stat st {};
        if (stat(probe.c_str(), &st) == 0) {
            return S_ISDIR(st.st_mode) ? missing : probe;
        }
        missing = probe;
        probe = FolderOf(probe);
    }
    return missing;
}

void Fail(const char* what) {
    throw OutputError(std::string("cannot write ") + what + " to standard output: " + std::strerror(errno));
}

}  // namespace

void RefuseFolderTarget(const std::string& shown, const std::string& native, const char* what) {
    if (IsFolder(native)) throw OutputError(std::string("cannot write the ") + what + " to " + shown + ": it is a folder");
}

std::string WhyNotWritable(const std::string& native) {
    if (IsFolder(native)) return native + " is a folder";
    const std::string folder = FolderOf(native);
    if (!IsFolder(folder)) {
        const std::string missing = FirstMissing(folder);
        struct stat st {};
        if (stat(missing.c_str(), &st) == 0) return missing + " is a file, not a folder";
        return "the folder " + missing + " does not exist";
    }
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        if (errno == EROFS) return "the folder " + folder + " is on a read-only file system";
        return "the folder " + folder + " is not writable";
    }
    if (access(native.c_str(), F_OK) == 0 && access(native.c_str(), W_OK) != 0) {
        if (errno == EROFS) return native + " is on a read-only file system";
        return native + " is read-only";
    }
    struct statvfs fs {};
    if (statvfs(folder.c_str(), &fs) == 0 && fs.f_bavail == 0) return "the disk holding " + folder + " is full";
    return "";
}

void WriteStdout(const std::string& bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) Fail("the table");
}

void FlushStdout() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) Fail("the table");
}

}  // namespace kesto::cli
