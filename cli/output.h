// The tool's outputs: standard output for draw, the target file of the
// other commands, and what can be told about a target that cannot be
// written.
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
// backslash taken as a slash (platform/filename.h).
std::string NativePath(const CString& path);

// The folder that a file at `native` goes into: "." for a bare name.
std::string FolderOf(const std::string& native);

// Refuses, before anything is written, a target at which a folder stands:
// "cannot write the WHAT to PATH: it is a folder".
void RefuseFolderTarget(const std::string& shown, const std::string& native, const char* what);

// The likely reason that no file can be written at `native` ("the folder
// F does not exist", "the folder F is not writable", "the disk is full",
// ...), or "" when none is found.
std::string WhyNotWritable(const std::string& native);

// Writes `bytes` to standard output; FlushStdout makes sure they are out.
// Both raise OutputError naming the cause when standard output fails.
void WriteStdout(const std::string& bytes);
void FlushStdout();

}  // namespace kesto::cli
