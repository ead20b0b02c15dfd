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

#ifdef _WIN32
namespace kesto::detail {

// The code page a call of the library encodes text in on Windows, where
// msvcrt's locale, and so its code page, belongs to the whole process: 0
// for msvcrt's, or one a caller asked for on its thread alone. The
// module-state switch that begins each call asks the C interface's DLL,
// where it is loaded, for the calling thread's (FindCallerCodePage: its
// KestoCThreadCodePage, by name, as the reports' receiver is found), sets
// it with SwapCallCodePage, and puts the one before back as the call ends.
// Text in a code page asked for is converted by WideCharToMultiByte
// without best-fit characters, a character the code page lacks as "?".
unsigned FindCallerCodePage();
unsigned SwapCallCodePage(unsigned codePage);

}  // namespace kesto::detail
#endif
