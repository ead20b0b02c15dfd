// The library's static objects, constructed at load in this order and
// destroyed at unload in reverse: the module state, the application object,
// and the lifetime object that runs the library's initialisation and
// termination (and on Windows hands both to DllMain).
#include "frame/app.h"

namespace {

AFX_MODULE_STATE g_moduleState(_T("KestoRudezoDoro18"));

const AFX_MSGMAP kMessageMap = {&CWinApp::GetThisMessageMap};

}  // namespace

CRudezoDoroApp::CRudezoDoroApp() : CWinApp(nullptr) {}
CRudezoDoroApp::~CRudezoDoroApp() = default;
const AFX_MSGMAP* CRudezoDoroApp::GetMessageMap() const { return GetThisMessageMap(); }
const AFX_MSGMAP* CRudezoDoroApp::GetThisMessageMap() { return &kMessageMap; }

CRudezoDoroApp theApp;

namespace {
AfxLibraryLifetime g_lifetime(&g_moduleState, &theApp);
}

AFX_MODULE_STATE* AfxGetStaticModuleState() { return &g_moduleState; }
