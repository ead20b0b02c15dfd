// The UTF-16/UTF-8 codec (platform/utf.h) against iconv: every code unit,
// every surrogate pair, every lone surrogate, and every way in which bytes
// can fail to be UTF-8. With it, each of its users on the same texts, each
// by its own rule for what has no form on the other side:
//
//   the string class      a lone surrogate is U+FFFD; a byte that starts no
//                         character is one U+FFFD
//   the text file and     a lone surrogate is "?" (what the C runtime's
//   the locale bytes      wcrtomb gives in a UTF-8 locale)
//   the workbook package  a lone surrogate is its escape _xHHHH_
//   the tool's reader     bytes that are not UTF-8 are refused, naming the
//                         line; a lone surrogate is a character of its own
//                         when the tool walks a text
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/cstring.h"
#include "platform/file.h"
#include "platform/detail/textconv.h"
#include "platform/utf.h"
#include "spreadsheet/package/escape.h"
#include "tests/support.h"

#ifdef KESTO_UTF_TEST_TOOL
#include "cli/csv.h"
#include "cli/encoding.h"
#endif

using kesto::test::LocaleScope;
using kesto::test::ReadBytes;
using kesto::test::TempDir;

namespace utf = kesto::utf;

namespace {

// One iconv conversion.
class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) ADD_FAILURE() << "iconv cannot convert " << from << " to " << to;
    }
    ~Iconv() { iconv_close(cd_); }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    // All of `in` converted, or nothing when iconv refuses any of it (a
    // sequence it rejects, or one cut short by the end).
    std::optional<std::string> All(std::string_view in) {
        std::string out(in.size() * 4 + 16, '\0');
        char* from = const_cast<char*>(in.data());
        size_t left = in.size();
        char* to = out.data();
        size_t room = out.size();
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd_, &from, &left, &to, &room) == static_cast<size_t>(-1)) return std::nullopt;
        out.resize(out.size() - room);
        return out;
    }

    // The first character of `in`: the number of bytes it takes (its value
    // in `out`), or 0 when none starts there. A proper prefix of a character
    // is never a run of whole characters, so the shortest prefix that
    // converts is the character.
    size_t First(std::string_view in, std::string& out) {
        for (size_t n = 1; n <= in.size() && n <= 4; ++n) {
            if (auto converted = All(in.substr(0, n))) {
                out = *converted;
                return n;
            }
        }
        return 0;
    }

private:
    iconv_t cd_;
};

std::u16string Units(std::string_view utf16le) {
    std::u16string units;
    for (size_t i = 0; i + 1 < utf16le.size(); i += 2)
        units += static_cast<char16_t>(static_cast<unsigned char>(utf16le[i]) |
                                       static_cast<unsigned char>(utf16le[i + 1]) << 8);
    return units;
}

std::string Utf16le(const std::u16string& units) {
    std::string bytes;
    for (char16_t u : units) {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    return bytes;
}

char32_t Utf32le(const std::string& bytes) {
    char32_t cp = 0;
    for (size_t k = 0; k < 4; ++k) cp |= static_cast<char32_t>(static_cast<unsigned char>(bytes[k])) << (8 * k);
    return cp;
}

// UTF-16 of `utf8` as iconv gives it; the text must be valid.
std::u16string Utf16Of(std::string_view utf8) {
    Iconv toUtf16("UTF-16LE", "UTF-8");
    auto bytes = toUtf16.All(utf8);
    EXPECT_TRUE(bytes) << "not UTF-8";
    return bytes ? Units(*bytes) : std::u16string();
}

// UTF-8 of `units` as iconv gives it; the text must hold no lone surrogate.
std::string Utf8Of(const std::u16string& units) {
    Iconv toUtf8("UTF-8", "UTF-16LE");
    auto bytes = toUtf8.All(Utf16le(units));
    EXPECT_TRUE(bytes) << "not UTF-16";
    return bytes.value_or("");
}

CString Text(const std::u16string& units) { return CString(CString::View(units.data(), units.size())); }

std::u16string UnitsOf(const CString& text) { return std::u16string(text.str()); }

// What the text file holds after `text` was written to it under C.UTF-8.
std::string WrittenToTextFile(const std::u16string& text) {
    TempDir dir;
    CStdioFile file;
    EXPECT_TRUE(file.Open(CString::FromUtf8((dir / "f").string()), CFile::modeCreate | CFile::modeWrite));
    file.WriteString(Text(text), _T(""));
    file.Close();
    return ReadBytes(dir / "f");
}

// The workbook package's UTF-8 for `text`, in pieces of its longest cell.
std::string InPackage(const std::u16string& text) {
    std::string all, piece;
    for (size_t at = 0; at < text.size();) {
        size_t n = std::min(text.size() - at, kesto::spreadsheet::kMaxTextLength);
        if (at + n < text.size() && utf::IsHighSurrogate(text[at + n - 1])) --n;
        EXPECT_TRUE(kesto::spreadsheet::EncodeCellText(text.data() + at, n, piece));
        all += piece;
        at += n;
    }
    return all;
}

std::string ReplaceLineFeed(std::string bytes) {
    const size_t at = bytes.find('\n');
    if (at != std::string::npos) bytes.replace(at, 1, "\r\n");
    return bytes;
}

// Every character, U+0000 to U+10FFFF but the surrogates, in order: in
// UTF-16 each one of the Basic Multilingual Plane is its code unit and each
// other one a surrogate pair (all 2^20 of them).
std::vector<char32_t> EveryCharacter() {
    std::vector<char32_t> characters;
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        if (cp < 0xD800 || cp > 0xDFFF) characters.push_back(cp);
    }
    return characters;
}

