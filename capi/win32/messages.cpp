// Win32 backend of the C interface's messages. The library's messages are
// real message boxes here, shown on the calling thread; for the length of a
// call a hook on that thread reads the text of each box as it comes up and
// records it as the thread's last message. The box itself is left alone.
#include <windows.h>

#include "capi/messages.h"

namespace kesto::capi {

namespace {

LRESULT CALLBACK WatchBoxes(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE) {
        HWND window = reinterpret_cast<HWND>(wParam);
        WCHAR name[16];
        // Wine also calls the hook when a window of another program is
        // activated over this thread's: only this thread's boxes count.
        if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId() &&
            GetClassNameW(window, name, 16) && lstrcmpW(name, L"#32770") == 0) {
            // The text of a message box is its static control 0xFFFF.
            HWND textControl = GetDlgItem(window, 0xFFFF);
            const int length = textControl ? GetWindowTextLengthW(textControl) : 0;
            if (length > 0) {
                // Off the library's own allocator: what fails here only
                // leaves the message unrecorded.
                WCHAR* text = static_cast<WCHAR*>(HeapAlloc(GetProcessHeap(), 0, (length + 1) * sizeof(WCHAR)));
                if (text) {
                    GetWindowTextW(textControl, text, length + 1);
                    RecordShownMessage(text);
                    HeapFree(GetProcessHeap(), 0, text);
                }
            }
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

MessageScope::MessageScope() {
    SetLastMessage("");
    state_ = SetWindowsHookExW(WH_CBT, &WatchBoxes, nullptr, GetCurrentThreadId());
}

MessageScope::~MessageScope() {
    if (state_) UnhookWindowsHookEx(static_cast<HHOOK>(state_));
}

KestoCMessageHandler SetMessageHandler(KestoCMessageHandler /*handler*/, void* /*context*/) {
    // Boxes are real here; there is nothing to redirect.
    return nullptr;
}

}  // namespace kesto::capi
