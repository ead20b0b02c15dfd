// POSIX backend of the module-state switch and of the library's load hook.
// There are no activation contexts here: the switch only changes the
// calling thread's current module state.
#include <dlfcn.h>

#include "platform/detail/module.h"
#include "platform/detail/backend.h"
#include "platform/posix/loader.h"

AFX_MAINTAIN_STATE2::AFX_MAINTAIN_STATE2(AFX_MODULE_STATE* state)
    : m_pPrevModuleState(nullptr), m_pThreadState(AfxGetThreadState()) {
    m_pPrevModuleState = m_pThreadState->m_pModuleState;
    m_pThreadState->m_pModuleState = state;
}

AFX_MAINTAIN_STATE2::~AFX_MAINTAIN_STATE2() {
    m_pThreadState->m_pModuleState = m_pPrevModuleState;
}

namespace kesto::posix {

HINSTANCE ModuleOf(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) && info.dli_fbase) return static_cast<HINSTANCE>(info.dli_fbase);
    return reinterpret_cast<HINSTANCE>(const_cast<void*>(address));
}

}  // namespace kesto::posix

namespace kesto::detail {

void OnLibraryLoad(AfxLibraryLifetime& library) {
    AfxLibraryInit(library.state(), library.app(), kesto::posix::ModuleOf(library.state()));
}

void OnLibraryUnload(AfxLibraryLifetime& library) { AfxLibraryTerm(library.state()); }

}  // namespace kesto::detail
