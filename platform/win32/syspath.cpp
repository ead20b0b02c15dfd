// Paths in the system's form on Windows (platform/detail/syspath.h): UTF-8,
// which the placing seam turns into the system's UTF-16 itself.
#include "platform/detail/syspath.h"

namespace kesto {

bool SystemPathFromUtf8(const std::string& utf8, std::string* system) {
    *system = utf8;
    return true;
}

CString PathForReport(const std::string& system) { return CString::FromUtf8(system); }

}  // namespace kesto
