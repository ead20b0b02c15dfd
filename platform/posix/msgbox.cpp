// POSIX backend of the message boxes: there is no desktop, so the default
// box is one line on standard error. The C interface's receiver is the one
// it installed with KestoSetReportReceiver: there is nothing to look up.
#include <cstdio>

#include "platform/cstring.h"
#include "platform/detail/backend.h"
#include "platform/detail/msgbox.h"

int MessageBoxW(HWND /*owner*/, LPCWSTR text, LPCWSTR caption, UINT type) {
    KestoMessageInfo report{};
    report.caption = caption ? caption : _T("");
    report.text = text;
    report.style = type;
    return kesto::Raise(report, true);
}

namespace kesto::detail {

int ShowMessage(LPCWSTR caption, LPCWSTR text, UINT /*style*/) {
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

KestoReportReceiver FindReportReceiver() { return nullptr; }

}  // namespace kesto::detail
