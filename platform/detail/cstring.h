// What the platform layer's strings use beside CString (platform/cstring.h):
// the length of a null-terminated UTF-16 string, read a vector at a time.
// The library's own: neither exported nor installed.
#pragma once

#include <cstddef>

#include "platform/cstring.h"

// Length of a null-terminated UTF-16 string; 0 for null.
size_t WideLength(LPCWSTR text);
