// The C interface's messages: the calling thread's last message, and the
// message handler a C host installs.
//
// Each call of the interface runs inside a MessageScope. It empties the
// thread's last message; every message the library shows during the call
// (one backend per platform catches them: capi/posix/, capi/win32/) and the
// failure a call turns into a result of its own replace it.
#pragma once

#include <string>

#include "capi/kesto_c.h"
#include "platform/types.h"

namespace kesto::capi {

class MessageScope {
public:
    MessageScope();
    ~MessageScope();
    MessageScope(const MessageScope&) = delete;
    MessageScope& operator=(const MessageScope&) = delete;

private:
    [[maybe_unused]] void* state_ = nullptr;  // the backend's own (Windows: its hook), for the call
};

// Replaces the calling thread's last message. Never raises: when even the
// copy cannot be made, the last message is left empty.
void SetLastMessage(const std::string& text) noexcept;
void SetLastMessage(const char* text) noexcept;
// Records a message the library shows, given as UTF-16 (null gives "").
void RecordShownMessage(LPCWSTR text) noexcept;

const char* LastMessage() noexcept;

// Backend: installs the C host's handler (see KestoCSetMessageHandler).
KestoCMessageHandler SetMessageHandler(KestoCMessageHandler handler, void* context);

}  // namespace kesto::capi
