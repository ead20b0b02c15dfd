// Automation as a host of the library sees it: IDispatch and the types of
// its calls (VARIANT, BSTR, DISPPARAMS, EXCEPINFO, the HRESULTs), and on
// POSIX the registry of program ids where a host registers a server of its
// own for KestoExportToExcel to start.
//
// On Windows these are the system's own types (<ole2.h>), over real COM.
// Elsewhere this header defines the same names with the same member names
// and values, and the POSIX backend keeps the registry (see
// KestoRegisterAutomationServer). What the library itself calls servers
// with (BSTRs, VARIANTs, COM initialisation, the driver classes) is its
// own: platform/detail/dispatch.h.
#pragma once

#include "platform/types.h"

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
// Every module that includes this header has its own copies: the library
// exports no data.
inline constexpr IID IID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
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
