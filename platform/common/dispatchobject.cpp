/*
 * Gives an IDispatch object its reference count and its answers about types and names.
 * QueryInterface adds a reference to the pointer it hands out, and the Release that brings the
 * count to zero deletes the object. No type information is offered and names are refused, so a
 * caller must know the DISPIDs beforehand.
 */
#include "platform/detail/dispatchobject.h"

namespace kesto {

HRESULT DispatchObject::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch)) {
        *object = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG DispatchObject::AddRef() { return ++refs_; }

ULONG DispatchObject::Release() {
    // Kept in a local because refs_ is gone after the delete.
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

HRESULT DispatchObject::GetTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT DispatchObject::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
    if (info) *info = nullptr;
    return E_NOTIMPL;
}

HRESULT DispatchObject::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return DISP_E_UNKNOWNNAME; }

HRESULT DispatchObject::Raise(EXCEPINFO* exception, LPCWSTR source, LPCWSTR description, SCODE code) {
    if (exception) {
        *exception = EXCEPINFO{};
        // Whoever receives the exception frees both strings.
        exception->bstrSource = SysAllocString(source);
        exception->bstrDescription = SysAllocString(description);
        exception->scode = code;
    }
    return DISP_E_EXCEPTION;
}

}  // namespace kesto
