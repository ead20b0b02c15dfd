// UTF-8 in and out of the platform's UTF-16 strings, for the C interface.
//
// Input is held to strict UTF-8 (no overlong form, no surrogate, nothing
// past U+10FFFF, no stray continuation byte): a host's text either reaches
// the exports exactly or is refused, never patched with replacement
// characters.
#pragma once

#include <cstddef>
#include <string>

#include "platform/cstring.h"

namespace kesto::capi {

// Decodes the null-terminated `text` into `out`. Returns -1 when it is valid
// UTF-8, else the offset of the first byte of the sequence that is not.
// Exhausted memory raises CMemoryException.
std::ptrdiff_t DecodeUtf8(const char* text, CString& out);

// The number of bytes the UTF-8 form of units[0..length) takes (a lone
// surrogate as one "?", as the platform writes it in a UTF-8 locale).
size_t Utf8Length(const WCHAR* units, size_t length);

// Writes the UTF-8 form of units[0..length) at `out`, which has room for
// Utf8Length(units, length) bytes; returns the end of what it wrote.
char* EncodeUtf8(const WCHAR* units, size_t length, char* out);

// The UTF-8 form of a null-terminated UTF-16 string (null gives "").
std::string ToUtf8(LPCWSTR text);

}  // namespace kesto::capi
