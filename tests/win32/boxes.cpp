#include "tests/win32/boxes.h"

namespace kesto::test {

namespace {
thread_local std::vector<Box>* g_boxes = nullptr;
// The boxes open now: a box can be activated more than once (activation
// may bounce between windows), and counts once until it is destroyed.
thread_local std::vector<HWND> g_open;

std::wstring WindowText(HWND window) {
    WCHAR text[2048] = {};
    GetWindowTextW(window, text, 2048);
    return text;
}
// The icon of a visible icon control among the box's controls.
BOOL CALLBACK FindIcon(HWND child, LPARAM found) {
    LONG style = GetWindowLongW(child, GWL_STYLE);
    if ((style & SS_TYPEMASK) == SS_ICON && (style & WS_VISIBLE)) {
        if (HICON icon = reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0))) {
            *reinterpret_cast<HICON*>(found) = icon;
            return FALSE;
        }
    }
    return TRUE;
}

HICON ShownIcon(HWND box) {
    HICON found = nullptr;
    EnumChildWindows(box, &FindIcon, reinterpret_cast<LPARAM>(&found));
    return found;
}

// The button set of each MB_TYPEMASK value, as bits 1 << ID: the system
// keeps these buttons of its box and removes the others.
constexpr unsigned Bit(int id) { return 1u << id; }
struct ButtonSet {
    unsigned buttons;
    UINT type;
};
constexpr ButtonSet kButtonSets[] = {
    {Bit(IDOK), MB_OK},
    {Bit(IDOK) | Bit(IDCANCEL), MB_OKCANCEL},
    {Bit(IDABORT) | Bit(IDRETRY) | Bit(IDIGNORE), MB_ABORTRETRYIGNORE},
    {Bit(IDYES) | Bit(IDNO) | Bit(IDCANCEL), MB_YESNOCANCEL},
    {Bit(IDYES) | Bit(IDNO), MB_YESNO},
    {Bit(IDRETRY) | Bit(IDCANCEL), MB_RETRYCANCEL},
    {Bit(IDCANCEL) | Bit(IDTRYAGAIN) | Bit(IDCONTINUE), MB_CANCELTRYCONTINUE},
};

// The style the box shows (see Box::style). A button set of no type gives
// MB_TYPEMASK, which no box is made with.
UINT ShownStyle(HWND box) {
    unsigned buttons = 0;
    for (int id = IDOK; id <= IDCONTINUE; ++id) {
        HWND button = GetDlgItem(box, id);
        if (button && (GetWindowLongW(button, GWL_STYLE) & WS_VISIBLE)) buttons |= Bit(id);
    }
    UINT style = MB_TYPEMASK;
    for (const ButtonSet& set : kButtonSets) {
        if (set.buttons == buttons) style = set.type;
    }
    if (HICON icon = ShownIcon(box)) {
        const struct {
            LPCWSTR id;
            UINT style;
        } icons[] = {{IDI_HAND, MB_ICONHAND}, {IDI_QUESTION, MB_ICONQUESTION}, {IDI_EXCLAMATION, MB_ICONEXCLAMATION},
                     {IDI_ASTERISK, MB_ICONASTERISK}};
        for (const auto& known : icons) {
            if (LoadIconW(nullptr, known.id) == icon) style |= known.style;
        }
    }
    return style;
}

}  // namespace

HANDLE CurrentActCtx() {
    HANDLE context = nullptr;
    if (!GetCurrentActCtx(&context)) return INVALID_HANDLE_VALUE;
    if (context) ReleaseActCtx(context);
    return context;
}

BoxCapture::BoxCapture() {
    g_boxes = &boxes_;
    hook_ = SetWindowsHookExW(WH_CBT, &Hook, nullptr, GetCurrentThreadId());
}

BoxCapture::~BoxCapture() {
    if (hook_) UnhookWindowsHookEx(hook_);
    g_boxes = nullptr;
    g_open.clear();
}

LRESULT CALLBACK BoxCapture::Hook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_DESTROYWND) {
        HWND window = reinterpret_cast<HWND>(wParam);
        for (auto it = g_open.begin(); it != g_open.end(); ++it) {
            if (*it == window) {
                g_open.erase(it);
                break;
            }
        }
    }
    if (code == HCBT_ACTIVATE && g_boxes) {
        HWND window = reinterpret_cast<HWND>(wParam);
        WCHAR className[64] = {};
        GetClassNameW(window, className, 64);
        bool seen = false;
        for (HWND open : g_open) seen = seen || open == window;
        // Wine also calls the hook when a window of another program is
        // activated over this thread's: only this thread's boxes count.
        bool ours = GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId();
        if (ours && !seen && std::wstring(className) == L"#32770") {
            g_open.push_back(window);
            // The box's text is its static item 0xFFFF.
            HWND item = GetDlgItem(window, 0xFFFF);
            g_boxes->push_back({WindowText(window), item ? WindowText(item) : std::wstring(), CurrentActCtx(),
                                ShownIcon(window) != nullptr, ShownStyle(window)});
            PostMessageW(window, WM_COMMAND, IDOK, 0);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace kesto::test
