// Message boxes and the library's reports.
//
// Every message the library shows and every failure it reports is one
// report (KestoMessageInfo), raised once at the place that meets it
// (kesto::Raise). Its receivers, in order:
//   1. the C interface's receiver, when that library is in the process and
//      its host has set a handler there (see KestoSetReportReceiver);
//   2. a handler a host installed here (either form below);
//   3. the default: a message box (on Windows a real one; elsewhere there is
//      no desktop to show one on, so one line on standard error, prefixed
//      with the caption). A report that is no message box shows nothing.
// The calling thread's last report is kept for the C interface as well.
#pragma once

#include "platform/report.h"
#include "platform/types.h"

// A message handler: receives the caption, the text and the style, and
// returns the button "pressed" (IDOK for an OK box).
typedef int (*KestoMessageHandler)(LPCWSTR caption, LPCWSTR text, UINT style, void* context);

// Installs `handler` (null restores the default) for the whole process and
// returns the previous one, or null when that was set with
// KestoSetMessageHandlerEx.
KESTO_API KestoMessageHandler KestoSetMessageHandler(KestoMessageHandler handler, void* context);

// A message with what it is and the facts behind it. Every member is plain
// C; the strings stay valid only for the handler's call.
struct KestoMessageInfo {
    // The identity of the message: a KestoMessageId (platform/report.h).
    int id;
    LPCWSTR caption;
    LPCWSTR text;
    UINT style;
    // The file the message is about, or null.
    LPCWSTR path;
    // The platform's error code (a Win32 code, as GetLastError gives it;
    // an HRESULT for KESTO_MESSAGE_AUTOMATION_FAILED), or 0.
    LONG code;
    // errno of the failed operation on POSIX, or 0 when none is known.
    int error;
    // For a failed save, the step that failed: a KestoSaveStep
    // (platform/report.h); else 0.
    int step;
    // What the call that raised it returns (0 for a host's own message).
    int result;
    // A fixed English sentence for the identity (never null; empty for a
    // host's own message). `text` stays the library's own text.
    LPCWSTR english;
};

// A handler that is told which message it receives. It is also called
// with reports that are no message box (KESTO_MESSAGE_AUTOMATION_FAILED):
// those show nothing, and what it returns is not used.
typedef int (*KestoMessageHandlerEx)(const struct KestoMessageInfo* info, void* context);

// Installs `handler` (null restores the default) for the whole process and
// returns the previous one, or null when that was the default or was set
// with KestoSetMessageHandler.
KESTO_API KestoMessageHandlerEx KestoSetMessageHandlerEx(KestoMessageHandlerEx handler, void* context);

// The C interface's receiver of every report: returns the button pressed
// (above 0) when its host's handler took the report, so that nothing else
// receives it, or 0 to let it go on to the handler or box below. It is
// called on the thread that raised the report, `box` non-zero for a
// message box.
typedef int (*KestoReportReceiver)(const struct KestoMessageInfo* report, int box);

// Installs the receiver (null removes it) and returns the previous one. The
// C interface installs its own on first use; on Windows, where the DLL
// exports nothing but its four functions, the DLL finds the C interface's
// receiver itself (platform/win32/msgbox.cpp).
KESTO_API KestoReportReceiver KestoSetReportReceiver(KestoReportReceiver receiver);
