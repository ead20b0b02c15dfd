// POSIX backend of the automation layer: BSTRs, VARIANT handling, COM
// initialisation per thread, and the program-id registry that stands in for
// the system's class registration.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/detail/backend.h"
#include "platform/detail/cstring.h"
#include "platform/detail/dispatch.h"

// ---- BSTR: a 32-bit byte count, then the code units and a null ------------

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
    // The limit keeps the prefix, the units and the null together within 32 bits, so the byte
    // count fits its prefix: with two-byte units the longest text accepted is (4294967295 - 4 - 2)
    // / 2 = 2147483644 units.
    if (length > (UINT32_MAX - sizeof(uint32_t) - sizeof(OLECHAR)) / sizeof(OLECHAR)) return nullptr;
    size_t bytes = static_cast<size_t>(length) * sizeof(OLECHAR);
    auto* block = static_cast<unsigned char*>(std::malloc(sizeof(uint32_t) + bytes + sizeof(OLECHAR)));
    if (!block) return nullptr;
    // The count leaves out the closing null: three two-byte units store 6.
    uint32_t prefix = static_cast<uint32_t>(bytes);
    std::memcpy(block, &prefix, sizeof prefix);
    // The caller's pointer stands just behind the prefix, so it must go back through
    // SysFreeString, never straight to free.
    BSTR string = reinterpret_cast<BSTR>(block + sizeof(uint32_t));
    // Copying by length keeps nulls inside the text. Without a text the caller gets zeroed units
    // to fill in.
    if (text) std::memcpy(string, text, bytes);
    else std::memset(string, 0, bytes);
    string[length] = 0;
    return string;
}

BSTR SysAllocString(const OLECHAR* text) {
    if (!text) return nullptr;
    return SysAllocStringLen(text, static_cast<UINT>(WideLength(text)));
}

void SysFreeString(BSTR text) {
    if (text) std::free(reinterpret_cast<unsigned char*>(text) - sizeof(uint32_t));
}

// Reads the length from the prefix instead of searching for a null, so embedded nulls count. A
// null BSTR has length 0, like an empty one.
UINT SysStringLen(BSTR text) {
    if (!text) return 0;
    uint32_t bytes;
    std::memcpy(&bytes, reinterpret_cast<unsigned char*>(text) - sizeof(uint32_t), sizeof bytes);
    return bytes / sizeof(OLECHAR);
}

// ---- VARIANT ---------------------------------------------------------------

void VariantInit(VARIANTARG* v) {
    // Whatever the variant held is overwritten, not released; one already in use goes through
    // VariantClear.
    std::memset(v, 0, sizeof(VARIANT));
    v->vt = VT_EMPTY;
}

// Gives up the string or the object reference that the type tag says is held. The reset afterwards
// makes a second call harmless.
HRESULT VariantClear(VARIANTARG* v) {
    if (!v) return E_INVALIDARG;
    switch (v->vt) {
    case VT_BSTR: SysFreeString(v->bstrVal); break;
    case VT_DISPATCH:
        if (v->pdispVal) v->pdispVal->Release();
        break;
    case VT_UNKNOWN:
        if (v->punkVal) v->punkVal->Release();
        break;
    default: break;
    }
    VariantInit(v);
    return S_OK;
}

// Builds the complete copy aside and touches the destination last, so running out of memory leaves
// the destination as it was. Strings are duplicated, while objects are shared through one more
// reference.
HRESULT VariantCopy(VARIANTARG* destination, const VARIANTARG* source) {
    if (!destination || !source) return E_INVALIDARG;
    if (destination == source) return S_OK;
    VARIANT copy;
    std::memcpy(&copy, source, sizeof(VARIANT));
    switch (source->vt) {
    case VT_BSTR:
        if (source->bstrVal) {
            copy.bstrVal = SysAllocStringLen(source->bstrVal, SysStringLen(source->bstrVal));
            if (!copy.bstrVal) return E_OUTOFMEMORY;
        }
        break;
    case VT_DISPATCH:
        if (source->pdispVal) source->pdispVal->AddRef();
        break;
    case VT_UNKNOWN:
        if (source->punkVal) source->punkVal->AddRef();
        break;
    default: break;
    }
    // The new reference is already taken here. If both variants hold the same object, clearing the
    // destination first could destroy it.
    VariantClear(destination);
    std::memcpy(destination, &copy, sizeof(VARIANT));
    return S_OK;
}

