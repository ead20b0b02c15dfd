// Seams between the platform layer's common code and its backends: each
// backend (posix/, win32/) defines these.
#pragma once

#include <string>

#include "platform/detail/module.h"
#include "platform/msgbox.h"

struct IDispatch;

namespace kesto::detail {

// The library's load and unload, seen from its lifetime object.
void OnLibraryLoad(AfxLibraryLifetime& library);
void OnLibraryUnload(AfxLibraryLifetime& library);

// What a backend keeps of the current locale for one string, in a slot of
// the caller's that BeginLocaleText empties and EncodeLocale may fill on
// its first call for the string (the Windows backend: the conversion table
// of the code page in force; the POSIX backend keeps its state per thread
// and leaves the slot empty).
struct LocaleEncoder;

// Called before a string is converted: lets the backend notice a change of
// the current locale since the last string, and empties `*encoder`.
// Returns true when the locale's encoding is UTF-8: the caller may then
// write each character's UTF-8 form (PutUtf8, platform/detail/utf16.h)
// itself, which is what EncodeLocale would write.
bool BeginLocaleText(LocaleEncoder** encoder);

// The most bytes that EncodeLocale writes for one code unit.
constexpr size_t kMaxBytesPerUnit = 16;

// Writes the current C locale's encoding of text[0..length) at `out`, one
// character at a time (a surrogate pair is one character), and returns the
// end of what it wrote. A character that the locale cannot encode becomes
// one "?". `out` has room for length * kMaxBytesPerUnit bytes; the caller
// never splits a surrogate pair between two calls, and passes each call of
// one string the same `encoder` slot.
char* EncodeLocale(char* out, const WCHAR* text, size_t length, LocaleEncoder** encoder);

// For tests: whether CNewFile may write anonymous files (it may by
// default); returns the setting it replaces.
bool UseAnonymousFiles(bool use);

// The storage of StringBatch's blocks (platform/detail/stringbatch.h) and of the
// large allocations of AllocateSized (platform/memory.h).
// AllocateBlock gives `bytes` bytes, raising CMemoryException when there
// are none, and sets `from` to what FreeBlock must be given with the block
// to give it back: a block carries it, so that whichever copy of the
// platform layer in the process gives it up, built from these sources,
// returns it to where it came from. FreeBlock is told the block's size
// again.
void* AllocateBlock(size_t bytes, void*& from);
void FreeBlock(void* from, void* block, size_t bytes) noexcept;

// Shows a message box the platform's own way (the default receiver of a
// report that is a box).
int ShowMessage(LPCWSTR caption, LPCWSTR text, UINT style);

// The C interface's report receiver where the platform finds it by itself
// (Windows), or null.
KestoReportReceiver FindReportReceiver();

// Starts the automation server named by a program id and stores a new
// IDispatch reference in `*server` (Windows: CLSIDFromProgID, then
// CoCreateInstance with CLSCTX_SERVER for IID_IDispatch; POSIX: the
// program-id registry). Returns S_OK or the reason it failed.
HRESULT CreateServer(LPCWSTR progId, IDispatch** server);

}  // namespace kesto::detail
