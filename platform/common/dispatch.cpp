// COleVariant, COleDispatchDriver and the automation exceptions: portable
// code over VARIANT and IDispatch::Invoke.
#include "platform/detail/dispatch.h"

#include <cstring>

#include "platform/detail/backend.h"
#include "platform/detail/exceptions.h"

// ---- exceptions ----------------------------------------------------------

namespace {

// "0x" and eight hexadecimal digits.
CString Hex(SCODE code) {
    static const char kDigits[] = "0123456789ABCDEF";
    CString text(_T("0x"));
    // Takes four bits at a time from the top, keeping leading zeros: for 0x80020009, shift 28
    // gives 8 and shift 0 gives 9.
    for (int shift = 28; shift >= 0; shift -= 4) text += static_cast<WCHAR>(kDigits[(static_cast<uint32_t>(code) >> shift) & 0xF]);
    return text;
}

}  // namespace

BOOL COleException::GetErrorMessage(LPWSTR buffer, UINT max, UINT* helpContext) const {
    if (helpContext) *helpContext = 0;
    CString text;
    text.Format(_T("An automation call failed (HRESULT %s)."), Hex(m_sc).GetString());
    CopyToBuffer(text, buffer, max);
    return TRUE;
}

BOOL COleDispatchException::GetErrorMessage(LPWSTR buffer, UINT max, UINT* helpContext) const {
    if (helpContext) *helpContext = m_dwHelpContext;
    CString text = m_strDescription;
    if (text.IsEmpty()) text.Format(_T("The automation server raised an error (%s)."), Hex(m_scError).GetString());
    CopyToBuffer(text, buffer, max);
    return TRUE;
}

void AfxThrowOleException(SCODE sc) { throw COleException(sc); }

// ---- COleVariant -----------------------------------------------------------

namespace {

// The system's VariantCopy takes its source as non-const; it only reads it.
HRESULT CopyVariant(VARIANT* destination, const VARIANT& source) {
    return VariantCopy(destination, const_cast<VARIANT*>(&source));
}

void CheckCopy(HRESULT hr) {
    if (hr == E_OUTOFMEMORY) AfxThrowMemoryException();
    if (FAILED(hr)) AfxThrowOleException(hr);
}

}  // namespace

COleVariant::COleVariant(const VARIANT& source) {
    // VariantCopy clears its destination first, so the destination must already be a valid empty
    // VARIANT, not raw memory.
    VariantInit(this);
    CheckCopy(CopyVariant(this, source));
}

// The cast selects the VARIANT constructor; without it this constructor would delegate to itself.
COleVariant::COleVariant(const COleVariant& source) : COleVariant(static_cast<const VARIANT&>(source)) {}

COleVariant::COleVariant(LPCWSTR text) {
    VariantInit(this);
    *this = text;
}

COleVariant::COleVariant(const CString& text) {
    VariantInit(this);
    // Passing the length keeps NULs inside the text, which SysAllocString would stop at.
    BSTR copy = SysAllocStringLen(text.GetString(), static_cast<UINT>(text.GetLength()));
    if (!copy) AfxThrowMemoryException();
    vt = VT_BSTR;
    bstrVal = copy;
}

COleVariant::COleVariant(LONG value, VARTYPE type) {
    VariantInit(this);
    switch (type) {
    case VT_ERROR: vt = VT_ERROR; scode = value; break;
    // Automation's true is -1, so a value of 5 is stored as VARIANT_TRUE, not as 5.
    case VT_BOOL: vt = VT_BOOL; boolVal = value ? VARIANT_TRUE : VARIANT_FALSE; break;
    case VT_UI4: vt = VT_UI4; ulVal = static_cast<ULONG>(value); break;
    case VT_I4: vt = VT_I4; lVal = value; break;
    default: AfxThrowInvalidArgException();
    }
}

COleVariant& COleVariant::operator=(const COleVariant& source) {
    return *this = static_cast<const VARIANT&>(source);
}

COleVariant& COleVariant::operator=(const VARIANT& source) {
    if (&source == this) return *this;
    // The copy is completed before the old value is cleared, so a failed copy leaves this object
    // unchanged. The memcpy then hands over what the copy owns, which is why the copy itself is
    // not cleared.
    VARIANT copy;
    VariantInit(&copy);
    CheckCopy(CopyVariant(&copy, source));
    VariantClear(this);
    std::memcpy(static_cast<VARIANT*>(this), &copy, sizeof(VARIANT));
    return *this;
}

COleVariant& COleVariant::operator=(LPCWSTR text) {
    // Copied before the clear, so text may point into the string held here, and a failed
    // allocation keeps the old value. Null becomes an empty string.
    BSTR copy = SysAllocString(text ? text : _T(""));
    if (!copy) AfxThrowMemoryException();
    VariantClear(this);
    vt = VT_BSTR;
    bstrVal = copy;
    return *this;
}

