#include "html/pagetext.h"

#include <climits>
#include <cstdio>
#include <cwchar>

#include "platform/utf.h"

namespace kesto::html {

namespace {

void AppendAscii(std::basic_string<WCHAR>& out, const char* text) {
    while (*text) out += static_cast<WCHAR>(*text++);
}

}  // namespace

LocaleCharset::LocaleCharset(bool (*encodes)(char32_t)) : encodes_(encodes), known_(0x10000, 0) {}

bool LocaleCharset::Holds(char32_t cp) {
    // Every locale encodes ASCII as itself.
    if (cp < 0x80) return true;
    if (!utf::IsScalarValue(cp)) return false;
    // A 16-bit wchar_t (Windows) cannot name a character past the Basic
    // Multilingual Plane, and no code page the runtime selects holds one.
    if (sizeof(wchar_t) < 4 && cp >= 0x10000) return false;
    if (cp < 0x10000 && known_[cp]) return known_[cp] == 1;
    bool held;
    if (encodes_) {
        held = encodes_(cp);
    } else {
        char bytes[MB_LEN_MAX];
        std::mbstate_t state{};
        held = std::wcrtomb(bytes, static_cast<wchar_t>(cp), &state) != static_cast<size_t>(-1);
    }
    if (cp < 0x10000) known_[cp] = held ? 1 : 2;
    return held;
}

CString PageText(const CString& text, bool escape, LocaleCharset* charset, C1Controls* c1) {
    const auto& units = text.str();
    std::basic_string<WCHAR> out;
    out.reserve(units.size());
    for (size_t i = 0; i < units.size();) {
        const size_t at = i;
        char32_t cp = utf::NextCharacter(units.data(), i, units.size());
        if (escape) {
            switch (cp) {
            case '&': AppendAscii(out, "&amp;"); continue;
            case '<': AppendAscii(out, "&lt;"); continue;
            case '>': AppendAscii(out, "&gt;"); continue;
            case '"': AppendAscii(out, "&quot;"); continue;
            default: break;
            }
        }
        if (!charset) {
            out.append(units, at, i - at);
            continue;
        }
        // A C1 control character shows as nothing, and its reference as a
        // character of Windows-1252: the replacement character says that a
        // character stands here that no page can show.
        if (cp - 0x80 < 0x20) {
            AppendAscii(out, "&#xFFFD;");
            if (c1 && c1->count++ == 0) c1->first = cp;
            continue;
        }
        if (charset->Holds(cp)) {
            out.append(units, at, i - at);
            continue;
        }
        // A lone surrogate is no character: it shows as the replacement
        // character, as a browser shows any broken text.
        if (utf::IsSurrogate(cp)) cp = utf::kReplacementCharacter;
        char reference[16];
        std::snprintf(reference, sizeof reference, "&#x%X;", static_cast<unsigned>(cp));
        AppendAscii(out, reference);
    }
    return CString(out);
}

namespace {

// Whether PageText leaves `text` as it is: plain ASCII with nothing to
// escape (most cells of most tables), or without a charset no character to
// escape at all.
bool Unchanged(const CString& text, bool escape, bool references) {
    for (WCHAR ch : text.str()) {
        if ((references && ch >= 0x80) || (escape && (ch == '&' || ch == '<' || ch == '>' || ch == '"')))
            return false;
    }
    return true;
}

}  // namespace

void ToPageItems(CStringArray& texts, bool escape, LocaleCharset* charset, C1Controls* c1) {
    const bool references = charset != nullptr;
    for (INT_PTR i = 0; i < texts.GetSize(); ++i) {
        CString& item = texts[i];
        // Left as it is, an item's trailing white space is what the library
        // removes just as TrimRight would.
        if (Unchanged(item, escape, references)) continue;
        item.TrimRight();
        if (Unchanged(item, escape, references)) continue;
        const long long before = c1 ? c1->count : 0;
        item = PageText(item, escape, charset, c1);
        if (c1 && c1->index < 0 && c1->count > before) c1->index = i;
    }
}

}  // namespace kesto::html
