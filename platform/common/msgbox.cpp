// The one raise of the library's reports, the handlers a host installs, and
// the calling thread's last report. What the platform adds is in its
// backend (detail/backend.h): the default box, and where the C interface's
// receiver is found.
//
// A report stays on the raising thread: each receiver is called there, and
// what a receiver reads (the report passed to it) belongs to that raise, so
// a report raised while a handler runs cannot overwrite it.
#include "platform/detail/msgbox.h"

#include <mutex>
#include <string>

#include "platform/detail/backend.h"
#include "platform/detail/module.h"
#include "platform/detail/threadobject.h"

namespace {

// The default handler: the platform's own box.
int ShowBox(LPCWSTR caption, LPCWSTR text, UINT style, void* /*context*/) {
    return kesto::detail::ShowMessage(caption, text, style);
}

// The installed handler: exactly one of the two is set.
struct Handler {
    KestoMessageHandler plain = &ShowBox;
    KestoMessageHandlerEx told = nullptr;
    void* context = nullptr;
};

std::mutex g_mutex;
Handler g_handler;
KestoReportReceiver g_receiver = nullptr;

Handler Installed() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_handler;
}

// The thread's last report, with copies of its texts: the raise's own go
// when it returns.
struct Kept {
    KestoMessageInfo info{};
    std::basic_string<WCHAR> caption, text, path;

    Kept() noexcept { Clear(); }

    void Keep(const KestoMessageInfo& report) noexcept {
        try {
            caption = report.caption ? report.caption : _T("");
            text = report.text ? report.text : _T("");
            path = report.path ? report.path : _T("");
        } catch (...) {
            caption.clear();
            text.clear();
            path.clear();
        }
        info = report;
        Point();
    }
    void Clear() noexcept {
        caption.clear();
        text.clear();
        path.clear();
        info = KestoMessageInfo{};
        info.english = _T("");
        Point();
    }
    void Point() noexcept {
        info.caption = caption.c_str();
        info.text = text.c_str();
        info.path = path.c_str();
    }
};

Kept& ThreadReport() { return kesto::ThreadObject<Kept>(); }

// The caption of a box raised without one: the current module's application
// name, or, for a module with no application object, its module state's.
CString ModuleCaption() {
    AFX_MODULE_STATE* state = AfxGetModuleState();
    CWinApp* app = state->m_pCurrentWinApp;
    return app && !app->m_strAppName.IsEmpty() ? app->m_strAppName : state->m_strModuleName;
}

}  // namespace

KestoMessageHandler KestoSetMessageHandler(KestoMessageHandler handler, void* context) {
    std::lock_guard<std::mutex> lock(g_mutex);
    KestoMessageHandler previous = g_handler.plain;
    g_handler = handler ? Handler{handler, nullptr, context} : Handler{};
    return previous;
}

KestoMessageHandlerEx KestoSetMessageHandlerEx(KestoMessageHandlerEx handler, void* context) {
    std::lock_guard<std::mutex> lock(g_mutex);
    KestoMessageHandlerEx previous = g_handler.told;
    g_handler = handler ? Handler{nullptr, handler, context} : Handler{};
    return previous;
}

KestoReportReceiver KestoSetReportReceiver(KestoReportReceiver receiver) {
    std::lock_guard<std::mutex> lock(g_mutex);
    KestoReportReceiver previous = g_receiver;
    g_receiver = receiver;
    return previous;
}

int AfxMessageBox(LPCWSTR text, UINT type, UINT /*helpId*/) {
    KestoMessageInfo report{};
    report.text = text;
    report.style = type;
    return kesto::Raise(report, true);
}

namespace kesto {

LPCWSTR EnglishText(int id) {
    switch (id) {
    case KESTO_MESSAGE_TOO_WIDE: return _T("The table is too wide to lay out.");
    case KESTO_MESSAGE_OPEN_FAILED: return _T("The file cannot be opened.");
    case KESTO_MESSAGE_FIELD_MISMATCH: return _T("The number of values is not a multiple of the number of fields.");
    case KESTO_MESSAGE_TABLE_TOO_LARGE:
        return _T("The table has more fields or records than a workbook takes (512 fields, 64,000 records).");
    case KESTO_MESSAGE_NO_COM: return _T("COM cannot be initialised.");
    case KESTO_MESSAGE_NO_SERVER: return _T("The spreadsheet automation server cannot be started.");
    case KESTO_MESSAGE_TARGET_IN_USE: return _T("The file is held by another program; the workbook was not saved.");
    case KESTO_MESSAGE_AUTOMATION_FAILED: return _T("The spreadsheet automation failed.");
    case KESTO_MESSAGE_WRITE_FAILED: return _T("A report image cannot be written.");
    case KESTO_MESSAGE_NO_FIELDS: return _T("The table has no fields: no report was written.");
    case KESTO_MESSAGE_WORKBOOK_NOT_WRITTEN: return _T("The workbook file cannot be written or put in place.");
    case KESTO_MESSAGE_INVALID_OPTION: return _T("An option or a cell of the call is not one it takes: nothing was written.");
    default: return _T("");
    }
}

int Raise(KestoMessageInfo report, bool box) {
    CString caption;
    if (box && !report.caption) {
        caption = ModuleCaption();
        report.caption = caption;
    }
    if (!report.caption) report.caption = _T("");
    if (!report.text) report.text = _T("");
    if (!report.english) report.english = EnglishText(report.id);
    // A host's own message is not the library's report of a call.
    const bool ours = report.id != KESTO_MESSAGE_OTHER;
    if (ours) ThreadReport().Keep(report);

    KestoReportReceiver receiver;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        receiver = g_receiver;
    }
    if (!receiver) receiver = detail::FindReportReceiver();
    int button = receiver ? receiver(&report, box ? 1 : 0) : 0;
    if (button <= 0) {
        const Handler handler = Installed();
        if (handler.told) {
            button = handler.told(&report, handler.context);
        } else if (box) {
            button = handler.plain(report.caption, report.text, report.style, handler.context);
        }
    }
    // A receiver may itself have made the library raise another report:
    // this one is the last of the call that raised it.
    if (ours) ThreadReport().Keep(report);
    return box ? button : IDOK;
}

const KestoMessageInfo& LastReport() { return ThreadReport().info; }

void ResetReport() {
    Kept& kept = ThreadReport();
    if (kept.info.id != KESTO_MESSAGE_OTHER) kept.Clear();
}

}  // namespace kesto
