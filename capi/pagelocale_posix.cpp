// POSIX backend of the page's locale: newlocale and uselocale, which set
// the calling thread's locale alone. The library's text conversion and
// wcrtomb both follow the thread's locale (platform/posix/textconv.cpp),
// so the page and the test of what GBK holds go by the same locale.
#include <langinfo.h>
#include <locale.h>

#include <cstring>

#include "capi/pagelocale.h"

namespace kesto::capi {

namespace {

// The names a GBK locale goes by where one is installed (locale-gen names
// it zh_CN.GBK; "locale -a" shows zh_CN.gbk, the same locale).
constexpr const char* kGbkLocales[] = {"zh_CN.GBK", "zh_SG.GBK", "zh_TW.GBK", "zh_HK.GBK"};

}  // namespace

struct PageLocale::State {
    locale_t own = static_cast<locale_t>(0);
    locale_t previous = static_cast<locale_t>(0);
    std::string why;
};

PageLocale::PageLocale() : state_(std::make_unique<State>()) {
    for (const char* name : kGbkLocales) {
        locale_t found = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(0));
        if (!found) continue;
        // A locale of that name whose encoding is another is not the one.
        const char* codeset = nl_langinfo_l(CODESET, found);
        if (codeset && std::strcmp(codeset, "GBK") == 0) {
            state_->own = found;
            break;
        }
        freelocale(found);
    }
    if (!state_->own) {
        state_->why = "the system has no GBK locale (";
        for (const char* name : kGbkLocales) {
            if (name != kGbkLocales[0]) state_->why += ", ";
            state_->why += name;
        }
        state_->why += "); the page is written in GBK only under one (locale-gen zh_CN.GBK makes it)";
        return;
    }
    state_->previous = uselocale(state_->own);
}

PageLocale::~PageLocale() {
    if (!state_->own) return;
    uselocale(state_->previous);
    freelocale(state_->own);
}

bool PageLocale::Opened() const { return state_->own != static_cast<locale_t>(0); }

const std::string& PageLocale::Why() const { return state_->why; }

PageLocale::Encodes PageLocale::Test() const { return nullptr; }

}  // namespace kesto::capi