TEST(Utf, EveryCharacterBothWaysAsIconvHasIt) {
    const std::vector<char32_t> characters = EveryCharacter();
    std::string utf32;
    for (char32_t cp : characters) {
        for (int k = 0; k < 4; ++k) utf32 += static_cast<char>(cp >> (8 * k) & 0xFF);
    }
    Iconv fromUtf32("UTF-16LE", "UTF-32LE");
    const std::u16string text = Units(fromUtf32.All(utf32).value_or(""));
    ASSERT_EQ(text.size(), 0x10000u - 0x800u + 2u * 0x100000u);
    const std::string utf8 = Utf8Of(text);
    ASSERT_EQ(Utf16Of(utf8), text);

    // Code points to UTF-16 and back.
    std::u16string units(text.size(), u'\0');
    char16_t* at = units.data();
    for (char32_t cp : characters) at = utf::PutUtf16(at, cp);
    ASSERT_EQ(static_cast<size_t>(at - units.data()), text.size());
    ASSERT_TRUE(units == text);
    std::vector<char32_t> read;
    for (size_t i = 0; i < text.size();) read.push_back(utf::NextCharacter(text.data(), i, text.size()));
    ASSERT_TRUE(read == characters);
    // These are the characters there are: the surrogates (below) and what
    // lies past U+10FFFF are none.
    EXPECT_TRUE(std::all_of(characters.begin(), characters.end(), utf::IsScalarValue));
    for (char32_t beyond : {0x110000u, 0x1FFFFFu, 0x7FFFFFFFu, 0xFFFFFFFFu}) EXPECT_FALSE(utf::IsScalarValue(beyond));

    // UTF-16 to UTF-8, one character at a time.
    std::string encoded(text.size() * 3, '\0');
    char* out = encoded.data();
    // Utf8Size gives the length of what PutUtf8 writes, and moves as it does.
    size_t wrongSizes = 0;
    for (size_t i = 0; i < text.size();) {
        size_t j = i;
        const size_t size = utf::Utf8Size(text.data(), j, text.size(), u'?');
        char* const from = out;
        out = utf::PutUtf8(out, text.data(), i, text.size(), u'?');
        wrongSizes += size != static_cast<size_t>(out - from) || j != i;
    }
    encoded.resize(static_cast<size_t>(out - encoded.data()));
    ASSERT_TRUE(encoded == utf8);
    ASSERT_EQ(wrongSizes, 0u);
    out = encoded.data();
    for (char32_t cp : characters) out = utf::PutUtf8(out, cp);
    ASSERT_TRUE(encoded == utf8);

    // UTF-8 to code points, each character whole.
    read.clear();
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* const end = p + utf8.size();
    while (p < end) {
        char32_t cp = 0;
        const int length = utf::DecodeUtf8(p, end, cp);
        ASSERT_GT(length, 0) << "at byte " << (p - reinterpret_cast<const unsigned char*>(utf8.data()));
        read.push_back(cp);
        p += length;
    }
    ASSERT_TRUE(read == characters);

    // Each user, on the same text.
    EXPECT_TRUE(Text(text).ToUtf8() == utf8) << "the string class";
    EXPECT_TRUE(UnitsOf(CString::FromUtf8(utf8)) == text) << "the string class";
    {
        LocaleScope locale("C.UTF-8");
        ASSERT_TRUE(locale.ok());
        // The file's text mode makes its one LF CR LF.
        EXPECT_TRUE(WrittenToTextFile(text) == ReplaceLineFeed(utf8)) << "the text file";
        std::string bytes;
        kesto::AppendLocaleBytes(bytes, text.data(), text.size());
        EXPECT_TRUE(bytes == utf8) << "the locale bytes";
    }
    // The package escapes ASCII of its own and U+FFFE, U+FFFF: the rest.
    std::u16string rest;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] >= 0x80 && text[i] != 0xFFFE && text[i] != 0xFFFF) rest += text[i];
    }
    EXPECT_TRUE(InPackage(rest) == Utf8Of(rest)) << "the workbook package";
