// Paths between UTF-8, the system's form and the reports, for the library's
// own saves of files a host names (the workbook writer): the system's form
// of a path is what the placing seam takes (platform/detail/replace.h).
//   POSIX:   the bytes of the file name, in the environment's encoding
//            (platform/detail/filename.h), as a program's arguments hold them;
//   Windows: UTF-8, which the seam turns into the system's UTF-16.
#pragma once

#include <string>

#include "platform/cstring.h"

namespace kesto {

// The system's form of `utf8`, a path in valid UTF-8. False when a
// character of it has no form in the system's encoding.
bool SystemPathFromUtf8(const std::string& utf8, std::string* system);

// The path `system` (the system's form) as a report names it.
CString PathForReport(const std::string& system);

}  // namespace kesto
