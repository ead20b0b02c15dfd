// Win32 backend of automation: starting a server is COM's own work. The
// program id is looked up in the registry (CLSIDFromProgID) and the class is
// created in whatever server the registration names, in-process or local,
// asking for its IDispatch. BSTRs, VARIANTs and COM initialisation are the
// system's functions (oleaut32, ole32), which the common driver code calls.
#include "platform/dispatch.h"
#include "platform/detail/backend.h"

namespace kesto::detail {

HRESULT CreateServer(LPCWSTR progId, IDispatch** server) {
    *server = nullptr;
    CLSID clsid;
    HRESULT hr = CLSIDFromProgID(progId, &clsid);
    if (FAILED(hr)) return hr;
    return CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IID_IDispatch, reinterpret_cast<void**>(server));
}

}  // namespace kesto::detail
