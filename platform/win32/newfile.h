// The temporary names under which the Windows backend makes a file beside
// its path before moving it there: CNewFile (newfile.cpp) and the
// replacing of a whole file (replace.cpp, platform/detail/replace.h).
#pragma once

#include <cstdint>

#include "platform/cstring.h"

namespace kesto::win32 {

// Fresh temporary names tried before the creation counts as failed.
inline constexpr int kNameTries = 64;

// A number that is rarely the same twice, in this process or another.
uint64_t NextSeed();

// The temporary path for `path`: in its folder, ".~", its file name, "-"
// and eight letters or digits drawn from `seed`.
CString TemporaryPathFor(const CString& path, uint64_t seed);

// The search pattern of the temporary paths for `path` (in its folder,
// ".~", its file name and "-*"), and whether a file name that the search
// found is one of them (eight letters or digits after the "-").
CString TemporaryPattern(const CString& path);
bool IsTemporaryNameOf(const CString& candidate, const CString& path);

// The folder part of `path`, up to its last "\" or "/" (empty for a bare
// file name).
CString FolderOf(const CString& path);

// Whether a creation under a new name failed because the name is taken.
bool NameTaken(LONG code);

}  // namespace kesto::win32