// Moves the bits out without copying what they refer to: the caller must now clear the result, and
// this object is left empty so that the value has one owner.
VARIANT COleVariant::Detach() {
    VARIANT held;
    std::memcpy(&held, static_cast<VARIANT*>(this), sizeof(VARIANT));
    VariantInit(this);
    return held;
}

// ---- COleDispatchDriver ------------------------------------------------------

BOOL COleDispatchDriver::CreateDispatch(LPCWSTR progId, COleException* error) {
    // The old server is let go first, so a failed creation leaves the driver with none.
    ReleaseDispatch();
    IDispatch* server = nullptr;
    HRESULT hr = E_FAIL;
    try {
        hr = progId ? kesto::detail::CreateServer(progId, &server) : CO_E_CLASSSTRING;
    } catch (...) {
        // Starting a server reports failure by its result only.
        hr = E_OUTOFMEMORY;
    }
    if (FAILED(hr) || !server) {
        if (server) server->Release();
        if (error) error->m_sc = FAILED(hr) ? hr : E_UNEXPECTED;
        return FALSE;
    }
    AttachDispatch(server, TRUE);
    return TRUE;
}

// No AddRef is made: with autoRelease the driver takes over the caller's reference; without it the
// caller still has to release.
void COleDispatchDriver::AttachDispatch(LPDISPATCH dispatch, BOOL autoRelease) {
    ReleaseDispatch();
    m_lpDispatch = dispatch;
    m_bAutoRelease = autoRelease;
}

LPDISPATCH COleDispatchDriver::DetachDispatch() {
    LPDISPATCH held = m_lpDispatch;
    m_lpDispatch = nullptr;
    return held;
}

// The member is cleared before Release, so code that Release runs and that comes back to this
// driver finds no stale pointer.
void COleDispatchDriver::ReleaseDispatch() {
    LPDISPATCH held = m_lpDispatch;
    m_lpDispatch = nullptr;
    if (held && m_bAutoRelease) held->Release();
}

void COleDispatchDriver::InvokeHelper(DISPID id, WORD flags, VARTYPE resultType, void* result,
                                      const BYTE* paramTypes, ...) {
    va_list args;
    va_start(args, paramTypes);
    try {
        InvokeHelperV(id, flags, resultType, result, paramTypes, args);
    } catch (...) {
        va_end(args);
        throw;
    }
    va_end(args);
}

namespace {

// The arguments of one call, in Invoke's reversed order, kept on the stack
// (a call per cell must not cost a heap allocation). The BSTRs made for
// VTS_BSTR arguments are freed with it; VARIANTs passed by VTS_VARIANT are
// the caller's and are left alone.
class Arguments {
public:
    // Must not exceed 64, since owned_ holds one bit for each slot.
    static constexpr size_t kMax = 32;
    explicit Arguments(size_t count) : count_(count) {
        if (count > kMax) AfxThrowInvalidArgException();
        for (size_t i = 0; i < count; ++i) VariantInit(&items_[i]);
    }
    ~Arguments() {
        for (size_t i = 0; i < count_; ++i) {
            // Bit i marks slot i: after Own(2) alone, owned_ is 4 and only slot 2 is cleared.
            if (owned_ >> i & 1u) VariantClear(&items_[i]);
        }
    }
    Arguments(const Arguments&) = delete;
    Arguments& operator=(const Arguments&) = delete;
    VARIANT& at(size_t i) { return items_[i]; }
    void Own(size_t i) { owned_ |= uint64_t{1} << i; }
    VARIANT* data() { return count_ ? items_ : nullptr; }

private:
    VARIANT items_[kMax];
    size_t count_;
    uint64_t owned_ = 0;
};

CString TakeBstr(BSTR& text) {
    CString s(text ? text : _T(""));
    SysFreeString(text);
    text = nullptr;
    return s;
}

[[noreturn]] void ThrowDispatchException(EXCEPINFO& info) {
    // A server may put off filling in the details; this must run before the fields are read.
    if (info.pfnDeferredFillIn) info.pfnDeferredFillIn(&info);
    COleDispatchException e;
    e.m_wCode = info.wCode;
    e.m_scError = info.scode ? info.scode : DISP_E_EXCEPTION;
    e.m_dwHelpContext = info.dwHelpContext;
    e.m_strSource = TakeBstr(info.bstrSource);
    e.m_strDescription = TakeBstr(info.bstrDescription);
    // The help file is not passed on, but the receiver of EXCEPINFO has to free its strings.
    BSTR help = info.bstrHelpFile;
    SysFreeString(help);
    throw e;
}

// Stores `value` through `result` as `type`, taking it over.
void StoreResult(VARIANT& value, VARTYPE type, void* result) {
    // The throw leaves the function, so a mismatch never reaches the store after it. Types must
    // match exactly, without conversion: a VT_R8 result asked for as VT_I4 raises.
    auto mismatch = [&] {
        VariantClear(&value);
        AfxThrowOleException(DISP_E_TYPEMISMATCH);
    };
    switch (type) {
    case VT_EMPTY:
        VariantClear(&value);
        return;
    case VT_VARIANT:
        // Whatever the result held is overwritten without being cleared, so pass an empty VARIANT;
        // the caller then owns the value.
        std::memcpy(result, &value, sizeof(VARIANT));
        return;
    case VT_DISPATCH:
        // The reference passes to the caller without AddRef; a null object counts as a mismatch.
        if (value.vt != VT_DISPATCH || !value.pdispVal) mismatch();
        *static_cast<LPDISPATCH*>(result) = value.pdispVal;
        return;
    case VT_I4:
        if (value.vt != VT_I4) mismatch();
        *static_cast<LONG*>(result) = value.lVal;
        return;
    case VT_BOOL:
        if (value.vt != VT_BOOL) mismatch();
        *static_cast<BOOL*>(result) = value.boolVal ? TRUE : FALSE;
        return;
    case VT_BSTR:
        if (value.vt != VT_BSTR) mismatch();
        *static_cast<BSTR*>(result) = value.bstrVal;
        return;
    default:
        mismatch();
    }
}

}  // namespace

