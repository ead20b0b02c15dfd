#include "platform/posix/spreadsheet/xlsx.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/spreadsheet/package/package.h"

namespace kesto::spreadsheet {

namespace {

// Whether another open holds the file exclusively (as this library's own
// files do): then it is not replaced.
bool HeldByAnother(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

}  // namespace

std::string SaveXlsx(const std::vector<std::shared_ptr<Sheet>>& sheets, const std::string& path) {
    if (path.empty()) return "the file name is empty";
    if (HeldByAnother(path)) return "the file is being used by another program";
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return "a folder of that name exists";

    // A fresh name in the target's folder, so that the rename stays on one
    // file system and replaces the target in one step.
    size_t slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temp = folder + "." + base + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return std::string("cannot write in the folder: ") + std::strerror(errno);
    std::string reason;
    bool written = sheets.size() == 1 && WritePackage(*sheets.front(), fd, &reason);
    if (sheets.size() != 1) reason = "a workbook file holds exactly one sheet here";
    if (::close(fd) != 0 && written) {
        written = false;
        reason = std::string("cannot write the file: ") + std::strerror(errno);
    }
    if (!written) {
        ::unlink(temp.c_str());
        return "the workbook file cannot be written: " + reason;
    }
    // The new file takes the old one's permissions where there was one.
    if (::stat(path.c_str(), &st) == 0) ::chmod(temp.c_str(), st.st_mode & 07777);
    else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::chmod(temp.c_str(), 0666 & ~mask);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        std::string reason = std::strerror(errno);
        ::unlink(temp.c_str());
        return "the workbook file cannot be put in place: " + reason;
    }
    return std::string();
}

}  // namespace kesto::spreadsheet
