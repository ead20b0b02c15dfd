// POSIX backend of the message boxes: there is no desktop, so a message goes
// to the installed handler, by default one line on standard error.
#include <cstdio>
#include <mutex>

#include "platform/detail/backend.h"
#include "platform/msgbox.h"
#include "platform/cstring.h"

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

std::mutex g_mutex;
KestoMessageHandler g_handler = &WriteToStderr;
void* g_context = nullptr;

}  // namespace

KestoMessageHandler KestoSetMessageHandler(KestoMessageHandler handler, void* context) {
    std::lock_guard<std::mutex> lock(g_mutex);
    KestoMessageHandler previous = g_handler;
    g_handler = handler ? handler : &WriteToStderr;
    g_context = handler ? context : nullptr;
    return previous;
}

int MessageBoxW(HWND /*owner*/, LPCWSTR text, LPCWSTR caption, UINT type) {
    return kesto::detail::ShowMessage(caption, text, type);
}

namespace kesto::detail {

int ShowMessage(LPCWSTR caption, LPCWSTR text, UINT style) {
    KestoMessageHandler handler;
    void* context;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        handler = g_handler;
        context = g_context;
    }
    return handler(caption ? caption : _T(""), text ? text : _T(""), style, context);
}

}  // namespace kesto::detail
