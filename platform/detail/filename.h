// File names on POSIX systems: how a path, a wide string, becomes the bytes
// of a file name, and how bytes (a file name, a program's argument) become
// a wide string again.
//
// Both ways use the encoding of the environment's locale (LC_ALL, LC_CTYPE,
// LANG, read once, when first needed), not the locale a host chose with
// setlocale: that is the encoding the user's names are in. Where the
// environment names the C or POSIX locale (or one not installed), it is
// UTF-8. A byte that begins no valid character is carried as one code unit
// of U+DC80..U+DCFF (0x80 as U+DC80, 0xFF as U+DCFF) and written back as
// that byte, so that every name read gives back the same bytes.
#pragma once

#include <string>

#include "platform/types.h"

#ifndef _WIN32

namespace kesto {

// The bytes of the file name for `path` (a null-terminated wide string),
// each "\" as "/". False when a character of it has no form in the
// environment's encoding (a lone surrogate outside U+DC80..U+DCFF among
// them); `bytes` is then unspecified.
bool FileNameFromPath(LPCWSTR path, std::string& bytes);

// The path for the file name `bytes`, every byte kept (see above).
// FileNameFromPath gives exactly `bytes` back, "\" aside.
std::basic_string<WCHAR> PathFromFileName(const std::string& bytes);

// Text in the environment's encoding (an argument that is no file name):
// false when a byte begins no valid character.
bool DecodeEnvironmentText(const std::string& bytes, std::basic_string<WCHAR>& text);

// The name of the environment's encoding as these conversions use it
// ("UTF-8" where the environment names C or POSIX).
std::string EnvironmentCodeset();

}  // namespace kesto

#endif
