#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "frame/kesto.h"
#include "tests/support.h"

using kesto::test::AllocationFailure;
using kesto::test::Array;
using kesto::test::Lines;
using kesto::test::MessageCapture;
using kesto::test::W;
using Strings = std::vector<std::string>;

namespace {

std::string Spaces(int n) { return std::string(static_cast<size_t>(n), ' '); }

struct Table {
    CStringArray fields, values;
};

Strings Draw(const Table& t, const char* title, int* widths, int frame, int* result = nullptr) {
    CStringArray lines;
    CString titleText = title ? W(title) : CString();
    int r = KestoDrawList(title ? titleText.GetString() : nullptr, const_cast<CStringArray*>(&t.fields),
                          const_cast<CStringArray*>(&t.values), widths, &lines, frame);
    if (result) *result = r;
    return Lines(lines);
}

int kSomeWidths[] = {3, 7};

const Table kWorked{Array({"A", "BB"}), Array({"1", "22", "333", "4"})};

TEST(DrawList, WorkedExampleFramed) {
    int result = 0;
    Strings lines = Draw(kWorked, "T", nullptr, 1, &result);
    EXPECT_EQ(result, 1);
    Strings expected = {
        Spaces(18),
        Spaces(8) + "T" + Spaces(9),
        Spaces(18),
        "┌────────┬──────┐",
        "│        │      │",
        "│   A    │  BB  │",
        "│        │      │",
        "├────────┼──────┤",
        "│   1    │  22  │",
        "├────────┼──────┤",
        "│  333   │  4   │",
        "└────────┴──────┘",
    };
    EXPECT_EQ(lines, expected);
}

TEST(DrawList, WorkedExampleUnframed) {
    Strings lines = Draw(kWorked, "T", nullptr, 0);
    Strings expected = {
        Spaces(18),
        Spaces(8) + "T" + Spaces(9),
        Spaces(18),
        "  " + Spaces(3) + "A" + Spaces(4) + "  " + Spaces(2) + "BB" + Spaces(2) + "  ",
        "  " + Spaces(3) + "1" + Spaces(4) + "  " + Spaces(2) + "22" + Spaces(2) + "  ",
        "  " + Spaces(2) + "333" + Spaces(3) + "  " + Spaces(2) + "4" + Spaces(3) + "  ",
    };
    EXPECT_EQ(lines, expected);
    for (size_t i = 3; i < lines.size(); ++i) EXPECT_EQ(lines[i].size(), 20u);
}

TEST(DrawList, ComputedWidthsAreEvenAndAtLeastFour) {
    // Longest texts of 0, 3, 4 and 5 code units give 4, 8, 8 and 10; a
    // caption longer than its values sets the width; a surrogate pair counts
    // as two and a box character as one.
    Table t{Array({"", "abc", "x", "caption", "\xF0\x9F\x98\x80", "┌"}),
            Array({"", "", "abcd", "", "", "", "", "a", "abcde", "", "", ""})};
    Strings lines = Draw(t, nullptr, nullptr, 1);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "┌────┬────────┬──────────┬────────────┬──────┬──────┐");
}

TEST(DrawList, RecordCounts) {
    struct Case {
        Strings fields, values;
        int frame;
        Strings expected;
    } cases[] = {
        // Fewer values than captions: no records. Framed, the output ends with
        // the separator under the caption row; unframed it is the caption row.
        {{"AB", "C"}, {"1"}, 1,
         {"┌──────┬──────┐", "│      │      │", "│  AB  │  C   │", "│      │      │", "├──────┼──────┤"}},
        {{"AB"}, {}, 0, {"    AB    "}},
        // A single record goes straight to the bottom border. The surplus
        // value is neither measured nor printed.
        {{"AB", "C"}, {"1", "CC", "much longer"}, 1,
         {"┌──────┬──────┐", "│      │      │", "│  AB  │  C   │", "│      │      │", "├──────┼──────┤",
          "│  1   │  CC  │", "└──────┴──────┘"}},
    };
    for (const auto& c : cases) {
        Table t{Array(c.fields), Array(c.values)};
        EXPECT_EQ(Draw(t, nullptr, nullptr, c.frame), c.expected);
    }
}

