// The GBK locale a page is written under, made the calling thread's own for
// as long as the object lives, and the thread's locale as it was again
// afterwards. The process's locale is never touched: another thread, or
// the host itself, goes on in its own. One implementation per platform:
// pagelocale_posix.cpp (uselocale), pagelocale_win32.cpp (code page 936
// for the thread's calls of the exports' DLL).
#pragma once

#include <memory>
#include <string>

namespace kesto::capi {

class PageLocale {
public:
    // Finds a GBK locale and makes it the calling thread's. When the system
    // has none, Opened() is false, Why() says what was looked for, and the
    // thread's locale is as it was.
    PageLocale();
    ~PageLocale();
    PageLocale(const PageLocale&) = delete;
    PageLocale& operator=(const PageLocale&) = delete;

    bool Opened() const;
    const std::string& Why() const;

    // Whether the locale holds a character, tested the way the library
    // converts under it; null where that is the locale's own wcrtomb
    // (html::LocaleCharset).
    using Encodes = bool (*)(char32_t);
    Encodes Test() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace kesto::capi

#ifdef _WIN32
// The code page the calling thread's calls of the library encode in while a
// PageLocale lives on it, else 0: the exports' DLL looks it up by name
// (platform/detail/textconv.h). No host calls it.
extern "C" unsigned KestoCThreadCodePage(void);
#endif
