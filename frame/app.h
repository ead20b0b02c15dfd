// The library's application object and its own module state.
#pragma once

#include "platform/detail/module.h"

// The library's application class: a CWinApp with no name of its own, an
// empty message map, and CWinApp's initialisation and termination.
class CRudezoDoroApp : public CWinApp {
public:
    CRudezoDoroApp();
    ~CRudezoDoroApp() override;
    const AFX_MSGMAP* GetMessageMap() const override;
    static const AFX_MSGMAP* GetThisMessageMap();
};

// The library's one application object.
extern CRudezoDoroApp theApp;

// The library's static module state: every export switches to it first.
AFX_MODULE_STATE* AfxGetStaticModuleState();
