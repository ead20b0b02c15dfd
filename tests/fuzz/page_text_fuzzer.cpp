// The kesto tool's page texts (PageText) under the ASCII, the UTF-8 and
// the GBK locale: every character of the result is one the locale's
// encoding holds (checked with iconv, apart from the tool's wcrtomb), and a
// browser reading the result gets the text back: with escaping, the four
// entities and the numeric references decode to exactly the text (a lone
// surrogate or a C1 control as U+FFFD) and no markup is left; without it,
// the text is the same once the references are read on both sides.
#include <iconv.h>

#include <clocale>
#include <cstdint>
#include <map>
#include <string>

#include "cli/page.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using kesto::fuzz::Show;
using kesto::fuzz::Units;
using Text = std::basic_string<WCHAR>;

const char* const kLocales[][2] = {{"C", "ASCII"}, {"C.UTF-8", "UTF-8"}, {"zh_CN.GBK", "GBK"}};

// Whether iconv can write the code point in `charset`.
bool Encodable(const char* charset, char32_t cp) {
    // One converter per encoding, closed at exit.
    static struct Converters : std::map<std::string, iconv_t> {
        ~Converters() {
            for (auto& entry : *this) iconv_close(entry.second);
        }
    } converters;
    static std::map<std::pair<std::string, char32_t>, bool> known;
    auto found = known.find({charset, cp});
    if (found != known.end()) return found->second;
    iconv_t& cd = converters[charset];
    if (!cd) cd = iconv_open(charset, "UTF-32LE");
    char in[4] = {static_cast<char>(cp), static_cast<char>(cp >> 8), static_cast<char>(cp >> 16), 0};
    char out[16];
    char *inp = in, *outp = out;
    size_t inLeft = 4, outLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    const bool ok = iconv(cd, &inp, &inLeft, &outp, &outLeft) != static_cast<size_t>(-1);
    return known[{charset, cp}] = ok;
}

void AppendCodePoint(Text& out, char32_t cp) {
    if (cp >= 0x10000) {
        out += static_cast<WCHAR>(0xD800 + ((cp - 0x10000) >> 10));
        out += static_cast<WCHAR>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
        out += static_cast<WCHAR>(cp);
    }
}

// The text as a browser reads it: "&#xHEX;" as its character and, with
// `entities`, the four entities as theirs. False for an "&" that starts
// neither (with `entities`: the page would show it, but it was not written
// by escaping).
bool Decoded(const Text& text, bool entities, Text& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        const size_t semi = text.find(';', i);
        const Text name = semi == Text::npos ? Text() : text.substr(i + 1, semi - i - 1);
        if (name.size() > 2 && name[0] == '#' && name[1] == 'x' &&
            name.find_first_not_of(u"0123456789ABCDEFabcdef", 2) == Text::npos && name.size() <= 8) {
            AppendCodePoint(out, static_cast<char32_t>(std::stoul(std::string(name.begin() + 2, name.end()), nullptr, 16)));
        } else if (entities && name == u"amp") {
            out += '&';
        } else if (entities && name == u"lt") {
            out += '<';
        } else if (entities && name == u"gt") {
            out += '>';
        } else if (entities && name == u"quot") {
            out += '"';
        } else {
            if (entities) return false;
            out += '&';
            continue;
        }
        i = semi;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const auto& locale = kLocales[in.ConsumeIntegralInRange<size_t>(0, std::size(kLocales) - 1)];
    if (!std::setlocale(LC_ALL, locale[0])) return 0;
    const bool escape = in.ConsumeBool();
    static const char16_t* const kPieces[] = {u"&amp;", u"&#x41;", u"&#x1F600;", u"&", u"<b>", u"\"", u"&lt"};
    CString text;
    const unsigned alphabet = in.ConsumeIntegralInRange<unsigned>(1, kesto::fuzz::kAll);
    while (in.remaining_bytes() > 0 && text.GetLength() < 200) {
        if (in.ConsumeIntegralInRange<int>(0, 4) == 0)
            text += kPieces[in.ConsumeIntegralInRange<size_t>(0, std::size(kPieces) - 1)];
        else
            kesto::fuzz::TakeUnit(in, alphabet, text);
    }

    kesto::cli::LocaleCharset charset;
    const CString page = kesto::cli::PageText(text, escape, &charset);

    // Every character is one the encoding holds.
    kesto::cli::ForEachCharacter(page, [&](char32_t cp, size_t at, size_t) {
        KESTO_FUZZ_CHECK(cp < 0x80 || Encodable(locale[1], cp), "U+%04X at %zu of \"%s\" under %s", unsigned(cp), at,
                         Show(page).c_str(), locale[0]);
    });

    // The text as it went in, with lone surrogates and the C1 controls
    // (U+0080 to U+009F, which no page shows) as the replacement character.
    Text expected;
    kesto::cli::ForEachCharacter(text, [&](char32_t cp, size_t, size_t) {
        AppendCodePoint(expected, (cp >= 0xD800 && cp <= 0xDFFF) || (cp >= 0x80 && cp <= 0x9F) ? 0xFFFD : cp);
    });
    Text read;
    if (escape) {
        for (WCHAR c : Units(page)) KESTO_FUZZ_CHECK(c != '<' && c != '>' && c != '"', "markup in \"%s\"", Show(page).c_str());
        KESTO_FUZZ_CHECK(Decoded(Units(page), true, read), "a bare & in \"%s\"", Show(page).c_str());
    } else {
        Decoded(Units(page), false, read);
        Text original = expected;
        Decoded(original, false, expected);
    }
    KESTO_FUZZ_CHECK(read == expected, "\"%s\" reads as \"%s\" under %s (escaping %s)", Show(text).c_str(),
                     Show(CString(std::basic_string_view<WCHAR>(read))).c_str(), locale[0], escape ? "on" : "off");
    return 0;
}
