// POSIX backend of the message boxes: there is no desktop, so a message goes
// to the installed handler, by default one line on standard error. A
// handler takes one of two forms: the caption, text and style alone
// (KestoSetMessageHandler), or those with the message's identity and facts
// (KestoSetMessageHandlerEx); only the second receives reports that are no
// message box.
#include <cstdio>
#include <mutex>

#include "platform/cstring.h"
#include "platform/detail/backend.h"
#include "platform/detail/msgbox.h"

namespace {

int WriteToStderr(LPCWSTR caption, LPCWSTR text, UINT /*style*/, void* /*context*/) {
    std::string line = CString(caption).ToLocale();
    if (!line.empty()) line += ": ";
    std::string body = CString(text).ToLocale();
    // One message, one line: line breaks inside the text become spaces.
    for (char& c : body) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    line += body;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    return IDOK;
}

// The installed handler: exactly one of the two is set.
struct Handler {
    KestoMessageHandler plain = &WriteToStderr;
    KestoMessageHandlerEx told = nullptr;
    void* context = nullptr;
};

std::mutex g_mutex;
Handler g_handler;

Handler Installed() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_handler;
}

}  // namespace

KestoMessageHandler KestoSetMessageHandler(KestoMessageHandler handler, void* context) {
    std::lock_guard<std::mutex> lock(g_mutex);
    KestoMessageHandler previous = g_handler.plain;
    g_handler = Handler{handler ? handler : &WriteToStderr, nullptr, handler ? context : nullptr};
    return previous;
}

KestoMessageHandlerEx KestoSetMessageHandlerEx(KestoMessageHandlerEx handler, void* context) {
    std::lock_guard<std::mutex> lock(g_mutex);
    KestoMessageHandlerEx previous = g_handler.told;
    g_handler = handler ? Handler{nullptr, handler, context} : Handler{};
    return previous;
}

int MessageBoxW(HWND /*owner*/, LPCWSTR text, LPCWSTR caption, UINT type) {
    return kesto::detail::ShowMessage(caption, text, type);
}

namespace kesto {

void Report(const KestoMessageInfo& info) {
    const Handler handler = Installed();
    if (handler.told) handler.told(&info, handler.context);
}

}  // namespace kesto

namespace kesto::detail {

int ShowMessage(LPCWSTR caption, LPCWSTR text, UINT style) {
    const Handler handler = Installed();
    caption = caption ? caption : _T("");
    text = text ? text : _T("");
    if (handler.plain) return handler.plain(caption, text, style, handler.context);
    // Without an identity a message is KESTO_MESSAGE_OTHER (0).
    KestoMessageInfo info{0, caption, text, style, nullptr, 0, 0, 0};
    if (const MessageIdentity* identity = MessageIdentity::Current()) {
        info.id = identity->id;
        info.path = identity->path;
        info.code = identity->code;
        info.error = identity->error;
    }
    return handler.told(&info, handler.context);
}

}  // namespace kesto::detail