// ---- COM initialisation ----------------------------------------------------

namespace {

// The calling thread's nesting depth of initialisations and the model they agreed on; the model
// binds only while the count is above 0.
struct ThreadCom {
    int count = 0;
    DWORD model = COINIT_APARTMENTTHREADED;
};
thread_local ThreadCom t_com;

}  // namespace

HRESULT CoInitializeEx(LPVOID /*reserved*/, DWORD model) {
    model = (model & COINIT_APARTMENTTHREADED) ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED;
    // A refused call leaves the count alone, so it must not be paired with CoUninitialize.
    if (t_com.count > 0 && t_com.model != model) return RPC_E_CHANGED_MODE;
    t_com.model = model;
    // The first call returns S_OK and a nested one S_FALSE. Both raise the count, so both need a
    // CoUninitialize.
    return t_com.count++ == 0 ? S_OK : S_FALSE;
}

HRESULT CoInitialize(LPVOID reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize() {
    // Surplus calls are ignored. Once the count is back at 0, the thread may choose the other
    // model.
    if (t_com.count > 0) --t_com.count;
}

// ---- program ids -------------------------------------------------------------

namespace {

struct Entry {
    CString progId;
    KestoServerFactory factory;
    void* context;
};

// Held around every use of Registry(), since adding or erasing an entry can move the others.
std::mutex g_registryMutex;

// The registry. Servers built into the library add themselves as it loads
// (KestoRegisterBuiltInServer), so it is made on first use, whatever the
// order of the static objects.
std::vector<Entry>& Registry() {
    static std::vector<Entry> entries;
    return entries;
}

}  // namespace

// Adds, replaces or, with a null factory, removes the entry for a program id, compared without
// regard to case. The previous pair is handed back so that the caller can restore it; both outputs
// stay null when there was no entry.
void KestoRegisterAutomationServer(LPCWSTR progId, KestoServerFactory factory, void* context,
                                   KestoServerFactory* previous, void** previousContext) {
    if (previous) *previous = nullptr;
    if (previousContext) *previousContext = nullptr;
    if (!progId) return;
    std::lock_guard<std::mutex> lock(g_registryMutex);
    auto& entries = Registry();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it->progId.CompareNoCase(progId) != 0) continue;
        if (previous) *previous = it->factory;
        if (previousContext) *previousContext = it->context;
        if (factory) {
            it->factory = factory;
            it->context = context;
        } else {
            // Erasing invalidates the iterator, so the loop must end here, as the return below
            // does.
            entries.erase(it);
        }
        return;
    }
    if (factory) entries.push_back({CString(progId), factory, context});
}

// Unlike KestoRegisterAutomationServer, this never replaces: an id already present keeps its
// factory, and the result is false.
bool KestoRegisterBuiltInServer(LPCWSTR progId, KestoServerFactory factory, void* context) {
    if (!progId || !factory) return false;
    std::lock_guard<std::mutex> lock(g_registryMutex);
    auto& entries = Registry();
    for (const auto& entry : entries) {
        if (entry.progId.CompareNoCase(progId) == 0) return false;
    }
    entries.push_back({CString(progId), factory, context});
    return true;
}

namespace kesto::detail {

HRESULT CreateServer(LPCWSTR progId, IDispatch** server) {
    *server = nullptr;
    if (t_com.count == 0) return CO_E_NOTINITIALIZED;
    KestoServerFactory factory = nullptr;
    void* context = nullptr;
    {
        // The factory and context are copied out so that the lock is released before the factory
        // runs. The mutex is not recursive, so a factory that registers a server would otherwise
        // block on it.
        std::lock_guard<std::mutex> lock(g_registryMutex);
        for (const auto& entry : Registry()) {
            if (entry.progId.CompareNoCase(progId) == 0) {
                factory = entry.factory;
                context = entry.context;
                break;
            }
        }
    }
    if (!factory) return CO_E_CLASSSTRING;
    HRESULT hr = factory(server, context);
    // A factory may fail after storing an object; releasing it here means a failed call never
    // leaves the caller a reference to give back.
    if (FAILED(hr) && *server) {
        (*server)->Release();
        *server = nullptr;
    }
    return hr;
}

}  // namespace kesto::detail
