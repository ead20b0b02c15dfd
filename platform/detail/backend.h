// Seams between the platform layer's common code and its backends: each
// backend (posix/, win32/) defines these.
#pragma once

#include <string>

#include "platform/module.h"

struct IDispatch;

namespace kesto::detail {

// The library's load and unload, seen from its lifetime object.
void OnLibraryLoad(AfxLibraryLifetime& library);
void OnLibraryUnload(AfxLibraryLifetime& library);

// Called before a string is converted: lets the backend notice a change of
// the current locale since the last string. Returns true when the locale's
// encoding is UTF-8: the caller may then write each character's UTF-8 form
// (PutUtf8, platform/detail/utf16.h) itself, which is what EncodeLocale
// would write.
bool BeginLocaleText();

// The most bytes that EncodeLocale writes for one code unit.
constexpr size_t kMaxBytesPerUnit = 16;

// Writes the current C locale's encoding of text[0..length) at `out`, one
// character at a time (a surrogate pair is one character), and returns the
// end of what it wrote. A character that the locale cannot encode becomes
// one "?". `out` has room for length * kMaxBytesPerUnit bytes; the caller
// never splits a surrogate pair between two calls.
char* EncodeLocale(char* out, const WCHAR* text, size_t length);

// Moves the file at `from` to `to`, in the same folder, only when nothing
// stands at `to` (a file, a folder, a link). Returns true when it was
// moved, false when something stands at `to` (which is left as it is);
// raises CFileException, naming `to`, on any other failure.
bool MoveFileWithoutReplacing(LPCWSTR from, LPCWSTR to);

// Removes the file at `path`, if it can; raises nothing.
void RemoveFileQuietly(LPCWSTR path);

// Opens a new file without a name, for writing, in the folder of `path`,
// where the system offers one (Linux: O_TMPFILE, linked later through
// /proc/self/fd): a process that ends before linking it leaves nothing
// behind. Returns its handle, or -1 where there is none (Windows, a file
// system without such files); the caller then writes a named temporary
// file instead.
intptr_t OpenAnonymousFile(LPCWSTR path);
// Gives the anonymous file `handle` the name `to`, only when nothing stands
// there. Returns true when it has the name now, false when something stands
// at `to` (which is left as it is); raises CFileException, naming `to`, on
// any other failure.
bool LinkAnonymousFile(intptr_t handle, LPCWSTR to);

// For tests: whether CNewFile may write anonymous files (it may by
// default); returns the setting it replaces.
bool UseAnonymousFiles(bool use);

// Shows a message through the platform (or the installed handler).
int ShowMessage(LPCWSTR caption, LPCWSTR text, UINT style);

// Starts the automation server named by a program id and stores a new
// IDispatch reference in `*server` (Windows: CLSIDFromProgID, then
// CoCreateInstance with CLSCTX_SERVER for IID_IDispatch; POSIX: the
// program-id registry). Returns S_OK or the reason it failed.
HRESULT CreateServer(LPCWSTR progId, IDispatch** server);

}  // namespace kesto::detail
