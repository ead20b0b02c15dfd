// Module state and the application class: the parts that are the same on
// every platform. The switch itself (AFX_MAINTAIN_STATE2) and the load hook
// live in the backends, since only Windows has activation contexts.
#include "platform/detail/module.h"
#include "platform/detail/backend.h"

namespace {

// The module state of the host: current on every thread until a call of the
// library switches to the library's own.
AFX_MODULE_STATE& HostModuleState() {
    static AFX_MODULE_STATE state(_T(""));
    return state;
}

const AFX_MSGMAP* NoBaseMap() { return nullptr; }
const AFX_MSGMAP kWinAppMessageMap = {&NoBaseMap};

}  // namespace

AFX_THREAD_STATE* AfxGetThreadState() {
    thread_local AFX_THREAD_STATE state;
    return &state;
}

AFX_MODULE_STATE* AfxGetModuleState() {
    AFX_MODULE_STATE* state = AfxGetThreadState()->m_pModuleState;
    return state ? state : &HostModuleState();
}

CWinApp* AfxGetApp() { return AfxGetModuleState()->m_pCurrentWinApp; }
HINSTANCE AfxGetInstanceHandle() { return AfxGetModuleState()->m_hCurrentInstanceHandle; }
HINSTANCE AfxGetResourceHandle() { return AfxGetModuleState()->m_hCurrentResourceHandle; }

CWinApp::CWinApp(LPCWSTR appName) : m_strAppName(appName) {}
CWinApp::~CWinApp() = default;
BOOL CWinApp::InitInstance() { return TRUE; }
int CWinApp::ExitInstance() { return 0; }
const AFX_MSGMAP* CWinApp::GetMessageMap() const { return GetThisMessageMap(); }
const AFX_MSGMAP* CWinApp::GetThisMessageMap() { return &kWinAppMessageMap; }

BOOL AfxLibraryInit(AFX_MODULE_STATE* state, CWinApp* app, HINSTANCE instance) {
    state->m_pCurrentWinApp = app;
    state->m_hCurrentInstanceHandle = instance;
    state->m_hCurrentResourceHandle = instance;
    AFX_MAINTAIN_STATE2 inLibrary(state);
    if (app) {
        app->m_hInstance = instance;
        // An application constructed without a name takes the module's.
        if (app->m_strAppName.IsEmpty()) app->m_strAppName = state->m_strModuleName;
        return app->InitInstance();
    }
    return TRUE;
}

void AfxLibraryTerm(AFX_MODULE_STATE* state) {
    AFX_MAINTAIN_STATE2 inLibrary(state);
    if (state->m_pCurrentWinApp) state->m_pCurrentWinApp->ExitInstance();
}

namespace {
AfxLibraryLifetime* g_lifetime = nullptr;
}

AfxLibraryLifetime::AfxLibraryLifetime(AFX_MODULE_STATE* state, CWinApp* app)
    : state_(state), app_(app) {
    g_lifetime = this;
    kesto::detail::OnLibraryLoad(*this);
}

AfxLibraryLifetime::~AfxLibraryLifetime() {
    kesto::detail::OnLibraryUnload(*this);
    g_lifetime = nullptr;
}

AfxLibraryLifetime* AfxLibraryLifetime::Current() { return g_lifetime; }
