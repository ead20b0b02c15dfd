// The texts of an HTML report as the tool hands them to the library, which
// puts them into the page as they stand.
#pragma once

#include "cli/encoding.h"

namespace kesto::cli {

// `text` made safe for the page: with `escape`, "&", "<", ">" and '"' become
// "&amp;", "&lt;", "&gt;" and "&quot;", so the text shows as it is and runs
// nothing; without it they pass through as markup. In both modes a
// character the locale's encoding cannot hold becomes a numeric character
// reference ("&#x1F600;"), so it shows in a browser whatever the encoding.
// A C1 control character (U+0080 to U+009F), which no page can show, is
// written as the replacement character's reference, "&#xFFFD;", and
// counted in `c1` when given.
struct C1Controls {
    long long count = 0;
    char32_t first = 0;
    // For ToPageItems: the element that holds the first one, or -1.
    INT_PTR index = -1;
};
CString PageText(const CString& text, bool escape, LocaleCharset& charset, C1Controls* c1 = nullptr);

// PageText for each element of `texts` that it would change, each first
// without its trailing white space (which the page drops anyway, and which
// would not be dropped once written as a reference). An element it leaves
// as it is stays whole: plain ASCII, whose white space the page drops.
void ToPageItems(CStringArray& texts, bool escape, LocaleCharset& charset, C1Controls* c1 = nullptr);

// Whether the encoding `codeset` writes text that a browser reads right
// under the page's gb2312 declaration (which browsers read as GBK, and
// GB 18030 beyond it): GBK, GB 2312, GB 18030 or plain ASCII.
bool PageCompatible(const std::string& codeset);

}  // namespace kesto::cli
