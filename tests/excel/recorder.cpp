/*
 * Replaces the server registered as Excel.Application for as long as a scope object lives.
 * Recorder answers each call itself, writes it as a line into a RecorderLog shared by its whole
 * tree of objects, and returns a child Recorder where the caller expects an object. Spy forwards
 * to the server registered before it and notes only member number, kind and outcome. Each scope
 * restores the previous registration when destroyed, so nested scopes must end in reverse order,
 * and the log or scope must outlive the objects that write to it.
 */
#include "tests/excel/recorder.h"

#include "platform/detail/dispatchobject.h"

namespace kesto::test {

namespace {

// Tests compare this text exactly. A true BOOL prints as -1, the value of VARIANT_TRUE, and a null
// BSTR, which counts as an empty string, prints as "".
std::string Describe(const VARIANT& v) {
    switch (v.vt) {
    case VT_I4: return "I4 " + std::to_string(v.lVal);
    case VT_UI4: return "UI4 " + std::to_string(v.ulVal);
    case VT_BOOL: return "BOOL " + std::to_string(v.boolVal);
    case VT_BSTR: return "\"" + CString(v.bstrVal ? v.bstrVal : _T("")).ToUtf8() + "\"";
    case VT_ERROR: return v.scode == DISP_E_PARAMNOTFOUND ? "missing" : "ERROR " + std::to_string(v.scode);
    case VT_DISPATCH: return "DISPATCH";
    default: return "VT " + std::to_string(v.vt);
    }
}

// What a get or method on `object` hands back, by DISPID.
std::string ChildName(const std::string& object, DISPID id) {
    // Member 170 depends on the object it is called on. An empty name means that no object is
    // returned.
    switch (id) {
    case 572: return "Workbooks";
    case 181: return "Workbook";
    case 494: return "Worksheets";
    case 238: return "Cells";
    case 241: return "Columns";
    case 170:
        if (object == "Worksheets") return "Worksheet";
        if (object == "Cells") return "Cell";
        if (object == "Columns") return "Column";
        return "";
    default: return "";
    }
}

class Recorder : public DispatchObject {
public:
    Recorder(RecorderLog& log, std::string name) : log_(log), name_(std::move(name)) { ++log_.live; }
    ~Recorder() override { --log_.live; }

    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO* exception, UINT*) override {
        // The put flag is tested first, then the method flag, so a call flagged as both method and
        // get is written as "method".
        const char* kind = flags & DISPATCH_PROPERTYPUT ? "put" : flags & DISPATCH_METHOD ? "method" : "get";
        // Leaves before the line is built, so these puts are neither recorded nor open to failAt.
        if (log_.ignorePuts && id == 170 && (flags & DISPATCH_PROPERTYPUT)) {
            ++log_.puts;
            return S_OK;
        }
        std::string line = name_ + " " + kind + " " + std::to_string(id) + "(";
        for (UINT i = 0; i < params->cArgs; ++i) {
            if (i) line += ", ";
            // Arguments are written in the order of the call, with the new value of a put last.
            line += Describe(Arg(*params, i));
        }
        line += ")";
        // A property put has to name its value DISPID_PROPERTYPUT. The suffix makes an exact
        // comparison fail if it does not.
        if ((flags & DISPATCH_PROPERTYPUT) &&
            (params->cNamedArgs != 1 || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT))
            line += " unnamed";
        // Recorded before the failure check, so a failing call is in the log too.
        log_.calls.push_back(line);
        if (!log_.failAt.empty() && line.rfind(log_.failAt, 0) == 0)
            return Raise(exception, _T("Recorder"), _T("failing as asked"), E_FAIL);
        if (std::string(kind) == "put") return S_OK;
        std::string child = ChildName(name_, id);
        // The caller may pass no result when it ignores the answer, and then no child is created.
        if (result) {
            VariantInit(result);
            if (!child.empty()) {
                result->vt = VT_DISPATCH;
                result->pdispVal = new Recorder(log_, child);
            } else {
                result->vt = VT_BOOL;
                result->boolVal = VARIANT_TRUE;
            }
        }
        return S_OK;
    }

private:
    RecorderLog& log_;
    std::string name_;
};

// Passes every call on to `inner`, whose reference it holds.
class Spy : public DispatchObject {
public:
    // Takes over the caller's reference without adding one; the destructor gives it back.
    Spy(IDispatch* inner, std::vector<std::string>& calls) : inner_(inner), calls_(calls) {}
    ~Spy() override { inner_->Release(); }

    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID locale, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* exception, UINT* argError) override {
        const HRESULT hr = inner_->Invoke(id, riid, locale, flags, params, result, exception, argError);
        const char* kind = flags & DISPATCH_PROPERTYPUT ? "put" : flags & DISPATCH_METHOD ? "method" : "get";
        calls_.push_back(std::to_string(id) + " " + kind + (SUCCEEDED(hr) ? " ok" : " failed"));
        // The returned object is wrapped too, so calls on it are also noted. Its reference passes
        // from the variant to the new Spy.
        if (SUCCEEDED(hr) && result && result->vt == VT_DISPATCH && result->pdispVal)
            result->pdispVal = new Spy(result->pdispVal, calls_);
        return hr;
    }

private:
    IDispatch* inner_;
    std::vector<std::string>& calls_;
};

HRESULT Start(IDispatch** server, void* context) {
    auto* log = static_cast<RecorderLog*>(context);
    ++log->started;
    *server = new Recorder(*log, "Application");
    return S_OK;
}

}  // namespace

// A null log registers no start function, which gives the test a machine without the server.
RecorderScope::RecorderScope(RecorderLog* log) {
    KestoRegisterAutomationServer(_T("Excel.Application"), log ? &Start : nullptr, log, &previous_,
                                  &previousContext_);
}

RecorderScope::~RecorderScope() {
    KestoRegisterAutomationServer(_T("Excel.Application"), previous_, previousContext_);
}

SpyScope::SpyScope() {
    KestoRegisterAutomationServer(_T("Excel.Application"), &Start, this, &previous_, &previousContext_);
}

SpyScope::~SpyScope() { KestoRegisterAutomationServer(_T("Excel.Application"), previous_, previousContext_); }

HRESULT SpyScope::Start(IDispatch** server, void* self) {
    auto* scope = static_cast<SpyScope*>(self);
    *server = nullptr;
    // With no earlier server the answer is the one an unknown program id gets.
    if (!scope->previous_) return CO_E_CLASSSTRING;
    IDispatch* inner = nullptr;
    const HRESULT hr = scope->previous_(&inner, scope->previousContext_);
    if (FAILED(hr)) return hr;
    *server = new Spy(inner, scope->calls_);
    return S_OK;
}

// S_FALSE means that the thread was already initialised. Either success is undone at once, and a
// multithreaded thread gives false.
bool ComInitialised() {
    HRESULT hr = CoInitialize(nullptr);
    if (SUCCEEDED(hr)) CoUninitialize();
    return hr == S_FALSE;
}

}  // namespace kesto::test
