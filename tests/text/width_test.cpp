// The width rule (text/width.h): a table of texts and their widths under
// each rule, counted by hand from the Unicode Character Database's
// properties; and the layout under each rule.
#include <gtest/gtest.h>

#include "frame/kesto.h"
#include "tests/support.h"
#include "text/drawlist.h"
#include "text/width.h"

using kesto::TextWidth;
using kesto::WidthRule;
using kesto::test::Array;
using kesto::test::Lines;
using kesto::test::W;

namespace {

constexpr WidthRule kUnits{};
constexpr WidthRule kColumns{true, false};
constexpr WidthRule kWide{true, true};

struct Case {
    const char* what;
    const char16_t* text;
    long long units, columns, ambiguousWide;
};

const Case kCases[] = {
    {"empty", u"", 0, 0, 0},
    {"ASCII", u"abc", 3, 3, 3},
    {"Chinese", u"\u4E2D\u6587", 2, 4, 4},
    {"fullwidth A", u"\uFF21", 1, 2, 2},
    {"emoji, a surrogate pair", u"\U0001F600", 2, 2, 2},
    {"ZWJ family: 4 people, 3 joiners", u"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466", 11, 2, 2},
    {"thumbs up and skin tone", u"\U0001F44D\U0001F3FD", 4, 2, 2},
    {"skin tone alone", u"\U0001F3FD", 2, 2, 2},
    {"two flags", u"\U0001F1EF\U0001F1F5\U0001F1EB\U0001F1F7", 8, 4, 4},
    {"three regional indicators: a flag and one alone", u"\U0001F1EF\U0001F1F5\U0001F1EB", 6, 3, 3},
    {"e and a combining acute", u"e\u0301", 2, 1, 1},
    {"a combining mark alone", u"\u0301", 1, 0, 0},
    {"heart with VS16", u"\u2764\uFE0F", 2, 2, 2},
    {"heart alone (neutral)", u"\u2764", 1, 1, 1},
    {"ambiguous: plus-minus, degree", u"\u00B1\u00B0", 2, 2, 4},
    {"box drawing: ambiguous", u"\u2500\u2502", 2, 2, 4},
    {"conjoining Hangul L V T", u"\u1100\u1161\u11A8", 3, 2, 2},
    {"precomposed Hangul", u"\uD55C", 1, 2, 2},
    {"zero width space (format)", u"a\u200Bb", 3, 2, 2},
    {"soft hyphen shows (and is ambiguous)", u"\u00AD", 1, 1, 2},
    {"a lone surrogate", u"\xD800", 1, 1, 1},
    {"Devanagari with a spacing mark", u"\u0915\u093F", 2, 1, 1},
    {"CJK extension B", u"\U00020000", 2, 2, 2},
};

TEST(WidthRule, EachCaseUnderEachRule) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const CString text(reinterpret_cast<LPCWSTR>(c.text));
        EXPECT_EQ(TextWidth(text, kUnits), c.units);
        EXPECT_EQ(TextWidth(text, kColumns), c.columns);
        EXPECT_EQ(TextWidth(text, kWide), c.ambiguousWide);
    }
}

// The same texts in UTF-8 (the workbook writer's form) measure the same;
// a byte that begins no character counts as a lone surrogate does.
TEST(WidthRule, Utf8TextsMeasureAsTheirUtf16) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const CString text(reinterpret_cast<LPCWSTR>(c.text));
        const std::string utf8 = text.ToUtf8();
        if (std::string(c.what) == "a lone surrogate") continue;  // no UTF-8 form
        for (WidthRule rule : {kUnits, kColumns, kWide})
            EXPECT_EQ(kesto::TextWidthUtf8(utf8.data(), utf8.size(), rule), TextWidth(text, rule));
    }
    // Every byte that begins no character: one narrow character.
    for (const std::string& bad : {std::string("\xFF"), std::string("a\x80" "b"), std::string("\xE4\xB8"),
                                   std::string("\xED\xA0\x80")}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(kesto::TextWidthUtf8(bad.data(), bad.size(), kColumns), static_cast<long long>(bad.size()));
        EXPECT_EQ(kesto::TextWidthUtf8(bad.data(), bad.size(), kUnits), static_cast<long long>(bad.size()));
    }
    // ASCII and ideographs on the plain path, with a character that is
    // neither at either end: the cluster path.
    const std::string mixed = "ab\xE4\xB8\xAD\xE3\x90\x80 e\xCC\x81";
    EXPECT_EQ(kesto::TextWidthUtf8(mixed.data(), mixed.size(), kColumns), 8);
    EXPECT_EQ(kesto::TextWidthUtf8(mixed.data(), 8, kColumns), 6);
}

