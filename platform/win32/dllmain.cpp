// The DLL's loader entry. The C runtime has built the static objects (the
// module state, the application object, the lifetime object) before the
// loader calls this on attach, and destroys them after it returns on
// detach. Attach makes the module's activation context from its manifest
// (resource 2), then runs the library's initialisation with the module's
// instance handle; detach runs the termination and lets the context go.
#include "platform/detail/module.h"

namespace {

constexpr WORD kManifestResource = 2;

HANDLE CreateModuleActCtx(HINSTANCE instance) {
    WCHAR path[MAX_PATH + 1] = {};
    DWORD length = GetModuleFileNameW(instance, path, MAX_PATH);
    ACTCTXW context{};
    context.cbSize = sizeof(context);
    context.dwFlags = ACTCTX_FLAG_HMODULE_VALID | ACTCTX_FLAG_RESOURCE_NAME_VALID;
    context.hModule = instance;
    context.lpResourceName = MAKEINTRESOURCEW(kManifestResource);
    // Windows reads the manifest from the file that lpSource names.
    context.lpSource = length > 0 && length < MAX_PATH ? path : nullptr;
    HANDLE handle = CreateActCtxW(&context);
    return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
    AfxLibraryLifetime* library = AfxLibraryLifetime::Current();
    if (!library) return reason == DLL_PROCESS_ATTACH ? FALSE : TRUE;
    AFX_MODULE_STATE* state = library->state();
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        state->m_hActCtx = CreateModuleActCtx(instance);
        if (!AfxLibraryInit(state, library->app(), instance)) {
            if (state->m_hActCtx) ReleaseActCtx(state->m_hActCtx);
            state->m_hActCtx = nullptr;
            return FALSE;
        }
        return TRUE;
    case DLL_PROCESS_DETACH:
        AfxLibraryTerm(state);
        if (state->m_hActCtx) ReleaseActCtx(state->m_hActCtx);
        state->m_hActCtx = nullptr;
        return TRUE;
    default:
        return TRUE;
    }
}
