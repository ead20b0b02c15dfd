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

// Appends the current C locale's encoding of one character, text[0] or the
// surrogate pair text[0..1]; returns the number of code units consumed.
// A character the locale cannot encode becomes one "?".
size_t AppendOneChar(std::string& out, const WCHAR* text, size_t available);

// Shows a message through the platform (or the installed handler).
int ShowMessage(LPCWSTR caption, LPCWSTR text, UINT style);

// Starts the automation server named by a program id and stores a new
// IDispatch reference in `*server` (Windows: CLSIDFromProgID, then
// CoCreateInstance with CLSCTX_SERVER for IID_IDispatch; POSIX: the
// program-id registry). Returns S_OK or the reason it failed.
HRESULT CreateServer(LPCWSTR progId, IDispatch** server);

}  // namespace kesto::detail
