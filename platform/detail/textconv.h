// Conversion of UTF-16 text to the current C locale's multibyte encoding,
// as the C runtime does it, one character at a time (a surrogate pair is one
// character). A character that the locale cannot encode becomes one "?".
// Exhausted memory raises CMemoryException.
#pragma once

#include <string>

#include "platform/types.h"

namespace kesto {

// Appends the encoding of text[0..length) to `out`.
void AppendLocaleBytes(std::string& out, const WCHAR* text, size_t length);

// Decodes a multibyte string in the current C locale's encoding to UTF-16;
// returns false when the bytes are not valid in that encoding.
bool DecodeLocaleBytes(const char* bytes, std::basic_string<WCHAR>& out);

}  // namespace kesto
