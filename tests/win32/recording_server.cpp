// A recording automation server of the tests' own: an in-process COM
// server that the Windows tests register under "Excel.Application" in their
// Wine prefix. It answers the members of the workbook object model that the
// workbook export uses, checks each call's DISPID, invoke kind and argument
// types against that model, and writes one line per call to a log that the
// test reads back (RecordingLog). A call it does not know, or the call that
// RecordingFailAt names, fails with an exception of the server's own, as a
// real server's failing member does.
//
// Log line: "Object.Member(DISPID) kind arg arg ...", arguments in the
// caller's order (COM hands them over reversed), each as TYPE:value, an
// omitted one as "missing".
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include <cstring>
#include <cwchar>
#include <string>

namespace {

// {6B1A5F3E-2C4D-4E8A-9F1B-7D3C2A1E5B90}
const CLSID kClsid = {0x6b1a5f3e, 0x2c4d, 0x4e8a, {0x9f, 0x1b, 0x7d, 0x3c, 0x2a, 0x1e, 0x5b, 0x90}};

std::wstring g_log;
LONG g_calls = 0;
LONG g_failAt = 0;
LONG g_live = 0;
LONG g_locks = 0;

enum class Kind { Application, Workbooks, Workbook, Worksheets, Worksheet, Cells, Columns, Cell, Column };

const wchar_t* KindName(Kind kind) {
    switch (kind) {
    case Kind::Application: return L"Application";
    case Kind::Workbooks: return L"Workbooks";
    case Kind::Workbook: return L"Workbook";
    case Kind::Worksheets: return L"Worksheets";
    case Kind::Worksheet: return L"Worksheet";
    case Kind::Cells: return L"Cells";
    case Kind::Columns: return L"Columns";
    case Kind::Cell: return L"Cell";
    case Kind::Column: return L"Column";
    }
    return L"?";
}

// One member of the model: on which object, its DISPID, name, invoke kind,
// the argument types in the caller's order ('V' any VARIANT, 'I' VT_I4,
// 'B' VT_BOOL) and what a get or method gives back.
struct Member {
    Kind on;
    DISPID id;
    const wchar_t* name;
    WORD flags;
    const char* args;
    int result;  // -1 none, else the Kind of the object given back (as an int)
};

constexpr int kNone = -1;
const Member kModel[] = {
    {Kind::Application, 572, L"Workbooks", DISPATCH_PROPERTYGET, "", static_cast<int>(Kind::Workbooks)},
    {Kind::Application, 558, L"Visible", DISPATCH_PROPERTYPUT, "B", kNone},
    {Kind::Workbooks, 181, L"Add", DISPATCH_METHOD, "V", static_cast<int>(Kind::Workbook)},
    {Kind::Workbook, 494, L"Worksheets", DISPATCH_PROPERTYGET, "", static_cast<int>(Kind::Worksheets)},
    {Kind::Workbook, 284, L"SaveAs", DISPATCH_METHOD, "VVVVVVIVVVV", kNone},
    {Kind::Workbook, 298, L"Saved", DISPATCH_PROPERTYPUT, "B", kNone},
    {Kind::Workbook, 277, L"Close", DISPATCH_METHOD, "VVV", kNone},
    {Kind::Worksheets, 170, L"Item", DISPATCH_PROPERTYGET, "V", static_cast<int>(Kind::Worksheet)},
    {Kind::Worksheet, 238, L"Cells", DISPATCH_PROPERTYGET, "", static_cast<int>(Kind::Cells)},
    {Kind::Worksheet, 241, L"Columns", DISPATCH_PROPERTYGET, "", static_cast<int>(Kind::Columns)},
    {Kind::Cells, 170, L"Item", DISPATCH_PROPERTYGET, "VV", static_cast<int>(Kind::Cell)},
    {Kind::Cells, 170, L"Item", DISPATCH_PROPERTYPUT, "VVV", kNone},
    {Kind::Cells, 193, L"NumberFormat", DISPATCH_PROPERTYPUT, "V", kNone},
    {Kind::Columns, 170, L"Item", DISPATCH_PROPERTYGET, "VV", static_cast<int>(Kind::Column)},
    {Kind::Column, 242, L"ColumnWidth", DISPATCH_PROPERTYPUT, "V", kNone},
    {Kind::Cell, 1067, L"BorderAround", DISPATCH_METHOD, "VIIV", kNone},
};

std::wstring Describe(const VARIANT& v) {
    wchar_t text[64];
    switch (v.vt) {
    case VT_I4: swprintf(text, 64, L"I4:%ld", static_cast<long>(v.lVal)); return text;
    case VT_UI4: swprintf(text, 64, L"UI4:%lu", static_cast<unsigned long>(v.ulVal)); return text;
    case VT_BOOL: swprintf(text, 64, L"BOOL:%d", static_cast<int>(v.boolVal)); return text;
    case VT_ERROR:
        if (v.scode == DISP_E_PARAMNOTFOUND) return L"missing";
        swprintf(text, 64, L"ERROR:%08lx", static_cast<unsigned long>(v.scode));
        return text;
    case VT_BSTR: {
        // A real BSTR: its length prefix agrees with its text.
        std::wstring s = v.bstrVal ? std::wstring(v.bstrVal) : std::wstring();
        if (SysStringLen(v.bstrVal) != s.size()) return L"BSTR(bad length):" + s;
        return L"BSTR:" + s;
    }
    default: swprintf(text, 64, L"VT%u", static_cast<unsigned>(v.vt)); return text;
    }
}

bool TypeFits(char expected, const VARIANT& v) {
    switch (expected) {
    case 'I': return v.vt == VT_I4;
    case 'B': return v.vt == VT_BOOL;
    default: return v.vt == VT_I4 || v.vt == VT_UI4 || v.vt == VT_BSTR || v.vt == VT_ERROR || v.vt == VT_BOOL;
    }
}

HRESULT Raise(EXCEPINFO* exception, const wchar_t* description) {
    if (exception) {
        ZeroMemory(exception, sizeof *exception);
        exception->wCode = 1001;
        exception->bstrSource = SysAllocString(L"Recording server");
        exception->bstrDescription = SysAllocString(description);
        exception->scode = E_FAIL;
    }
    return DISP_E_EXCEPTION;
}

class Object : public IDispatch {
public:
    explicit Object(Kind kind) : kind_(kind) { InterlockedIncrement(&g_live); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch)) {
            *object = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
    ULONG STDMETHODCALLTYPE Release() override {
        LONG left = InterlockedDecrement(&refs_);
        if (left == 0) {
            InterlockedDecrement(&g_live);
            delete this;
        }
        return static_cast<ULONG>(left);
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (count) *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        // The export calls by DISPID only.
        g_log += L"GetIDsOfNames\n";
        return DISP_E_UNKNOWNNAME;
    }

    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO* exception, UINT*) override {
        ++g_calls;
        const Member* member = nullptr;
        for (const auto& m : kModel) {
            if (m.on == kind_ && m.id == id && m.flags == flags) member = &m;
        }
        wchar_t head[96];
        swprintf(head, 96, L"%ls.%ls(%ld) %ls", KindName(kind_), member ? member->name : L"?", static_cast<long>(id),
                 flags == DISPATCH_METHOD         ? L"method"
                 : flags == DISPATCH_PROPERTYGET  ? L"get"
                 : flags == DISPATCH_PROPERTYPUT  ? L"put"
                                                  : L"kind?");
        std::wstring line = head;
        bool fits = member != nullptr && params != nullptr;
        UINT count = params ? params->cArgs : 0;
        if (params) {
            for (UINT i = 0; i < count; ++i) line += L" " + Describe(params->rgvarg[count - 1 - i]);
        }
        if (fits) {
            fits = count == strlen(member->args);
            for (UINT i = 0; fits && i < count; ++i) fits = TypeFits(member->args[i], params->rgvarg[count - 1 - i]);
            // A put names its value as the one named argument.
            if (flags == DISPATCH_PROPERTYPUT)
                fits = fits && params->cNamedArgs == 1 && params->rgdispidNamedArgs &&
                       params->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT;
            else
                fits = fits && params->cNamedArgs == 0;
        }
        if (!fits) {
            g_log += L"UNEXPECTED " + line + L"\n";
            return Raise(exception, L"unexpected call");
        }
        g_log += line + L"\n";
        if (g_failAt && g_calls == g_failAt) return Raise(exception, L"the recording server fails this call");
        if (result) VariantInit(result);
        if (member->result != kNone) {
            if (!result) return Raise(exception, L"no place for the result");
            result->vt = VT_DISPATCH;
            result->pdispVal = new Object(static_cast<Kind>(member->result));
        } else if (member->id == 1067 && result) {
            result->vt = VT_BOOL;
            result->boolVal = VARIANT_TRUE;
        }
        return S_OK;
    }

private:
    virtual ~Object() = default;
    Kind kind_;
    LONG refs_ = 1;
};

class Factory : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
            *object = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        if (outer) return CLASS_E_NOAGGREGATION;
        g_log += L"CreateInstance\n";
        Object* application = new Object(Kind::Application);
        HRESULT hr = application->QueryInterface(riid, object);
        application->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        if (lock) InterlockedIncrement(&g_locks);
        else InterlockedDecrement(&g_locks);
        return S_OK;
    }
};

Factory g_factory;

}  // namespace

extern "C" {

__declspec(dllexport) HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    if (!IsEqualCLSID(clsid, kClsid)) return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(riid, object);
}

__declspec(dllexport) HRESULT STDAPICALLTYPE DllCanUnloadNow() {
    return g_live == 0 && g_locks == 0 ? S_OK : S_FALSE;
}

// The test's view of the recording.
__declspec(dllexport) const wchar_t* RecordingLog() { return g_log.c_str(); }
__declspec(dllexport) void RecordingReset(LONG failAt) {
    g_log.clear();
    g_calls = 0;
    g_failAt = failAt;
}
__declspec(dllexport) LONG RecordingLiveObjects() { return g_live; }

}  // extern "C"
