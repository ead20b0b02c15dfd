// The C interface's reports: the receiver of the library's, the thread's
// last report in UTF-8, and the C host's handlers.
#include "capi/messages.h"

#include <mutex>

#include "capi/utf8.h"
#include "platform/detail/threadobject.h"

namespace kesto::capi {

namespace {

// A report in UTF-8, with the storage its strings point into.
struct Utf8Report {
    KestoCReport report{};
    std::string text, english, path, caption;

    Utf8Report() { Point(); }
    void Point() noexcept {
        report.text = text.c_str();
        report.english = english.c_str();
        report.path = path.c_str();
        report.caption = caption.c_str();
    }
    // Fills it from the library's report; a text that cannot be copied is
    // left empty.
    void From(const KestoMessageInfo& info, int box) noexcept {
        report = KestoCReport{};
        report.result = info.result;
        report.id = info.id;
        report.code = info.code;
        report.error = info.error;
        report.step = info.step;
        report.style = box ? info.style : 0;
        report.box = box ? 1 : 0;
        Copy(text, info.text);
        Copy(english, info.english);
        Copy(path, info.path);
        Copy(caption, info.caption);
        Point();
    }
    void From(const OwnReport& own) noexcept {
        report = KestoCReport{};
        report.result = own.result;
        report.code = own.code;
        report.error = own.error;
        report.step = own.step;
        Assign(text, own.text);
        Assign(english, ResultText(own.result));
        Assign(path, own.path);
        caption.clear();
        Point();
    }
    // Takes another's report and texts, converted once.
    void Take(const Utf8Report& other) noexcept {
        report = other.report;
        Assign(text, other.text);
        Assign(english, other.english);
        Assign(path, other.path);
        Assign(caption, other.caption);
        Point();
    }
    static void Copy(std::string& to, LPCWSTR from) noexcept {
        try {
            to = from ? ToUtf8(from) : std::string();
        } catch (...) {
            to.clear();
        }
    }
    static void Assign(std::string& to, const std::string& from) noexcept {
        try {
            to = from;
        } catch (...) {
            to.clear();
        }
    }
};

// The thread's last report, kept for the thread's life so that what the
// interface hands out stays valid until the thread's next call.
Utf8Report& ThreadReport() { return ThreadObject<Utf8Report>(); }

// Only reports raised during a call of this interface are its calls'.
thread_local int t_depth = 0;

std::mutex g_mutex;
KestoCMessageHandler g_message = nullptr;
void* g_messageContext = nullptr;
KestoCReportHandler g_report = nullptr;
void* g_reportContext = nullptr;

// On Linux the interface shares the library's platform layer: its receiver
// is installed there as the interface loads. (On Windows this installs it
// in the interface's own copy only, and the DLL finds it by name.)
const bool g_installed = (KestoSetReportReceiver(&KestoCReceiveReport), true);

}  // namespace

CallScope::CallScope() {
    (void)g_installed;
    Utf8Report& kept = ThreadReport();
    kept.report = KestoCReport{};
    kept.text.clear();
    kept.english.clear();
    kept.path.clear();
    kept.caption.clear();
    kept.Point();
    ++t_depth;
}

CallScope::~CallScope() { --t_depth; }

void CallScope::Finish(int result) noexcept {
    KestoCReport& report = ThreadReport().report;
    // A report of the library's, or the interface's own, keeps the result
    // it was made with; an empty one takes the call's.
    if (report.id == KESTO_MESSAGE_OTHER && report.text[0] == '\0' && report.english[0] == '\0')
        report.result = result;
}

void SetOwnReport(const OwnReport& own) noexcept { ThreadReport().From(own); }

const KestoCReport* LastReport() noexcept { return &ThreadReport().report; }

namespace {

// Puts `handler` and its context in a slot and returns the one it held.
template <typename Handler>
Handler Install(Handler& slot, void*& slotContext, Handler handler, void* context) noexcept {
    std::lock_guard<std::mutex> lock(g_mutex);
    Handler previous = slot;
    slot = handler;
    slotContext = handler ? context : nullptr;
    return previous;
}

}  // namespace

KestoCMessageHandler SetMessageHandler(KestoCMessageHandler handler, void* context) noexcept {
    return Install(g_message, g_messageContext, handler, context);
}

KestoCReportHandler SetReportHandler(KestoCReportHandler handler, void* context) noexcept {
    return Install(g_report, g_reportContext, handler, context);
}

const char* ResultText(int result) noexcept {
    switch (result) {
    case KESTO_C_SUCCESS: return "The export succeeded.";
    case KESTO_C_FAILED: return "The export failed, or the workbook was saved: the report says which.";
    case KESTO_C_FIELD_MISMATCH: return "The number of values is not a multiple of the number of fields.";
    case KESTO_C_TABLE_TOO_LARGE: return "The table has more fields or records than a workbook takes.";
    case KESTO_C_NO_COM: return "COM cannot be initialised.";
    case KESTO_C_NO_SERVER: return "The spreadsheet automation server cannot be started.";
    case KESTO_C_NOT_SAVED:
        return "The workbook was not saved: the automation failed, the file cannot be written or put in place, or "
               "another program holds it.";
    case KESTO_C_INVALID_UTF8: return "A string is not valid UTF-8.";
    case KESTO_C_NULL_ARGUMENT: return "A required argument is null.";
    case KESTO_C_NEGATIVE_COUNT: return "A count is below 0.";
    case KESTO_C_FILE_ERROR: return "Writing or closing the file failed.";
    case KESTO_C_NO_MEMORY: return "Memory was exhausted.";
    case KESTO_C_FAILURE: return "The library failed for another reason.";
    case KESTO_C_INVALID_OPTION: return "An option or a cell of the call is not one it takes.";
    case KESTO_C_NO_LOCALE: return "The system has no locale the call needs (GBK for the page).";
    default: return "Unknown result.";
    }
}

}  // namespace kesto::capi

using namespace kesto::capi;

int KestoCReceiveReport(const KestoMessageInfo* info, int box) {
    if (!info) return 0;
    // Kept first: whatever the handler does, the call's report is this one.
    Utf8Report here;
    here.From(*info, box);
    if (t_depth > 0) ThreadReport().Take(here);

    KestoCReportHandler report;
    void* reportContext;
    KestoCMessageHandler message;
    void* messageContext;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        report = g_report;
        reportContext = g_reportContext;
        message = g_message;
        messageContext = g_messageContext;
    }
    // The handler reads a copy of its own: a report raised while it runs
    // replaces the thread's last report, never the one it holds.
    int button = 0;
    if (report) {
        button = report(&here.report, reportContext);
    } else if (message && box) {
        button = message(here.report.caption, here.report.text, here.report.style, messageContext);
    } else {
        return 0;
    }
    // A call the handler made meanwhile left its own report: the call that
    // raised this one ends with this one.
    if (t_depth > 0) ThreadReport().Take(here);
    return button > 0 ? button : 1;
}
