// The texts of an HTML report as a host hands them to KestoExportToHtml,
// which puts every text into the page as it stands: escaped, so that a text
// shows as it is written and runs nothing, and with a character reference
// for each character the page's encoding cannot hold.
//
// The tool (cli/cmd_html.cpp) and the C interface (KestoCExportToHtmlEx)
// make their pages' texts with these. The file is compiled into each of
// them, not into the library, whose export writes the texts it is given.
#pragma once

#include <vector>

#include "platform/cstringarray.h"

namespace kesto::html {

// Tests characters against the encoding of the calling thread's current C
// locale (its own, set with uselocale, or else the process's), as the
// library's text conversion sees it: a character is written as itself when
// wcrtomb can encode it, otherwise as one "?". Made after the locale is
// chosen, and used only while it stays current.
class LocaleCharset {
public:
    // `encodes`, when given, tests a character instead of wcrtomb: for a
    // page written in an encoding that is not the C runtime's locale's.
    explicit LocaleCharset(bool (*encodes)(char32_t) = nullptr);
    // Whether `cp` can be written as itself. A surrogate code point cannot.
    bool Holds(char32_t cp);

private:
    bool (*encodes_)(char32_t);
    // Per character of the Basic Multilingual Plane: 0 not yet known,
    // 1 held, 2 not held.
    std::vector<unsigned char> known_;
};

// The C1 control characters (U+0080 to U+009F) a text held.
struct C1Controls {
    long long count = 0;
    char32_t first = 0;
    // For ToPageItems: the element that holds the first one, or -1.
    INT_PTR index = -1;
};

// `text` made safe for the page: with `escape`, "&", "<", ">" and '"' become
// "&amp;", "&lt;", "&gt;" and "&quot;", so the text shows as it is and runs
// nothing; without it they pass through as markup. With a `charset`, each
// character its encoding cannot hold becomes a numeric character reference
// ("&#x1F600;"), so it shows in a browser whatever the encoding, and a C1
// control character, which no page can show, the replacement character's
// reference, "&#xFFFD;" (counted in `c1` when given); without one every
// character stays as it is.
CString PageText(const CString& text, bool escape, LocaleCharset* charset, C1Controls* c1 = nullptr);

// PageText for each element of `texts` that it would change, each first
// without its trailing white space (which the page drops anyway, and which
// would not be dropped once written as a reference). An element it leaves
// as it is stays whole: plain ASCII, whose white space the page drops.
void ToPageItems(CStringArray& texts, bool escape, LocaleCharset* charset, C1Controls* c1 = nullptr);

}  // namespace kesto::html
