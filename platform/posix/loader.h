// The loaded module (the program or a shared library) that holds an
// address, as an instance handle: the module's load base.
#pragma once

#include "platform/types.h"

namespace kesto::posix {

HINSTANCE ModuleOf(const void* address);

}  // namespace kesto::posix
