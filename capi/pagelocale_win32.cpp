// Win32 backend of the page's locale: code page 936 (GBK) for the calling
// thread's calls of the library.
//
// msvcrt's locale, and so the code page the exports' DLL encodes in,
// belongs to the whole process, and the DLL exports nothing but its four
// functions. So the page's code page goes the other way: while a
// PageLocale lives, this DLL's KestoCThreadCodePage gives 936 on its
// thread, and the exports' DLL asks for it by name as each of its calls
// begins (platform/detail/textconv.h), encoding that call's text in it.
// What the code page holds is tested the way the DLL converts:
// WideCharToMultiByte without best-fit characters.
#include <windows.h>

#include "capi/pagelocale.h"

namespace kesto::capi {

namespace {

constexpr unsigned kGbk = 936;

// The code page the calling thread's calls of the library are to use
// (0: msvcrt's).
thread_local unsigned t_codePage = 0;

bool HeldByGbk(char32_t cp) {
    // No code page holds a character past the Basic Multilingual Plane.
    if (cp >= 0x10000) return false;
    const WCHAR unit = static_cast<WCHAR>(cp);
    char bytes[8];
    BOOL lacking = FALSE;
    const int n = WideCharToMultiByte(kGbk, WC_NO_BEST_FIT_CHARS, &unit, 1, bytes, sizeof bytes, nullptr, &lacking);
    return n > 0 && !lacking;
}

}  // namespace

struct PageLocale::State {
    bool opened = false;
    unsigned previous = 0;
    std::string why;
};

PageLocale::PageLocale() : state_(std::make_unique<State>()) {
    if (!IsValidCodePage(kGbk)) {
        state_->why = "the system has no code page 936 (GBK)";
        return;
    }
    state_->opened = true;
    state_->previous = t_codePage;
    t_codePage = kGbk;
}

PageLocale::~PageLocale() {
    if (state_->opened) t_codePage = state_->previous;
}

bool PageLocale::Opened() const { return state_->opened; }

const std::string& PageLocale::Why() const { return state_->why; }

PageLocale::Encodes PageLocale::Test() const { return &HeldByGbk; }

}  // namespace kesto::capi

extern "C" unsigned KestoCThreadCodePage(void) { return kesto::capi::t_codePage; }
