// Paths in the system's form on POSIX (platform/detail/syspath.h): the file
// name's bytes in the environment's encoding, as every path of the library.
#include "platform/detail/syspath.h"

#include "platform/detail/filename.h"

namespace kesto {

bool SystemPathFromUtf8(const std::string& utf8, std::string* system) {
    const CString path = CString::FromUtf8(utf8);
    return FileNameFromPath(path.GetString(), *system);
}

CString PathForReport(const std::string& system) {
    const std::basic_string<WCHAR> path = PathFromFileName(system);
    return CString(path.c_str(), static_cast<int>(path.size()));
}

}  // namespace kesto
