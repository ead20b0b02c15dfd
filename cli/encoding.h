// What the current C locale's encoding can hold, as the library's text
// conversion sees it: a character is written as itself when wcrtomb can
// encode it, otherwise as one "?".
#pragma once

#include <string>
#include <vector>

#include "html/pagetext.h"
#include "platform/cstringarray.h"
#include "platform/utf.h"

namespace kesto::cli {

// The name of the current locale's encoding (nl_langinfo(CODESET)).
std::string Codeset();

// Tests characters against the current locale's encoding
// (html/pagetext.h).
using html::LocaleCharset;

// Calls `visit(cp, unitIndex, unitCount)` for each character of `text`: a
// surrogate pair is one character, a lone surrogate is one of its own (its
// code point is the surrogate's).
template <typename Visit>
void ForEachCharacter(const CString& text, Visit&& visit) {
    const auto& units = text.str();
    for (size_t i = 0; i < units.size();) {
        const size_t at = i;
        const char32_t cp = utf::NextCharacter(units.data(), i, units.size());
        visit(cp, at, i - at);
    }
}

// How much of a table's text the locale cannot hold: the number of such
// characters and where the first one stands.
struct Unwritable {
    long long count = 0;
    char32_t first = 0;
    // Where the first stands: -2 the title, -1 the captions, otherwise the
    // record's index (from 0); and its column (from 0, -1 in the title).
    long long record = -2;
    int column = -1;
};

// Counts the characters of the title (may be null), the captions and the
// values of whole records that the current locale cannot hold.
Unwritable FindUnwritable(const CString* title, const CStringArray& fields, const CStringArray& values);

}  // namespace kesto::cli
