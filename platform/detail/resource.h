// The module's resources: finding one by id and type, and reaching its
// bytes.
//
// On Windows these are the system's own functions (windows.h, included by
// platform/types.h). Elsewhere a module has no resource section: the build
// generates a table of the module's resources (from res/), and these
// functions read it with the same contract. The module is named by its
// instance handle (theApp.m_hInstance, the module's load base); type names
// match ignoring case, as the system matches them.
#pragma once

#include "platform/types.h"

#ifndef _WIN32
typedef uint16_t WORD;

// An integer resource id (or type) in the place of a name.
#define MAKEINTRESOURCEW(i) (reinterpret_cast<LPWSTR>(static_cast<UINT_PTR>(static_cast<WORD>(i))))
#define IS_INTRESOURCE(p) ((reinterpret_cast<UINT_PTR>(p) >> 16) == 0)

#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L

// The resource of `name` and `type` in `module`, or null (the last error
// then says why). `name` and `type` are each an integer id (MAKEINTRESOURCEW) or
// a null-terminated name; a null module finds nothing here.
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
// The size in bytes of a found resource (0 for null).
DWORD SizeofResource(HMODULE module, HRSRC resource);
// A handle to the resource's data (null for null); it stays valid while the
// module is loaded and needs no freeing.
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
// The first byte of the resource's data (null for null).
LPVOID LockResource(HGLOBAL data);
#endif
