// Automation as the library calls it, beside what a host sees of it
// (platform/dispatch.h): BSTRs, VARIANTs and COM initialisation (on
// Windows the system's; elsewhere the POSIX backend's, under the same
// names), the OLE exceptions, and the driver classes COleVariant and
// COleDispatchDriver, portable code over IDispatch::Invoke, that the
// workbook export calls its server's members with. The library's own:
// neither exported nor installed, so that a host (or another layer in its
// process) that has functions of these names keeps its own.
#pragma once

#include <cstdarg>

#include "platform/cstring.h"
#include "platform/detail/exceptions.h"
#include "platform/dispatch.h"

#ifndef _WIN32

// A BSTR is a length-prefixed, null-terminated UTF-16 string; null is the
// empty string. SysAllocString returns null when memory is exhausted.
BSTR SysAllocString(const OLECHAR* text);
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);

void VariantInit(VARIANTARG* v);
// Frees what the VARIANT holds (a BSTR, a reference) and makes it VT_EMPTY.
HRESULT VariantClear(VARIANTARG* v);
HRESULT VariantCopy(VARIANTARG* destination, const VARIANTARG* source);

// COM on the calling thread, counted per thread: the first initialisation
// gives S_OK, each further one S_FALSE, and a request for the other
// apartment model RPC_E_CHANGED_MODE (which is not counted). Each success
// is matched by one CoUninitialize.
HRESULT CoInitialize(LPVOID reserved);
HRESULT CoInitializeEx(LPVOID reserved, DWORD model);
void CoUninitialize();

#endif  // !_WIN32

// Parameter types of InvokeHelper, one byte each, as a string literal
// (for instance VTS_VARIANT VTS_I4). VTS_I4 takes a LONG, VTS_UI4 a ULONG,
// VTS_BOOL a BOOL, VTS_BSTR an LPCWSTR (copied into a fresh BSTR),
// VTS_VARIANT a const VARIANT* (passed as it stands), VTS_DISPATCH an
// LPDISPATCH.
#define VTS_NONE ""
#define VTS_I4 "\x03"
#define VTS_UI4 "\x13"
#define VTS_BOOL "\x0B"
#define VTS_BSTR "\x08"
#define VTS_DISPATCH "\x09"
#define VTS_VARIANT "\x0C"

// A failing automation call: the HRESULT it ended with.
class COleException : public CException {
public:
    explicit COleException(SCODE sc = E_FAIL) : m_sc(sc) {}
    BOOL GetErrorMessage(LPWSTR buffer, UINT max, UINT* helpContext = nullptr) const override;
    SCODE m_sc;
};

// A member call that the server answered with an exception of its own
// (DISP_E_EXCEPTION): its code, source and description.
class COleDispatchException : public CException {
public:
    BOOL GetErrorMessage(LPWSTR buffer, UINT max, UINT* helpContext = nullptr) const override;
    WORD m_wCode = 0;
    SCODE m_scError = DISP_E_EXCEPTION;
    DWORD m_dwHelpContext = 0;
    CString m_strSource;
    CString m_strDescription;
};

[[noreturn]] void AfxThrowOleException(SCODE sc);

// A VARIANT that clears itself. A text is held as a fresh BSTR copy; making
// one raises CMemoryException when memory is exhausted.
class COleVariant : public tagVARIANT {
public:
    COleVariant() { VariantInit(this); }
    COleVariant(const VARIANT& source);
    COleVariant(const COleVariant& source);
    // A VT_BSTR holding a copy of `text` (null gives the empty text).
    COleVariant(LPCWSTR text);
    // A VT_BSTR holding a copy of all of `text`, null characters included.
    COleVariant(const CString& text);
    // A VT_I4, VT_UI4, VT_ERROR (value as the code) or VT_BOOL variant.
    COleVariant(LONG value, VARTYPE type = VT_I4);
    ~COleVariant() { VariantClear(this); }

    COleVariant& operator=(const COleVariant& source);
    COleVariant& operator=(const VARIANT& source);
    COleVariant& operator=(LPCWSTR text);

    void Clear() { VariantClear(this); }
    // Hands over what is held; this variant is left empty.
    VARIANT Detach();
    operator VARIANT*() { return this; }
    operator const VARIANT*() const { return this; }
};

// Holds one IDispatch reference and calls members on it by DISPID.
class COleDispatchDriver {
public:
    COleDispatchDriver() = default;
    explicit COleDispatchDriver(LPDISPATCH dispatch, BOOL autoRelease = TRUE)
        : m_lpDispatch(dispatch), m_bAutoRelease(autoRelease) {}
    virtual ~COleDispatchDriver() { ReleaseDispatch(); }
    COleDispatchDriver(const COleDispatchDriver&) = delete;
    COleDispatchDriver& operator=(const COleDispatchDriver&) = delete;

    // Starts the server named by `progId` and holds its dispatch. FALSE,
    // raising nothing, when it cannot be started (the reason in `error`).
    BOOL CreateDispatch(LPCWSTR progId, COleException* error = nullptr);
    // Holds `dispatch`, letting the reference held before go. With
    // `autoRelease` the reference is released when let go.
    void AttachDispatch(LPDISPATCH dispatch, BOOL autoRelease = TRUE);
    // Hands over the reference held, without releasing it.
    LPDISPATCH DetachDispatch();
    // Lets the reference go (released when auto-release is on).
    void ReleaseDispatch();

    // Calls member `id` with `flags` (DISPATCH_METHOD, _PROPERTYGET,
    // _PROPERTYPUT), the arguments described by `paramTypes` (VTS_...,
    // null for none) following in order; for a put the last one is the
    // value. The result is stored through `result` by `resultType`:
    // VT_EMPTY (none; `result` may be null), VT_VARIANT (a VARIANT that the
    // caller then owns), VT_DISPATCH (an LPDISPATCH, a new reference; the
    // call fails when the server gave no dispatch), VT_I4 (a LONG), VT_BOOL
    // (a BOOL), VT_BSTR (a BSTR the caller frees). A failing call raises
    // COleDispatchException or COleException; nothing is stored then.
    void InvokeHelper(DISPID id, WORD flags, VARTYPE resultType, void* result, const BYTE* paramTypes, ...);
    void InvokeHelperV(DISPID id, WORD flags, VARTYPE resultType, void* result, const BYTE* paramTypes,
                       va_list args);

    LPDISPATCH m_lpDispatch = nullptr;
    BOOL m_bAutoRelease = TRUE;
};
