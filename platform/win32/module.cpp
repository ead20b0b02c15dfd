// Win32 backend of the module-state switch and of the library's load hook.
//
// The switch also activates the module's activation context (made from the
// manifest in its resources when the DLL is loaded) for the length of the
// call, so that what the call loads binds as the library's manifest says,
// and sets the code page the call's text is encoded in: the one the C
// interface was asked for on the calling thread, if any
// (platform/detail/textconv.h).
//
// Load and unload: in the DLL, DllMain runs the library's initialisation
// with the handle the loader gives it and its termination before the static
// objects go. Linked statically into a program there is no DllMain, so the
// lifetime object does both itself, with the program's handle.
#include "platform/detail/module.h"
#include "platform/detail/backend.h"
#include "platform/detail/textconv.h"

AFX_MAINTAIN_STATE2::AFX_MAINTAIN_STATE2(AFX_MODULE_STATE* state)
    : m_pPrevModuleState(nullptr), m_pThreadState(AfxGetThreadState()) {
    m_pPrevModuleState = m_pThreadState->m_pModuleState;
    m_pThreadState->m_pModuleState = state;
    if (state && state->m_hActCtx && state->m_hActCtx != INVALID_HANDLE_VALUE) {
        ULONG_PTR cookie = 0;
        m_bValidActCtxCookie = ActivateActCtx(state->m_hActCtx, &cookie);
        m_ulActCtxCookie = m_bValidActCtxCookie ? cookie : 0;
    }
    m_prevCodePage = kesto::detail::SwapCallCodePage(kesto::detail::FindCallerCodePage());
}

AFX_MAINTAIN_STATE2::~AFX_MAINTAIN_STATE2() {
    kesto::detail::SwapCallCodePage(m_prevCodePage);
    m_pThreadState->m_pModuleState = m_pPrevModuleState;
    if (m_bValidActCtxCookie) DeactivateActCtx(0, m_ulActCtxCookie);
}

namespace {

// The module that holds the library's static objects.
HMODULE ModuleOf(const void* address) {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       static_cast<LPCWSTR>(address), &module);
    return module;
}

bool LinkedIntoProgram(const AfxLibraryLifetime& library) {
    return ModuleOf(library.state()) == GetModuleHandleW(nullptr);
}

}  // namespace

namespace kesto::detail {

void OnLibraryLoad(AfxLibraryLifetime& library) {
    if (LinkedIntoProgram(library)) AfxLibraryInit(library.state(), library.app(), GetModuleHandleW(nullptr));
}

void OnLibraryUnload(AfxLibraryLifetime& library) {
    if (LinkedIntoProgram(library)) AfxLibraryTerm(library.state());
}

}  // namespace kesto::detail