TEST(DrawList, TitleBlock) {
    Table t{Array({"A"}), Array({})};  // width 6, T = 8
    EXPECT_EQ(Draw(t, nullptr, nullptr, 0).size(), 1u);
    EXPECT_EQ(Draw(t, "", nullptr, 0), (Strings{Spaces(8), Spaces(8), Spaces(8), "  " + Spaces(2) + "A" + Spaces(3) + "  "}));
    Strings longTitle = Draw(t, "a title longer than eight", nullptr, 0);
    EXPECT_EQ(longTitle[1], "a title longer than eight");
    EXPECT_EQ(Draw(t, "ab", nullptr, 0)[1], Spaces(3) + "ab" + Spaces(3));
    EXPECT_EQ(Draw(t, "abc", nullptr, 0)[1], Spaces(2) + "abc" + Spaces(3));
}

TEST(DrawList, CallerWidthsAreUsedUnchanged) {
    Table t{Array({"abc", "d", "e"}), Array({"toolong", "x", "y"})};
    int widths[] = {3, 5, -1};  // too narrow, odd, negative
    Strings lines = Draw(t, "", widths, 1);
    // T = (3+2) + (5+2) + (-1+2) = 13, odd: only caller widths make it odd.
    EXPECT_EQ(lines[0], Spaces(13));
    EXPECT_EQ(lines[3], "┌───┬─────┬┐");
    EXPECT_EQ(lines[5], "│abc│  d  │e│");
    EXPECT_EQ(lines[8], "│toolong│  x  │y│");  // nothing is cut
}

TEST(DrawList, AnyNonZeroFrameFlagDrawsTheFrame) {
    EXPECT_EQ(Draw(kWorked, nullptr, nullptr, 7), Draw(kWorked, nullptr, nullptr, 1));
    EXPECT_EQ(Draw(kWorked, nullptr, nullptr, -1).size(), 9u);
}

TEST(DrawList, WidthLimit) {
    // Two columns: T = w0 + 2 + w1 + 2. The lines are held to the limit as
    // well: with widths below 0 taken as 0 (as the padding takes them) the
    // sum must stay below it too, so a negative width cannot cancel a huge
    // one.
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    struct Case {
        int w0, w1;
        int expected;
    } cases[] = {
        {1048575 - 4 - 100, 100, 1},  // T = 1,048,575: accepted
        {1048576 - 4 - 100, 100, 0},  // T = 1,048,576: refused
        {kMax, kMax, 0},              // no overflow to a small sum
        {-kMax, -kMax, 1},
        {kMax, kMin, 0},              // T = 3, lines of 2^31 characters
        {1000000000, -1000000000, 0},  // T = 4, lines of 10^9
        {-kMax, kMax, 0},
        {kMin, kMin, 1},              // T far below 0, every line empty-padded
        {-10, 1048575 - 4, 1},        // T = 1,048,563; counted from 0: 1,048,575
        {-10, 1048576 - 4, 0},        // T = 1,048,564; counted from 0: 1,048,576
    };
    for (const auto& c : cases) {
        for (int frame : {1, 0}) {
            const std::string label = std::to_string(c.w0) + "," + std::to_string(c.w1) + " frame " +
                                      std::to_string(frame);
            MessageCapture capture;
            CStringArray lines = Array({"sentinel"});
            int widths[] = {c.w0, c.w1};
            CStringArray fields = Array({"a", "b"}), values = Array({"1", "2"});
            // Nothing larger than the longest line a table may have is ever
            // asked for (a 2^31-unit line would be).
            AllocationFailure failure = AllocationFailure::AtLeast(8 << 20);
            int result = KestoDrawList(_T("title"), &fields, &values, widths, &lines, frame);
            EXPECT_EQ(result, c.expected) << label;
            EXPECT_FALSE(failure.failed()) << label << ": " << failure.largest() << " bytes asked for";
            if (c.expected == 0) {
                ASSERT_EQ(capture.messages().size(), 1u) << label;
                EXPECT_EQ(capture.messages()[0].text, "???");
                EXPECT_EQ(capture.messages()[0].style, MB_OK);
                EXPECT_EQ(capture.messages()[0].caption, "KestoRudezoDoro18");
                EXPECT_EQ(Lines(lines), Strings{"sentinel"}) << label;
            } else {
                EXPECT_TRUE(capture.messages().empty()) << label;
                EXPECT_EQ(lines.GetSize(), frame ? 10 : 5) << label;
                // Every line as long as its widths make it (negative ones pad
                // nothing), or up to one character per column longer where a
                // one-character text stands unpadded.
                const int padded = std::max(c.w0, 0) + std::max(c.w1, 0);
                const int table = frame ? 3 + padded : 6 + padded;
                for (INT_PTR i = 3; i < lines.GetSize(); ++i) {
                    EXPECT_GE(lines[i].GetLength(), table) << label << " line " << i;
                    EXPECT_LE(lines[i].GetLength(), table + 2) << label << " line " << i;
                }
                EXPECT_EQ(lines[0].GetLength(), std::max(0LL, 4LL + c.w0 + c.w1)) << label;
            }
        }
    }
}

