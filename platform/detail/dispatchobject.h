// A base for automation objects written in this library (the built-in
// spreadsheet server, test doubles): reference counting, the IUnknown and
// IDispatch queries, and helpers for reading Invoke's arguments. A derived
// class writes Invoke only.
#pragma once

#include <atomic>

#include "platform/detail/dispatch.h"

namespace kesto {

class DispatchObject : public IDispatch {
public:
    DispatchObject() = default;
    DispatchObject(const DispatchObject&) = delete;
    DispatchObject& operator=(const DispatchObject&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    // Deletes the object when the last reference goes.
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID locale,
                                            DISPID* ids) override;

    // Argument `index` in the caller's order (Invoke keeps them reversed).
    static const VARIANT& Arg(const DISPPARAMS& params, UINT index) {
        return params.rgvarg[params.cArgs - 1 - index];
    }
    // Whether `v` is the missing-argument value (VT_ERROR,
    // DISP_E_PARAMNOTFOUND).
    static bool IsMissing(const VARIANT& v) { return v.vt == VT_ERROR && v.scode == DISP_E_PARAMNOTFOUND; }
    // Fills `exception` with `description` and returns DISP_E_EXCEPTION
    // (`code` as its scode), the way a server reports a failure of its own.
    static HRESULT Raise(EXCEPINFO* exception, LPCWSTR source, LPCWSTR description, SCODE code);

protected:
    virtual ~DispatchObject() = default;

private:
    std::atomic<ULONG> refs_{1};
};

}  // namespace kesto
