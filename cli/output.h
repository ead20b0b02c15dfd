// The tool's outputs: standard output for draw, the target file of the
// other commands, and the targets refused before an export.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/cstring.h"

namespace kesto::cli {

// An output that cannot be written: printed, then the tool exits with
// kExportFailed.
struct OutputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The file name the library opens for `path` on this system, each
// backslash taken as a slash (platform/detail/filename.h).
std::string NativePath(const CString& path);

// The folder that a file at `native` goes into: "." for a bare name.
std::string FolderOf(const std::string& native);

// Refuses, before anything is written, a target at which a folder stands:
// "cannot write the WHAT: PATH: it is a folder".
void RefuseFolderTarget(const std::string& native, const char* what);

// Refuses "-" as the target of a command that writes files, not a stream:
// UsageError "COMMAND cannot write to standard output: WHY; ...".
void RefuseStandardOutput(const std::string& out, const char* command, const char* why);

// Refuses, before anything is written, a target at which anything but a
// regular file stands: a folder as RefuseFolderTarget says, and a device, a
// FIFO or a socket ("cannot write the WHAT: PATH: it is a character
// device, not a file ..."), for a target that other files go beside.
void RefuseNonFileTarget(const std::string& native, const char* what);

// Writes `bytes` to standard output; FlushStdout makes sure they are out.
// Both raise OutputError naming the cause when standard output fails.
void WriteStdout(const std::string& bytes);
void FlushStdout();

// A file without a name for a text file bound for standard output. The
// library writes files by their path, so the export writes this one by
// its path under /proc/self/fd, and CopyOut then copies it to standard
// output whatever that is (a pipe, a terminal, a socket, a file opened to
// append), which a path such as /dev/stdout would not allow; nothing is
// left behind, not even when the process is killed. Its memory goes with
// it. Both raise OutputError naming the cause.
class StandardOutputFile {
public:
    StandardOutputFile();
    ~StandardOutputFile();
    StandardOutputFile(const StandardOutputFile&) = delete;
    StandardOutputFile& operator=(const StandardOutputFile&) = delete;

    // The path that opens the file, for the export.
    const std::string& path() const { return path_; }
    // Copies what the export wrote to standard output.
    void CopyOut();

private:
    int fd_ = -1;
    std::string path_;
};

}  // namespace kesto::cli