void COleDispatchDriver::InvokeHelperV(DISPID id, WORD flags, VARTYPE resultType, void* result,
                                       const BYTE* paramTypes, va_list args) {
    if (!m_lpDispatch) AfxThrowOleException(E_POINTER);
    if (resultType != VT_EMPTY && !result) AfxThrowInvalidArgException();

    // The type list is a string of VARTYPE bytes ended by zero; null means no arguments.
    size_t count = paramTypes ? std::strlen(reinterpret_cast<const char*>(paramTypes)) : 0;
    Arguments arguments(count);
    for (size_t k = 0; k < count; ++k) {
        // Invoke takes the arguments last first.
        size_t slot = count - 1 - k;
        // With three arguments, k = 0 fills slot 2 and k = 2 fills slot 0.
        VARIANT& v = arguments.at(slot);
        switch (paramTypes[k]) {
        case VT_I4: v.vt = VT_I4; v.lVal = va_arg(args, LONG); break;
        case VT_UI4: v.vt = VT_UI4; v.ulVal = va_arg(args, ULONG); break;
        case VT_BOOL: v.vt = VT_BOOL; v.boolVal = va_arg(args, BOOL) ? VARIANT_TRUE : VARIANT_FALSE; break;
        case VT_DISPATCH: v.vt = VT_DISPATCH; v.pdispVal = va_arg(args, LPDISPATCH); break;
        case VT_VARIANT: {
            const VARIANT* given = va_arg(args, const VARIANT*);
            if (!given) AfxThrowInvalidArgException();
            // Borrowed bits, not a copy: the slot is not marked owned, and whatever the VARIANT
            // refers to must outlive the call.
            std::memcpy(&v, given, sizeof(VARIANT));
            break;
        }
        case VT_BSTR: {
            LPCWSTR text = va_arg(args, LPCWSTR);
            BSTR copy = SysAllocString(text ? text : _T(""));
            if (!copy) AfxThrowMemoryException();
            v.vt = VT_BSTR;
            v.bstrVal = copy;
            // From here the destructor frees the string, also when a later argument throws.
            arguments.Own(slot);
            break;
        }
        default:
            AfxThrowInvalidArgException();
        }
    }

    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params{arguments.data(), nullptr, static_cast<UINT>(count), 0};
    // A property put must name its new value DISPID_PROPERTYPUT. Named arguments come first in the
    // array, so the name applies to slot 0: the new value has to be the last argument given, after
    // any indexes.
    if ((flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) && count > 0) {
        params.rgdispidNamedArgs = &putId;
        params.cNamedArgs = 1;
    }
    VARIANT value;
    VariantInit(&value);
    EXCEPINFO info{};
    UINT argError = 0;
    // Invoke takes the null interface id.
    static const IID kNoInterface{};
    HRESULT hr = m_lpDispatch->Invoke(id, kNoInterface, LOCALE_USER_DEFAULT, flags, &params,
                                      resultType == VT_EMPTY ? nullptr : &value, &info, &argError);
    if (FAILED(hr)) {
        VariantClear(&value);
        if (hr == DISP_E_EXCEPTION) ThrowDispatchException(info);
        AfxThrowOleException(hr);
    }
    // VARIANT has no destructor, so StoreResult must either hand the value over or clear it.
    StoreResult(value, resultType, result);
}