TEST(DrawList, ComputedWidthsCanReachTheLimit) {
    MessageCapture capture;
    CStringArray fields = Array({"a"});
    CStringArray values;
    values.Add(CString(std::u16string(1048576 - 6, u'x')));  // width 1,048,574, T = 1,048,576
    CStringArray lines;
    EXPECT_EQ(KestoDrawList(nullptr, &fields, &values, nullptr, &lines, 0), 0);
    EXPECT_EQ(capture.messages().size(), 1u);
}

// Exhausted memory at any allocation of the layout reaches the host as the
// platform's CMemoryException, which it catches as CException&.
TEST(DrawList, ExhaustedMemoryIsACException) {
    Table table{Array({"A", "BB"}), Array({"1", "22", "333", "4"})};
    for (int frame : {1, 0}) {
        for (int* widths : {static_cast<int*>(nullptr), std::data(kSomeWidths)}) {
            int result = 0;
            long k = 1;
            for (;; ++k) {
                CStringArray lines = Array({"sentinel"});
                AllocationFailure failure = AllocationFailure::Nth(k);
                bool memory = false;
                try {
                    result = KestoDrawList(_T("T"), &table.fields, &table.values, widths, &lines, frame);
                } catch (const CException& e) {
                    memory = dynamic_cast<const CMemoryException*>(&e) != nullptr;
                    EXPECT_TRUE(memory) << "allocation " << k;
                }
                if (!failure.failed()) break;
                EXPECT_TRUE(memory) << "allocation " << k << " failed, but the call returned";
            }
            EXPECT_EQ(result, 1);
            EXPECT_GT(k, 5) << "the layout allocates for its lines";
        }
    }
}

#ifndef _WIN32
// A table whose lines cannot all be held: the host gets CMemoryException,
// in a child whose address space can grow by 64 MB only (the lines would
// take 1,000 x 800 kB).
TEST(DrawList, LinesThatDoNotFitInMemory) {
    if (kesto::test::kSanitized) GTEST_SKIP() << "a sanitizer reserves more address space than any limit allows";
    CStringArray fields = Array({"a"}), values;
    values.SetSize(1000);
    int widths[] = {400000};
    const auto draw = [&](int records) {
        return [&, records] {
            values.SetSize(records);
            CStringArray lines;
            KestoDrawList(nullptr, &fields, &values, widths, &lines, 1);
        };
    };
    EXPECT_EQ(kesto::test::RunWithMemoryLimit(64 << 20, draw(10)), kesto::test::LimitedRun::returned);
    EXPECT_EQ(kesto::test::RunWithMemoryLimit(64 << 20, draw(1000)), kesto::test::LimitedRun::memoryException);
}
#endif

TEST(DrawList, SuccessReplacesEarlierLines) {
    CStringArray lines = Array({"old 1", "old 2"});
    CStringArray fields = Array({"A"}), values;
    ASSERT_EQ(KestoDrawList(nullptr, &fields, &values, nullptr, &lines, 0), 1);
    EXPECT_EQ(Lines(lines), Strings{"  " + Spaces(2) + "A" + Spaces(3) + "  "});
}

TEST(DrawList, NoColumnsOrMissingArraysTouchNothing) {
    MessageCapture capture;
    CStringArray fields, values = Array({"1"}), lines = Array({"sentinel"});
    EXPECT_EQ(KestoDrawList(_T("t"), &fields, &values, nullptr, &lines, 1), 0);
    CStringArray some = Array({"A"});
    EXPECT_EQ(KestoDrawList(_T("t"), nullptr, &values, nullptr, &lines, 1), 0);
    EXPECT_EQ(KestoDrawList(_T("t"), &some, nullptr, nullptr, &lines, 1), 0);
    EXPECT_EQ(KestoDrawList(_T("t"), &some, &values, nullptr, nullptr, 1), 0);
    EXPECT_EQ(Lines(lines), Strings{"sentinel"});
    EXPECT_TRUE(capture.messages().empty());
}

}  // namespace