#ifdef KESTO_UTF_TEST_TOOL
    // The tool's reader: every character but NUL, which it refuses, and the
    // LF and CR that end a line.
    std::u16string line;
    for (char16_t u : text) {
        if (u != u'\0' && u != u'\n' && u != u'\r') line += u;
    }
    CStringArray lines;
    kesto::cli::ParseLines(Utf8Of(line), "t", lines);
    ASSERT_EQ(lines.GetSize(), 1);
    EXPECT_TRUE(UnitsOf(lines[0]) == line) << "the tool's reader";
    // Its walk over a text's characters.
    std::vector<char32_t> walked;
    size_t next = 0;
    kesto::cli::ForEachCharacter(Text(text), [&](char32_t cp, size_t at, size_t count) {
        EXPECT_EQ(at, next);
        next += count;
        walked.push_back(cp);
    });
    EXPECT_TRUE(walked == characters) << "the tool's walk";
#endif
}

std::string Hex(std::string_view bytes) {
    std::string out;
    for (unsigned char b : bytes) {
        out += "0123456789abcdef"[b >> 4];
        out += "0123456789abcdef"[b & 0xF];
        out += ' ';
    }
    return out;
}

// A text cut into pieces: whole characters, or one lone surrogate.
struct Piece {
    std::u16string units;
    bool lone;
};

std::u16string Join(const std::vector<Piece>& pieces) {
    std::u16string text;
    for (const auto& piece : pieces) text += piece.units;
    return text;
}

// The UTF-8 of the pieces, each lone surrogate written as `lone`.
std::string Utf8With(const std::vector<Piece>& pieces, const std::string& lone) {
    std::string bytes;
    for (const auto& piece : pieces) bytes += piece.lone ? lone : Utf8Of(piece.units);
    return bytes;
}

