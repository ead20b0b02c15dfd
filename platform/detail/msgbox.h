// Message boxes as the library shows them, beside the handlers a host
// installs (platform/msgbox.h): the calls that show a box, the identity
// that names the messages shown in a scope, and the reports that are no
// box. The library's own: neither exported nor installed, so that a host
// (or another layer in its process) that has functions of these names
// keeps its own.
#pragma once

#include "platform/msgbox.h"

// Shows `text` with the current module's application name as caption.
int AfxMessageBox(LPCWSTR text, UINT type = MB_OK, UINT helpId = 0);

#ifndef _WIN32
// Shows `text` with the given caption and style.
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
#endif

namespace kesto {

// Names the messages shown on this thread while it lives, with the facts
// behind them, for a handler set with KestoSetMessageHandlerEx; the one it
// replaced is back when it goes. The call that shows the message stays what
// it is (AfxMessageBox, MessageBoxW).
class MessageIdentity {
public:
    explicit MessageIdentity(int id, LPCWSTR path = nullptr, LONG code = 0, int error = 0);
    ~MessageIdentity();
    MessageIdentity(const MessageIdentity&) = delete;
    MessageIdentity& operator=(const MessageIdentity&) = delete;

    // The identity in force on the calling thread, or null.
    static const MessageIdentity* Current();

    const int id;
    const LPCWSTR path;
    const LONG code;
    const int error;

private:
    const MessageIdentity* outer_;
};

// Hands a report that is no message box (`info.id` says what it is) to a
// handler set with KestoSetMessageHandlerEx; the default handler and one
// set with KestoSetMessageHandler show nothing. Nothing happens on Windows.
void Report(const KestoMessageInfo& info);

}  // namespace kesto
