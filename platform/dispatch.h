// Automation: VARIANT, BSTR, IDispatch, COM initialisation, and the driver
// classes COleVariant and COleDispatchDriver.
//
// On Windows the system's own types and functions are used (<ole2.h>), so
// the drivers below work over real COM. Elsewhere this header defines the
// same names with the same member names and values, and the POSIX backend
// supplies BSTRs, VARIANT handling, per-thread COM initialisation and a
// small registry of program ids (see KestoRegisterAutomationServer).
//
// The driver classes are portable code over IDispatch::Invoke.
#pragma once

#include <cstdarg>

#include "platform/cstring.h"
#include "platform/exceptions.h"

#ifdef _WIN32
#include <ole2.h>
#include <oaidl.h>
#else

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint16_t VARTYPE;
typedef int16_t VARIANT_BOOL;
typedef WCHAR OLECHAR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;
typedef OLECHAR* BSTR;
typedef LONG DISPID;
typedef LONG SCODE;
typedef DWORD LCID;

#define STDMETHODCALLTYPE
#define VARIANT_TRUE (static_cast<VARIANT_BOOL>(-1))
#define VARIANT_FALSE (static_cast<VARIANT_BOOL>(0))

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_UI1 = 17,
    VT_UI4 = 19,
    VT_INT = 22,
    VT_UINT = 23,
};

#define DISPATCH_METHOD 0x1
#define DISPATCH_PROPERTYGET 0x2
#define DISPATCH_PROPERTYPUT 0x4
#define DISPATCH_PROPERTYPUTREF 0x8
#define DISPID_UNKNOWN (-1)
#define DISPID_PROPERTYPUT (-3)
#define LOCALE_USER_DEFAULT 0x0400

#define KESTO_HRESULT(x) (static_cast<HRESULT>(static_cast<uint32_t>(x)))
#define E_NOTIMPL KESTO_HRESULT(0x80004001u)
#define E_NOINTERFACE KESTO_HRESULT(0x80004002u)
#define E_POINTER KESTO_HRESULT(0x80004003u)
#define E_FAIL KESTO_HRESULT(0x80004005u)
#define E_UNEXPECTED KESTO_HRESULT(0x8000FFFFu)
#define E_OUTOFMEMORY KESTO_HRESULT(0x8007000Eu)
#define E_INVALIDARG KESTO_HRESULT(0x80070057u)
#define DISP_E_UNKNOWNINTERFACE KESTO_HRESULT(0x80020001u)
#define DISP_E_MEMBERNOTFOUND KESTO_HRESULT(0x80020003u)
#define DISP_E_PARAMNOTFOUND KESTO_HRESULT(0x80020004u)
#define DISP_E_TYPEMISMATCH KESTO_HRESULT(0x80020005u)
#define DISP_E_UNKNOWNNAME KESTO_HRESULT(0x80020006u)
#define DISP_E_NONAMEDARGS KESTO_HRESULT(0x80020007u)
#define DISP_E_EXCEPTION KESTO_HRESULT(0x80020009u)
#define DISP_E_OVERFLOW KESTO_HRESULT(0x8002000Au)
#define DISP_E_BADINDEX KESTO_HRESULT(0x8002000Bu)
#define DISP_E_BADPARAMCOUNT KESTO_HRESULT(0x8002000Eu)
#define DISP_E_PARAMNOTOPTIONAL KESTO_HRESULT(0x8002000Fu)
#define RPC_E_CHANGED_MODE KESTO_HRESULT(0x80010106u)
#define CO_E_NOTINITIALIZED KESTO_HRESULT(0x800401F0u)
#define CO_E_CLASSSTRING KESTO_HRESULT(0x800401F3u)
#define REGDB_E_CLASSNOTREG KESTO_HRESULT(0x80040154u)

#define COINIT_MULTITHREADED 0x0
#define COINIT_APARTMENTTHREADED 0x2

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
typedef GUID IID;
typedef GUID CLSID;
typedef const IID& REFIID;
KESTO_API extern const IID IID_NULL;
KESTO_API extern const IID IID_IUnknown;
KESTO_API extern const IID IID_IDispatch;
inline bool IsEqualIID(REFIID a, REFIID b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i) {
        if (a.Data4[i] != b.Data4[i]) return false;
    }
    return true;
}

