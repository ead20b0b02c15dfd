#include "platform/detail/msgbox.h"

#include "platform/detail/backend.h"
#include "platform/detail/module.h"

int AfxMessageBox(LPCWSTR text, UINT type, UINT /*helpId*/) {
    // The caption is the current module's application name; a module with
    // no application object is named by its module state.
    AFX_MODULE_STATE* state = AfxGetModuleState();
    CWinApp* app = state->m_pCurrentWinApp;
    const CString& caption = app && !app->m_strAppName.IsEmpty() ? app->m_strAppName : state->m_strModuleName;
    return kesto::detail::ShowMessage(caption, text, type);
}

namespace kesto {

namespace {

thread_local const MessageIdentity* g_identity = nullptr;

}  // namespace

MessageIdentity::MessageIdentity(int id, LPCWSTR path, LONG code, int error)
    : id(id), path(path), code(code), error(error), outer_(g_identity) {
    g_identity = this;
}

MessageIdentity::~MessageIdentity() { g_identity = outer_; }

const MessageIdentity* MessageIdentity::Current() { return g_identity; }

}  // namespace kesto
