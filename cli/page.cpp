#include "cli/page.h"

#include <cstdio>

namespace kesto::cli {

namespace {

void AppendAscii(std::basic_string<WCHAR>& out, const char* text) {
    while (*text) out += static_cast<WCHAR>(*text++);
}

}  // namespace

CString PageText(const CString& text, bool escape, LocaleCharset& charset, C1Controls* c1) {
    std::basic_string<WCHAR> out;
    out.reserve(text.str().size());
    ForEachCharacter(text, [&](char32_t cp, size_t at, size_t count) {
        if (escape) {
            switch (cp) {
            case '&': AppendAscii(out, "&amp;"); return;
            case '<': AppendAscii(out, "&lt;"); return;
            case '>': AppendAscii(out, "&gt;"); return;
            case '"': AppendAscii(out, "&quot;"); return;
            default: break;
            }
        }
        // A C1 control character shows as nothing, and its reference as a
        // character of Windows-1252: the replacement character says that a
        // character stands here that no page can show.
        if (cp - 0x80 < 0x20) {
            AppendAscii(out, "&#xFFFD;");
            if (c1 && c1->count++ == 0) c1->first = cp;
            return;
        }
        if (charset.Holds(cp)) {
            out.append(text.str(), at, count);
            return;
        }
        // A lone surrogate is no character: it shows as the replacement
        // character, as a browser shows any broken text.
        if (utf::IsSurrogate(cp)) cp = utf::kReplacementCharacter;
        char reference[16];
        std::snprintf(reference, sizeof reference, "&#x%X;", static_cast<unsigned>(cp));
        AppendAscii(out, reference);
    });
    return CString(out);
}

namespace {

// Whether PageText leaves `text` as it is: plain ASCII with nothing to
// escape (most cells of most tables).
bool Unchanged(const CString& text, bool escape) {
    for (WCHAR ch : text.str()) {
        if (ch >= 0x80 || (escape && (ch == '&' || ch == '<' || ch == '>' || ch == '"'))) return false;
    }
    return true;
}

}  // namespace

void ToPageItems(CStringArray& texts, bool escape, LocaleCharset& charset, C1Controls* c1) {
    for (INT_PTR i = 0; i < texts.GetSize(); ++i) {
        CString& item = texts[i];
        // Left as it is, an item's trailing white space is ASCII, which the
        // library removes just as TrimRight would.
        if (Unchanged(item, escape)) continue;
        item.TrimRight();
        if (Unchanged(item, escape)) continue;
        const long long before = c1 ? c1->count : 0;
        item = PageText(item, escape, charset, c1);
        if (c1 && c1->index < 0 && c1->count > before) c1->index = i;
    }
}

bool PageCompatible(const std::string& codeset) {
    return codeset == "GBK" || codeset == "GB2312" || codeset == "EUC-CN" || codeset == "GB18030" ||
           codeset == "ANSI_X3.4-1968" || codeset == "ASCII" || codeset == "US-ASCII";
}

}  // namespace kesto::cli
