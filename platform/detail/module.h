// Module state, the application class and the module-state switch.
//
// Each thread has a current module state: the host's own until a call of the
// library switches it to the library's static state. Services that act "for
// the current module" (message boxes, resource lookups) read it. The switch,
// AFX_MAINTAIN_STATE2, is a scope object that every export makes first; its
// destruction restores the caller's state on every way out.
#pragma once

#include "platform/cstring.h"

class CWinApp;

struct AFX_MODULE_STATE {
    explicit AFX_MODULE_STATE(LPCWSTR moduleName) : m_strModuleName(moduleName) {}
    AFX_MODULE_STATE(const AFX_MODULE_STATE&) = delete;
    AFX_MODULE_STATE& operator=(const AFX_MODULE_STATE&) = delete;

    // The module's name: the default caption of its message boxes.
    CString m_strModuleName;
    // The module's application object, if it has one.
    CWinApp* m_pCurrentWinApp = nullptr;
    // The module's instance handle and the module whose resources it reads.
    HINSTANCE m_hCurrentInstanceHandle = nullptr;
    HINSTANCE m_hCurrentResourceHandle = nullptr;
    // The module's activation context (Windows only; null where none).
    HANDLE m_hActCtx = nullptr;
};

// The calling thread's record of its current module state.
struct AFX_THREAD_STATE {
    AFX_MODULE_STATE* m_pModuleState = nullptr;
};

// The calling thread's state record.
AFX_THREAD_STATE* AfxGetThreadState();
// The calling thread's current module state (the host's when none was set).
AFX_MODULE_STATE* AfxGetModuleState();
// The application object of the current module state.
CWinApp* AfxGetApp();
// The instance handle of the current module state.
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();

// Makes `state` current on the calling thread for the switch's lifetime, and
// activates its activation context where it has one.
class AFX_MAINTAIN_STATE2 {
public:
    explicit AFX_MAINTAIN_STATE2(AFX_MODULE_STATE* state);
    ~AFX_MAINTAIN_STATE2();
    AFX_MAINTAIN_STATE2(const AFX_MAINTAIN_STATE2&) = delete;
    AFX_MAINTAIN_STATE2& operator=(const AFX_MAINTAIN_STATE2&) = delete;

private:
    AFX_MODULE_STATE* m_pPrevModuleState;
    AFX_THREAD_STATE* m_pThreadState;
    // The activation context's cookie, and the code page of the call
    // before (platform/detail/textconv.h): only the Win32 backend has them.
    [[maybe_unused]] UINT_PTR m_ulActCtxCookie = 0;
    [[maybe_unused]] BOOL m_bValidActCtxCookie = FALSE;
    [[maybe_unused]] unsigned m_prevCodePage = 0;
};

#define AFX_MANAGE_STATE(state) AFX_MAINTAIN_STATE2 _kestoStateSwitch(state)

// The platform's message map record; an application class's map is empty
// and names its base's.
struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
};

// The application class. Its constructor registers the object with the
// current module state; a regular library's load gives it the instance
// handle and runs InitInstance, its unload runs ExitInstance.
class CWinApp {
public:
    explicit CWinApp(LPCWSTR appName = nullptr);
    virtual ~CWinApp();
    virtual BOOL InitInstance();
    virtual int ExitInstance();
    virtual const AFX_MSGMAP* GetMessageMap() const;
    static const AFX_MSGMAP* GetThisMessageMap();

    HINSTANCE m_hInstance = nullptr;
    // The name in message box captions: the given name, or the module's.
    CString m_strAppName;
};

// The platform's initialisation and termination of a regular library, run
// in the library's own module state: Init gives the application object the
// instance handle and runs InitInstance; Term runs ExitInstance.
BOOL AfxLibraryInit(AFX_MODULE_STATE* state, CWinApp* app, HINSTANCE instance);
void AfxLibraryTerm(AFX_MODULE_STATE* state);

// Ties a library's static module state and application object to the
// module's load and unload. Defined as a static object right after the
// application object. On POSIX its constructor runs AfxLibraryInit with the
// module's handle and its destructor AfxLibraryTerm; on Windows the module's
// DllMain does both, with the handle that the loader gives it.
class AfxLibraryLifetime {
public:
    AfxLibraryLifetime(AFX_MODULE_STATE* state, CWinApp* app);
    ~AfxLibraryLifetime();
    AfxLibraryLifetime(const AfxLibraryLifetime&) = delete;
    AfxLibraryLifetime& operator=(const AfxLibraryLifetime&) = delete;

    // The lifetime object of the library (for the Windows loader entry).
    static AfxLibraryLifetime* Current();
    AFX_MODULE_STATE* state() const { return state_; }
    CWinApp* app() const { return app_; }

private:
    AFX_MODULE_STATE* state_;
    CWinApp* app_;
};
