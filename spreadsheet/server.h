// The built-in spreadsheet automation server (Linux), which registers
// itself in the platform's program-id registry as "Excel.Application" when
// the library loads (server.cpp).
#pragma once

#include "platform/dispatch.h"

namespace kesto::spreadsheet {

// Starts a new application object (no screen: visibility is only recorded).
HRESULT CreateApplication(IDispatch** server, void* context);

}  // namespace kesto::spreadsheet
