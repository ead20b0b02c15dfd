// Win32 backend of the message boxes: real ones, owned by the calling
// thread's active window (the host's, if it has one), so that the box is
// modal to it and the call waits until the user closes it.
#include "platform/detail/backend.h"
#include "platform/detail/msgbox.h"

KestoMessageHandler KestoSetMessageHandler(KestoMessageHandler /*handler*/, void* /*context*/) {
    // Boxes are real here; there is nothing to redirect.
    return nullptr;
}

KestoMessageHandlerEx KestoSetMessageHandlerEx(KestoMessageHandlerEx /*handler*/, void* /*context*/) {
    return nullptr;
}

namespace kesto {

// Reports have nowhere to go where boxes are real.
void Report(const KestoMessageInfo& /*info*/) {}

}  // namespace kesto

namespace kesto::detail {

int ShowMessage(LPCWSTR caption, LPCWSTR text, UINT style) {
    return MessageBoxW(GetActiveWindow(), text ? text : _T(""), caption ? caption : _T(""), style);
}

}  // namespace kesto::detail
