// Message boxes.
//
// On Windows these are real message boxes. Elsewhere there is no desktop to
// show one on, so every message goes to a handler that a host (or a test)
// installs; the default handler writes it as one line to standard error,
// prefixed with the caption. A message is never dropped.
#pragma once

#include "platform/types.h"

// A message handler: receives the caption, the text and the style, and
// returns the button "pressed" (IDOK for an OK box).
typedef int (*KestoMessageHandler)(LPCWSTR caption, LPCWSTR text, UINT style, void* context);

// Installs `handler` (null restores the default) for the whole process and
// returns the previous one, or null when that was set with
// KestoSetMessageHandlerEx. Has no effect on Windows, where boxes are real.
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
};

// A handler that is told which message it receives. It is also called
// with reports that are no message box (KESTO_MESSAGE_AUTOMATION_FAILED):
// those show nothing, and what it returns is not used.
typedef int (*KestoMessageHandlerEx)(const struct KestoMessageInfo* info, void* context);

// Installs `handler` (null restores the default) for the whole process and
// returns the previous one, or null when that was the default or was set
// with KestoSetMessageHandler. Has no effect on Windows.
KESTO_API KestoMessageHandlerEx KestoSetMessageHandlerEx(KestoMessageHandlerEx handler, void* context);