struct IDispatch;
struct IUnknown;
struct ITypeInfo;

struct tagVARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONG lVal;
        ULONG ulVal;
        int intVal;
        UINT uintVal;
        short iVal;
        BYTE bVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        tagVARIANT* pvarVal;
    };
};
typedef tagVARIANT VARIANT;
typedef VARIANT VARIANTARG;
typedef VARIANT* LPVARIANT;

struct DISPPARAMS {
    VARIANTARG* rgvarg;
    DISPID* rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
};

struct EXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    void* pvReserved;
    HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
    SCODE scode;
};

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

struct IDispatch : IUnknown {
    virtual HRESULT GetTypeInfoCount(UINT* count) = 0;
    virtual HRESULT GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) = 0;
    virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) = 0;
    virtual HRESULT Invoke(DISPID member, REFIID riid, LCID locale, WORD flags, DISPPARAMS* params,
                           VARIANT* result, EXCEPINFO* exception, UINT* argError) = 0;

protected:
    ~IDispatch() = default;
};

// A BSTR is a length-prefixed, null-terminated UTF-16 string; null is the
// empty string. SysAllocString returns null when memory is exhausted.
KESTO_API BSTR SysAllocString(const OLECHAR* text);
KESTO_API BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
KESTO_API void SysFreeString(BSTR text);
KESTO_API UINT SysStringLen(BSTR text);

KESTO_API void VariantInit(VARIANTARG* v);
// Frees what the VARIANT holds (a BSTR, a reference) and makes it VT_EMPTY.
KESTO_API HRESULT VariantClear(VARIANTARG* v);
KESTO_API HRESULT VariantCopy(VARIANTARG* destination, const VARIANTARG* source);

// COM on the calling thread, counted per thread: the first initialisation
// gives S_OK, each further one S_FALSE, and a request for the other
// apartment model RPC_E_CHANGED_MODE (which is not counted). Each success
// is matched by one CoUninitialize.
KESTO_API HRESULT CoInitialize(LPVOID reserved);
KESTO_API HRESULT CoInitializeEx(LPVOID reserved, DWORD model);
KESTO_API void CoUninitialize();

typedef IDispatch* LPDISPATCH;
typedef IUnknown* LPUNKNOWN;

#endif  // !_WIN32

#ifndef _WIN32
// Starts an automation server: on success stores a new reference in
// `*server` and returns S_OK.
typedef HRESULT (*KestoServerFactory)(IDispatch** server, void* context);

// The program-id registry of this platform (program ids are matched
// ignoring case). Registers `factory` for `progId` (null removes the entry)
// and returns the previous entry through the last two pointers when given.
// The built-in spreadsheet server answers to "Excel.Application" until
// something else is registered under that id.
KESTO_API void KestoRegisterAutomationServer(LPCWSTR progId, KestoServerFactory factory, void* context,
                                             KestoServerFactory* previous = nullptr,
                                             void** previousContext = nullptr);

// How a server built into the library offers itself when the library
// loads: `factory` answers to `progId` unless something is registered
// under that id already (a host's registration made first, in a static
// link, stays in force). Returns whether the entry was added.
KESTO_API bool KestoRegisterBuiltInServer(LPCWSTR progId, KestoServerFactory factory, void* context);
#endif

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
class KESTO_API COleException : public CException {
public:
    explicit COleException(SCODE sc = E_FAIL) : m_sc(sc) {}
    BOOL GetErrorMessage(LPWSTR buffer, UINT max, UINT* helpContext = nullptr) const override;
    SCODE m_sc;
};

// A member call that the server answered with an exception of its own
// (DISP_E_EXCEPTION): its code, source and description.
class KESTO_API COleDispatchException : public CException {
public:
    BOOL GetErrorMessage(LPWSTR buffer, UINT max, UINT* helpContext = nullptr) const override;
    WORD m_wCode = 0;
    SCODE m_scError = DISP_E_EXCEPTION;
    DWORD m_dwHelpContext = 0;
    CString m_strSource;
    CString m_strDescription;
};

[[noreturn]] KESTO_API void AfxThrowOleException(SCODE sc);

// A VARIANT that clears itself. A text is held as a fresh BSTR copy; making
// one raises CMemoryException when memory is exhausted.
class KESTO_API COleVariant : public tagVARIANT {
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
class KESTO_API COleDispatchDriver {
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
