// The built-in spreadsheet automation server of the POSIX backend, reached
// through the program-id registry as "Excel.Application".
#pragma once

#include "platform/dispatch.h"

namespace kesto::spreadsheet {

// Starts a new application object (no screen: visibility is only recorded).
HRESULT CreateApplication(IDispatch** server, void* context);

}  // namespace kesto::spreadsheet
