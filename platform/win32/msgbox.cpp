// Win32 backend of the message boxes: real ones, owned by the calling
// thread's active window (the host's, if it has one), so that the box is
// modal to it and the call waits until the user closes it.
//
// The DLL exports its four functions and nothing else, so the C interface
// cannot install its receiver here: at the moment of a report the DLL looks
// for it instead, as the function KestoCReceiveReport of the C interface's
// DLL (KestoRudezoDoro18C.dll) when that is loaded in the process.
#include "platform/detail/backend.h"
#include "platform/detail/msgbox.h"

namespace kesto::detail {

int ShowMessage(LPCWSTR caption, LPCWSTR text, UINT style) {
    return MessageBoxW(GetActiveWindow(), text ? text : _T(""), caption ? caption : _T(""), style);
}

KestoReportReceiver FindReportReceiver() {
    HMODULE c = GetModuleHandleW(L"KestoRudezoDoro18C.dll");
    if (!c) return nullptr;
    return reinterpret_cast<KestoReportReceiver>(reinterpret_cast<void (*)()>(GetProcAddress(c, "KestoCReceiveReport")));
}

}  // namespace kesto::detail
