// The C interface's reports: the calling thread's last report, and the
// handlers a C host installs.
//
// Each call of the interface runs inside a CallScope, which empties the
// thread's last report. The library hands each report it raises to this
// interface's receiver (ReceiveReport: installed with KestoSetReportReceiver
// as the library loads; on Windows the DLL finds it by its exported name),
// which keeps it as the thread's last report during a call and passes it
// on to the C host's handler; the failures a call turns into a result of
// its own replace it too.
#pragma once

#include <string>

#include "capi/kesto_c.h"
#include "platform/msgbox.h"

namespace kesto::capi {

class CallScope {
public:
    CallScope();
    ~CallScope();
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;
    // The result the call returns: a report it raised keeps its own.
    void Finish(int result) noexcept;
};

// What the interface itself reports of a call that it refuses or that
// failed without a report of the library's.
struct OwnReport {
    int result = 0;
    std::string text;
    std::string path;
    long code = 0;
    int error = 0;
    int step = 0;
};

// Replaces the calling thread's last report with one of the interface's
// own. Never raises: when even the copy cannot be made, the texts are left
// empty.
void SetOwnReport(const OwnReport& report) noexcept;

const KestoCReport* LastReport() noexcept;

// The English sentence for a result of this interface.
const char* ResultText(int result) noexcept;

KestoCMessageHandler SetMessageHandler(KestoCMessageHandler handler, void* context) noexcept;
KestoCReportHandler SetReportHandler(KestoCReportHandler handler, void* context) noexcept;

}  // namespace kesto::capi

// The receiver of the library's reports (platform/msgbox.h), exported by
// name so that the Windows DLL can find it.
extern "C" int KestoCReceiveReport(const KestoMessageInfo* report, int box);
