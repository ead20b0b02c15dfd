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
// returns the previous one. Has no effect on Windows, where boxes are real.
KESTO_API KestoMessageHandler KestoSetMessageHandler(KestoMessageHandler handler, void* context);

// Shows `text` with the current module's application name as caption.
KESTO_API int AfxMessageBox(LPCWSTR text, UINT type = MB_OK, UINT helpId = 0);

#ifndef _WIN32
// Shows `text` with the given caption and style.
KESTO_API int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
#endif
