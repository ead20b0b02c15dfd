// Message boxes as the library shows them, beside the handlers a host
// installs (platform/msgbox.h): the one raise of a report, the calling
// thread's last report, and the calls that show a box. The library's own:
// neither exported nor installed, so that a host (or another layer in its
// process) that has functions of these names keeps its own.
#pragma once

#include "platform/msgbox.h"

// Shows `text` with the current module's application name as caption.
int AfxMessageBox(LPCWSTR text, UINT type = MB_OK, UINT helpId = 0);

#ifndef _WIN32
// Shows `text` with the given caption and style.
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
#endif

namespace kesto {

// Raises one report: keeps it as the calling thread's last report, then
// hands it to its receivers (platform/msgbox.h). `box` says whether it is a
// message box: then a null caption is the current module's application
// name, and the default shows it. `english` is filled from the identity
// when null. Returns the button pressed (IDOK for a report that is no box).
int Raise(KestoMessageInfo report, bool box);

// The calling thread's last report since its last ResetReport (id 0 and
// empty strings when none), valid until its next Raise or ResetReport.
const KestoMessageInfo& LastReport();

// Forgets the calling thread's last report: each export does it as it is
// entered, so that a call that succeeds leaves none.
void ResetReport();

// The fixed English sentence for a message identity ("" for an unknown one).
LPCWSTR EnglishText(int id);

}  // namespace kesto
