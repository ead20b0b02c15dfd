// The resource table of a module on a platform without resource sections:
// generated at build time from the files in res/ (see res/CMakeLists.txt)
// and read by the POSIX backend's resource functions.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kesto::detail {

struct ResourceEntry {
    const char16_t* type;   // a named type, as stored: upper case
    uint16_t id;            // an integer resource id
    uint16_t language;      // the language id (2052: Chinese, PRC)
    const unsigned char* data;
    size_t size;
};

extern const ResourceEntry kResourceTable[];
extern const size_t kResourceCount;

}  // namespace kesto::detail