TEST(Utf, EveryLoneSurrogateByEachUsersRule) {
    Iconv toUtf8("UTF-8", "UTF-16LE"), toUtf32("UTF-32LE", "UTF-16LE");
    const std::u16string pair = u"\U0001F600";  // D83D DE00
    for (char32_t s = 0xD800; s <= 0xDFFF; ++s) {
        const std::u16string unit(1, static_cast<char16_t>(s));
        const bool high = utf::IsHighSurrogate(s);
        ASSERT_FALSE(utf::IsScalarValue(s));
        // The other half of the same number, which pairs with it only in
        // the right order.
        const std::u16string other(1, static_cast<char16_t>(s ^ 0x0400));
        std::vector<std::vector<Piece>> cases = {
            {{unit, true}},
            {{u"a", false}, {unit, true}, {u"b", false}},
            {{unit, true}, {unit, true}},
            {{u"\u4E2D", false}, {unit, true}, {u"\u00E6", false}},
        };
        if (high) {
            // Before a pair: the pair's high half is not taken for its low.
            cases.push_back({{unit, true}, {pair, false}});
            // Cut by the end of the text, and the halves the wrong way round.
            cases.push_back({{pair, false}, {unit, true}});
            cases.push_back({{other, true}, {unit, true}});
        } else {
            cases.push_back({{pair, false}, {unit, true}});
            cases.push_back({{unit, true}, {pair, false}});
            cases.push_back({{unit, true}, {other, true}});
        }
        for (const auto& pieces : cases) {
            const std::u16string text = Join(pieces);
            const std::string where = "units " + Hex(Utf16le(text));
            // It has no UTF-8 form.
            ASSERT_FALSE(toUtf8.All(Utf16le(text))) << where;

            // The codec gives each lone one as its own value, alone.
            std::vector<char32_t> expected;
            for (const auto& piece : pieces) {
                if (piece.lone) {
                    expected.push_back(piece.units[0]);
                    continue;
                }
                const std::string utf32 = toUtf32.All(Utf16le(piece.units)).value_or("");
                for (size_t k = 0; k + 4 <= utf32.size(); k += 4) expected.push_back(Utf32le(utf32.substr(k, 4)));
            }
            std::vector<char32_t> characters;
            std::string encoded;
            for (size_t i = 0; i < text.size();) {
                size_t j = i;
                characters.push_back(utf::NextCharacter(text.data(), j, text.size()));
                // Utf8Size measures what PutUtf8 writes, by either rule.
                for (char32_t lone : {char32_t{u'?'}, utf::kReplacementCharacter}) {
                    size_t measured = i, written = i;
                    char bytes[utf::kMaxUtf8Bytes];
                    const size_t size = utf::Utf8Size(text.data(), measured, text.size(), lone);
                    const char* end = utf::PutUtf8(bytes, text.data(), written, text.size(), lone);
                    ASSERT_EQ(size, static_cast<size_t>(end - bytes)) << where;
                    ASSERT_EQ(measured, written) << where;
                }
                char bytes[utf::kMaxUtf8Bytes];
                encoded.append(bytes, utf::PutUtf8(bytes, text.data(), i, text.size(), u'?'));
            }
            ASSERT_EQ(characters, expected) << where;
            ASSERT_EQ(encoded, Utf8With(pieces, "?")) << where;

            EXPECT_EQ(Text(text).ToUtf8(), Utf8With(pieces, "\xEF\xBF\xBD")) << "the string class, " << where;
            std::string package;
            for (const auto& piece : pieces) {
                if (!piece.lone) {
                    package += Utf8Of(piece.units);
                    continue;
                }
                package += "_x";
                for (int shift = 12; shift >= 0; shift -= 4) package += "0123456789ABCDEF"[(piece.units[0] >> shift) & 0xF];
                package += "_";
            }
            EXPECT_EQ(InPackage(text), package) << "the workbook package, " << where;
#ifdef KESTO_UTF_TEST_TOOL
            std::vector<char32_t> walked;
            kesto::cli::ForEachCharacter(Text(text), [&](char32_t cp, size_t, size_t) { walked.push_back(cp); });
            EXPECT_EQ(walked, expected) << "the tool's walk, " << where;
#endif
        }
    }
    // The text file and the locale bytes, on every lone surrogate at once.
    LocaleScope locale("C.UTF-8");
    ASSERT_TRUE(locale.ok());
    std::vector<Piece> pieces;
    for (char32_t s = 0xD800; s <= 0xDFFF; ++s) {
        const std::u16string unit(1, static_cast<char16_t>(s));
        // After a letter and before a pair (whose high half pairs with its
        // low), and after the pair.
        pieces.push_back({u"a", false});
        pieces.push_back({unit, true});
        pieces.push_back({u"\U0001F600", false});
        pieces.push_back({unit, true});
    }
    const std::u16string text = Join(pieces);
    EXPECT_EQ(WrittenToTextFile(text), Utf8With(pieces, "?")) << "the text file";
    std::string bytes;
    kesto::AppendLocaleBytes(bytes, text.data(), text.size());
    EXPECT_EQ(bytes, Utf8With(pieces, "?")) << "the locale bytes";
}

// Calls `check` with every input of up to four bytes in which a character
// can start, end or fail: every byte alone; every two bytes, at the end and
// followed by one byte more; every three led by 0xE0 to 0xF4 (the leads of
// three and four bytes), at the end; every three led by 0xF0 to 0xF4
// followed by one byte more. A lead past 0xF4 fails alone, whatever follows;
// past its lead and second byte a sequence's bytes count only as continuing
// it or not (the values of whole characters are all in the test above), so
// the byte more is one of each kind: ASCII, the first and the last
// continuation byte, a lead byte, and a byte that is never UTF-8.
template <typename Check>
void ForEveryShortInput(Check&& check) {
    static const unsigned char kNext[] = {0x41, 0x80, 0xBF, 0xC2, 0xFF};
    std::string in;
    for (unsigned a = 0; a < 256; ++a) {
        check(std::string(1, static_cast<char>(a)));
        for (unsigned b = 0; b < 256; ++b) {
            in = {static_cast<char>(a), static_cast<char>(b)};
            check(in);
            for (unsigned char next : kNext) check(in + static_cast<char>(next));
            if (a < 0xE0 || a > 0xF4) continue;
            for (unsigned c = 0; c < 256; ++c) {
                in = {static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)};
                check(in);
                if (a < 0xF0) continue;
                for (unsigned char next : kNext) check(in + static_cast<char>(next));
            }
        }
    }
}

