// POSIX backend of the C interface's messages. The library's messages go to
// one handler of the platform layer's; on first use this interface puts its
// own there, which records each message as the thread's last one and hands
// it on, in UTF-8, to the C host's handler, or to the platform's default
// handler while the host has installed none.
#include <mutex>

#include "capi/messages.h"
#include "capi/utf8.h"
#include "platform/msgbox.h"

namespace kesto::capi {

namespace {

std::mutex g_mutex;
KestoCMessageHandler g_handler = nullptr;
void* g_context = nullptr;
KestoMessageHandler g_default = nullptr;
std::once_flag g_installed;

// Only messages shown during a call of this interface are its calls'.
thread_local int t_depth = 0;

int Forward(LPCWSTR caption, LPCWSTR text, UINT style, void* /*context*/) {
    if (t_depth > 0) RecordShownMessage(text);
    KestoCMessageHandler handler;
    void* context;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        handler = g_handler;
        context = g_context;
    }
    if (!handler) return g_default(caption, text, style, nullptr);
    const std::string c = ToUtf8(caption);
    const std::string t = ToUtf8(text);
    return handler(c.c_str(), t.c_str(), style, context);
}

void Install() {
    std::call_once(g_installed, [] {
        // Putting the default back first hands it out next, whatever a host
        // had installed; it is known before Forward can be called.
        KestoSetMessageHandler(nullptr, nullptr);
        g_default = KestoSetMessageHandler(nullptr, nullptr);
        KestoSetMessageHandler(&Forward, nullptr);
    });
}

}  // namespace

MessageScope::MessageScope() {
    Install();
    SetLastMessage("");
    ++t_depth;
}

MessageScope::~MessageScope() { --t_depth; }

KestoCMessageHandler SetMessageHandler(KestoCMessageHandler handler, void* context) {
    Install();
    std::lock_guard<std::mutex> lock(g_mutex);
    KestoCMessageHandler previous = g_handler;
    g_handler = handler;
    g_context = handler ? context : nullptr;
    return previous;
}

}  // namespace kesto::capi