TEST(WidthRule, TheTableIsUnicodes) { EXPECT_STREQ(kesto::UnicodeVersion(), "15.0.0"); }

std::vector<std::string> Draw(CStringArray& fields, CStringArray& values, int* widths, int frame, WidthRule rule) {
    CStringArray lines;
    EXPECT_EQ(kesto::DrawList(nullptr, &fields, &values, widths, &lines, frame, rule), 1);
    return Lines(lines);
}

TEST(WidthRule, UnitsAreKestoDrawListsOwnLines) {
    CStringArray fields = Array({"A", "\xE4\xB8\xAD"});
    CStringArray values = Array({"\xF0\x9F\x98\x80", "x", "e\xCC\x81", "yy"});
    for (int frame : {0, 1}) {
        CStringArray lines;
        ASSERT_EQ(KestoDrawList(nullptr, &fields, &values, nullptr, &lines, frame), 1);
        EXPECT_EQ(Draw(fields, values, nullptr, frame, kUnits), Lines(lines));
    }
}

// By hand: the widths are the longest plus 4, made even; the emoji is 2
// columns, the Chinese caption 2.
TEST(WidthRule, ColumnsGolden) {
    CStringArray fields = Array({"A", "\xE4\xB8\xAD"});
    CStringArray values = Array({"\xF0\x9F\x98\x80", "e\xCC\x81"});
    const std::vector<std::string> expected = {
        "\u250C\u2500\u2500\u2500\u2500\u2500\u2500\u252C\u2500\u2500\u2500\u2500\u2500\u2500\u2510",
        "\u2502      \u2502      \u2502",
        "\u2502  A   \u2502  \u4E2D  \u2502",
        "\u2502      \u2502      \u2502",
        "\u251C\u2500\u2500\u2500\u2500\u2500\u2500\u253C\u2500\u2500\u2500\u2500\u2500\u2500\u2524",
        "\u2502  \U0001F600  \u2502  e\u0301   \u2502",
        "\u2514\u2500\u2500\u2500\u2500\u2500\u2500\u2534\u2500\u2500\u2500\u2500\u2500\u2500\u2518",
    };
    EXPECT_EQ(Draw(fields, values, nullptr, 1, kColumns), expected);
}

// With ambiguous characters wide, the frame's are 2 columns: a given width
// of 3 becomes 4, two horizontals.
TEST(WidthRule, AmbiguousWideFrameCloses) {
    CStringArray fields = Array({"A"});
    CStringArray values = Array({"\xC2\xB1"});
    int widths[] = {3};
    const std::vector<std::string> expected = {
        "\u250C\u2500\u2500\u2510",
        "\u2502    \u2502",
        "\u2502 A  \u2502",
        "\u2502    \u2502",
        "\u251C\u2500\u2500\u2524",
        "\u2502 \u00B1 \u2502",
        "\u2514\u2500\u2500\u2518",
    };
    EXPECT_EQ(Draw(fields, values, widths, 1, kWide), expected);
}

}  // namespace

// The count of ASCII and ideographs alone equals the cluster count for every
// such character, beside every other, and stops at the first other one.
TEST(WidthRule, TheShortCountIsTheClusterCount) {
    std::vector<WCHAR> units;
    for (WCHAR c = 0x20; c < 0x7F; ++c) units.push_back(c);
    for (char32_t c = 0x3300; c <= 0xA000; ++c) units.push_back(static_cast<WCHAR>(c));
    for (const WidthRule rule : {WidthRule{true, false}, WidthRule{true, true}}) {
        for (size_t i = 0; i < units.size(); ++i) {
            // The character alone, after an ideograph and before a combining
            // mark (which joins its cluster and falls back to the clusters).
            const WCHAR texts[][3] = {{units[i], 0, 0}, {0x4E00, units[i], 0}, {units[i], 0x0301, 0}};
            for (const auto& text : texts) {
                const long long count = text[1] == 0 ? 1 : text[2] == 0 ? 2 : 3;
                ASSERT_EQ(TextWidth(text, count, rule), kesto::ClusterWidth(text, count, rule))
                    << std::hex << static_cast<unsigned>(units[i]) << " ambiguous wide " << rule.ambiguousWide;
            }
        }
    }
}