TEST(Utf, EveryInvalidFormAsIconvHasIt) {
    Iconv toUtf32("UTF-32LE", "UTF-8");
    long inputs = 0, refused = 0;
    std::string first;
    ForEveryShortInput([&](const std::string& in) {
        ++inputs;
        // The codec's first character against iconv's.
        const auto* p = reinterpret_cast<const unsigned char*>(in.data());
        char32_t cp = 0;
        const int length = utf::DecodeUtf8(p, p + in.size(), cp);
        const size_t witness = toUtf32.First(in, first);
        ASSERT_EQ(static_cast<size_t>(length), witness) << Hex(in);
        if (witness) ASSERT_EQ(cp, Utf32le(first)) << Hex(in);
        else ++refused;

        // The string class: every byte at which no character starts is one
        // U+FFFD, and reading goes on at the next byte.
        std::u16string expected;
        for (size_t at = 0; at < in.size();) {
            const size_t n = toUtf32.First(std::string_view(in).substr(at), first);
            if (n == 0) {
                expected += u'\uFFFD';
                ++at;
            } else {
                utf::AppendUtf16(expected, Utf32le(first));
                at += n;
            }
        }
        ASSERT_EQ(UnitsOf(CString::FromUtf8(in)), expected) << Hex(in);
    });
    // Each kind was met: stray continuation bytes, lead bytes no UTF-8 has,
    // cut sequences, overlong forms, surrogates and values past U+10FFFF.
    for (const char* form : {"\x80", "\xBF", "\xC0\x80", "\xC1\xBF", "\xF5\x80\x80\x80", "\xF8\x88\x80\x80",
                             "\xFF", "\xE4\xB8", "\xF0\x9F\x98", "\xE4\x41", "\xE0\x80\x80", "\xE0\x9F\xBF",
                             "\xF0\x80\x80\x80", "\xF0\x8F\xBF\xBF", "\xED\xA0\x80", "\xED\xBF\xBF",
                             "\xF4\x90\x80\x80", "\xF7\xBF\xBF\xBF"}) {
        const auto* p = reinterpret_cast<const unsigned char*>(form);
        char32_t cp = 0;
        EXPECT_EQ(utf::DecodeUtf8(p, p + std::strlen(form), cp), 0) << Hex(form);
        EXPECT_EQ(toUtf32.First(form, first), 0u) << Hex(form);
    }
    EXPECT_GT(refused, inputs / 2);
}

#ifdef KESTO_UTF_TEST_TOOL
TEST(Utf, TheToolRefusesWhatIsNotUtf8) {
    // Every input of two bytes, and the forms of each kind in a text: the
    // tool's reader takes exactly what iconv takes, and names the line of
    // what it refuses.
    Iconv toUtf16("UTF-16LE", "UTF-8");
    auto read = [](const std::string& bytes, std::u16string& units) {
        CStringArray lines;
        try {
            kesto::cli::ParseLines(bytes, "t", lines);
        } catch (const kesto::cli::UsageError& e) {
            return std::string(e.what());
        }
        for (INT_PTR i = 0; i < lines.GetSize(); ++i) units += (i ? u"\n" : u"") + UnitsOf(lines[i]);
        return std::string();
    };
    for (unsigned a = 1; a < 256; ++a) {
        for (unsigned b = 1; b < 256; ++b) {
            const std::string in = {'x', static_cast<char>(a), static_cast<char>(b)};
            if (a == '\n' || b == '\n' || a == '\r' || b == '\r') continue;
            std::u16string units;
            const std::string refusal = read(in, units);
            if (auto witness = toUtf16.All(in)) {
                EXPECT_EQ(refusal, "") << Hex(in);
                EXPECT_EQ(units, Units(*witness)) << Hex(in);
            } else {
                EXPECT_EQ(refusal.rfind("t: line 1: the text is not valid UTF-8", 0), 0u) << Hex(in) << ": " << refusal;
            }
        }
    }
    for (const char* form : {"\x80", "\xC0\x80", "\xF8\x88\x80\x80\x80", "\xE4\xB8", "\xE4\xB8x", "\xE0\x80\x80",
                             "\xF0\x8F\xBF\xBF", "\xED\xA0\x80", "\xED\xB0\x80", "\xF4\x90\x80\x80", "\xF0\x9F\x98"}) {
        std::u16string units;
        EXPECT_EQ(read(std::string("ok\n\xE4\xB8\xAD\n") + form + "\n", units).rfind("t: line 3: the text is not valid UTF-8", 0), 0u)
            << Hex(form);
    }
}
#endif

}  // namespace
