// Win32 backend of the page's locale: not available. The exports' DLL
// encodes in the code page of msvcrt's locale, which the host sets with
// setlocale for the whole process; the DLL has no way for a caller to give
// one thread a code page of its own. So KESTO_C_PAGE_GBK is refused here,
// and a Windows host that wants the page in GBK sets the locale to code
// page 936 itself (setlocale(LC_ALL, ".936")) and calls without the flag.
#include "capi/pagelocale.h"

namespace kesto::capi {

struct PageLocale::State {
    std::string why;
};

PageLocale::PageLocale() : state_(std::make_unique<State>()) {
    state_->why = "the Windows library cannot write the page in GBK on one thread alone; set the locale to "
                  "code page 936 (setlocale(LC_ALL, \".936\")) and leave KESTO_C_PAGE_GBK out";
}

PageLocale::~PageLocale() = default;

bool PageLocale::Opened() const { return false; }

const std::string& PageLocale::Why() const { return state_->why; }

}  // namespace kesto::capi
