#include <gtest/gtest.h>

#include "tests/support.h"
#include "text/pad.h"

using kesto::PadString;
using kesto::test::W;

namespace {

struct PadCase {
    const char* text;
    int width;
    const char* fill;
    int mode;
    const char* expected;
};

const PadCase kCases[] = {
    {"ab", 7, " ", 1, "ab     "},
    {"ab", 7, " ", 2, "  ab   "},
    {"ab", 8, " ", 2, "   ab   "},
    {"ab", 7, " ", 3, "     ab"},
    {"", 6, "─", 2, "──────"},
    {"ab", 7, "xy", 2, "xyabxy"},  // 5 missing, 2 whole copies, 1 short
    {"ab", 9, "xyz", 1, "abxyzxyz"},
    {"abcdef", 4, " ", 2, "abcdef"},  // never cut
    {"ab", 7, " ", 0, "ab"},          // unknown modes leave the text alone
    {"ab", 7, " ", 4, "ab"},
    {"abc", 3, " ", 2, "abc"},        // exactly the width
    {"abc", 4, " ", 2, "abc "},       // one short: the copy goes after
    {"ab", -5, " ", 1, "ab"},
    {"", 0, " ", 2, ""},
    {"", 3, " ", 1, "   "},
    {"", 3, " ", 3, "   "},
    {"ab", 7, "", 2, "ab"},           // an empty fill adds nothing
    {"\xF0\x9F\x98\x80", 4, " ", 2, " \xF0\x9F\x98\x80 "},  // a pair counts as two
};

TEST(PadString, Cases) {
    for (const auto& c : kCases) {
        EXPECT_EQ(PadString(W(c.text), c.width, W(c.fill), c.mode).ToUtf8(), c.expected)
            << "text '" << c.text << "' width " << c.width << " fill '" << c.fill << "' mode " << c.mode;
    }
}

TEST(PadString, LeavesTheCallersStringAlone) {
    CString text = W("ab");
    CString padded = PadString(text, 6, W("."), kesto::padRight);
    EXPECT_EQ(text.ToUtf8(), "ab");
    EXPECT_EQ(padded.ToUtf8(), "....ab");
}

}  // namespace
