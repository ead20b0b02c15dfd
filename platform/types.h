// Basic types of the platform layer.
//
// The library speaks in the Win32 vocabulary (WCHAR, BOOL, UINT, HINSTANCE,
// HRESULT, ...). On Windows these are the system's own types; elsewhere this
// header defines them with the same sizes, and WCHAR is char16_t so that a
// string is UTF-16 on every platform and every length counts code units.
#pragma once

#include <cstddef>
#include <cstdint>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
typedef char16_t WCHAR;
typedef int BOOL;
typedef unsigned int UINT;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int64_t INT_PTR;
typedef uint64_t UINT_PTR;
typedef int32_t HRESULT;
typedef void* HANDLE;
typedef void* LPVOID;
struct HINSTANCE__;
typedef HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;
struct HRSRC__;
typedef HRSRC__* HRSRC;
typedef void* HGLOBAL;
struct HWND__;
typedef HWND__* HWND;
#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif
#define MB_OK 0x00000000u
#define MB_ICONERROR 0x00000010u
#define MB_ICONHAND MB_ICONERROR
#define IDOK 1
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)))
#define S_OK (static_cast<HRESULT>(0))
#define S_FALSE (static_cast<HRESULT>(1))
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)
// Win32 error codes that the platform layer reports (GetLastError, file errors).
#define ERROR_SUCCESS 0L
#define ERROR_INVALID_FUNCTION 1L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_TOO_MANY_OPEN_FILES 4L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_INVALID_DRIVE 15L
#define ERROR_CURRENT_DIRECTORY 16L
#define ERROR_WRITE_PROTECT 19L
#define ERROR_CRC 23L
#define ERROR_WRITE_FAULT 29L
#define ERROR_READ_FAULT 30L
#define ERROR_GEN_FAILURE 31L
#define ERROR_SHARING_VIOLATION 32L
#define ERROR_LOCK_VIOLATION 33L
#define ERROR_HANDLE_EOF 38L
#define ERROR_HANDLE_DISK_FULL 39L
#define ERROR_FILE_EXISTS 80L
#define ERROR_CANNOT_MAKE 82L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_DISK_FULL 112L
#define ERROR_INVALID_NAME 123L
#define ERROR_NEGATIVE_SEEK 131L
#define ERROR_SEEK_ON_DEVICE 132L
#define ERROR_DIR_NOT_EMPTY 145L
#define ERROR_BAD_PATHNAME 161L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_FILENAME_EXCED_RANGE 206L
#define ERROR_FILE_TOO_LARGE 223L
#define ERROR_DIRECTORY 267L
#define ERROR_DISK_QUOTA_EXCEEDED 1295L
#define ERROR_CANT_RESOLVE_FILENAME 1921L
#endif

typedef const WCHAR* LPCWSTR;
typedef WCHAR* LPWSTR;

// A UTF-16 string literal on every platform: _T("x") is L"x" on Windows and
// u"x" elsewhere.
#ifdef _WIN32
#ifndef _T
#define _T(x) L##x
#endif
#else
#define _T(x) u##x
#endif

// Symbols that a host of the library may link against: the four exports,
// the platform layer's public classes and the Kesto... calls of the
// installed headers. Everything else is compiled hidden, and the shared
// library's version script (res/KestoRudezoDoro18.map) keeps what the
// compiler instantiates inside it local too; tests/symbols/ lists what it
// exports. On Windows the module's .def file lists the exports instead.
#if defined(_WIN32)
#define KESTO_API
#else
#define KESTO_API __attribute__((visibility("default")))
#endif
