// KestoCExportToHtmlEx's page: under KESTO_C_PAGE_ESCAPE every text goes
// in as text, and under KESTO_C_PAGE_GBK the export runs on a GBK locale
// of the calling thread's own, each character GBK cannot hold made a
// character reference first (html/pagetext.h, as the tool makes its page).
//
// The page's own directives, the description lines "align=left" and
// "align=right", are plain ASCII without a character that escaping or a
// reference changes: they reach the export as they were given, and still
// align the lines after them.
#include "capi/page.h"

#include <optional>

#include "capi/kesto_c.h"
#include "capi/messages.h"
#include "capi/pagelocale.h"
#include "frame/kesto.h"
#include "html/pagetext.h"

namespace kesto::capi {

int ExportPage(const CString& path, const CString* title, CStringArray& lines, CStringArray& fields,
               CStringArray& values, unsigned flags) {
    if (flags == 0) return KestoExportToHtml(path, title ? title->GetString() : nullptr, &lines, &fields, &values);

    // The locale first: without it nothing is made or written. It stays
    // the thread's until the export has returned, whatever it raises.
    std::optional<PageLocale> gbk;
    std::optional<html::LocaleCharset> charset;
    if (flags & KESTO_C_PAGE_GBK) {
        gbk.emplace();
        if (!gbk->Opened()) {
            OwnReport own;
            own.result = KESTO_C_NO_LOCALE;
            own.text = "KestoCExportToHtmlEx: " + gbk->Why();
            SetOwnReport(own);
            return KESTO_C_NO_LOCALE;
        }
        charset.emplace(gbk->Test());
    }
    const bool escape = (flags & KESTO_C_PAGE_ESCAPE) != 0;
    html::LocaleCharset* const held = charset ? &*charset : nullptr;
    std::optional<CString> pageTitle;
    if (title) pageTitle = html::PageText(*title, escape, held);
    html::ToPageItems(lines, escape, held);
    html::ToPageItems(fields, escape, held);
    html::ToPageItems(values, escape, held);
    return KestoExportToHtml(path, pageTitle ? pageTitle->GetString() : nullptr, &lines, &fields, &values);
}

}  // namespace kesto::capi
