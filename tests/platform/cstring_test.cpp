// The string operations the report is made with: formatting with "%s" and
// "%%" (an argument is never a format, even when it lies in the string
// itself), replacement, the last separator, the leftmost part, trailing
// white space and comparison ignoring case.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "platform/detail/cstring.h"
#include "tests/support.h"

using kesto::test::W;

namespace {

TEST(CStringForReport, Format) {
    struct Case {
        const char* format;
        const char* argument;  // null: a null argument
        const char* expected;
    } cases[] = {
        {"<B>%s</B>", "x", "<B>x</B>"},
        {"width=\"100%%\">%s", "t", "width=\"100%\">t"},
        {"%s", "%s and %% stay", "%s and %% stay"},
        {"%s", "", ""},
        {"a%sb", nullptr, "a(null)b"},
        {"50% %q %", "-", "50% %q %"},  // no directive: as written
        {"", "x", ""},
        {"%s%s", "ab", "abab"},
    };
    for (const auto& c : cases) {
        CString out(_T("old contents, longer than the result will be"));
        CString argument = W(c.argument ? c.argument : "");
        if (std::string(c.format) == "%s%s") {
            out.Format(W(c.format), argument.GetString(), argument.GetString());
        } else {
            out.Format(W(c.format), c.argument ? argument.GetString() : nullptr);
        }
        EXPECT_EQ(out.ToUtf8(), c.expected) << c.format;
    }
}

TEST(CStringForReport, FormatFromItself) {
    // The argument, or the format, is the string being formatted.
    CString s(_T("abc"));
    s.Format(_T("[%s][%s]"), s.GetString(), s.GetString());
    EXPECT_EQ(s.ToUtf8(), "[abc][abc]");
    CString f(_T("<%s>"));
    f.Format(f.GetString(), _T("x"));
    EXPECT_EQ(f.ToUtf8(), "<x>");
    // A tail of the string as the argument, when the result outgrows it.
    CString t(_T("0123456789"));
    t.Format(_T("%s%s%s%s"), t.GetString() + 5, t.GetString(), t.GetString() + 8, t.GetString());
    EXPECT_EQ(t.ToUtf8(), "56789012345678989" "0123456789");
    // A long result, and one after it that fits in the room left.
    CString big;
    const std::u16string many(100000, u'z');
    big.Format(_T("<%s>"), reinterpret_cast<LPCWSTR>(many.c_str()));
    EXPECT_EQ(big.GetLength(), 100002);
    big.Format(_T("<%s>"), _T("small"));
    EXPECT_EQ(big.ToUtf8(), "<small>");
}

TEST(CStringForReport, EditsAndComparisons) {
    CString path(_T("D:/data\\sub/page.htm"));
    EXPECT_EQ(path.Replace(_T('/'), _T('\\')), 2);
    EXPECT_EQ(path.ToUtf8(), "D:\\data\\sub\\page.htm");
    EXPECT_EQ(path.ReverseFind(_T('\\')), 11);
    EXPECT_EQ(path.Left(11).ToUtf8(), "D:\\data\\sub");
    EXPECT_EQ(CString(_T("page.htm")).ReverseFind(_T('\\')), -1);
    EXPECT_EQ(CString(_T("abc")).Left(0).ToUtf8(), "");

    CString line(_T("<TD align=right vAlign=top>"));
    EXPECT_EQ(line.Replace(_T("right"), _T("left")), 1);
    EXPECT_EQ(line.ToUtf8(), "<TD align=left vAlign=top>");
    EXPECT_EQ(line.Replace(_T("nowhere"), _T("x")), 0);

    struct Trim {
        const char* in;
        const char* out;
    } trims[] = {{"  a b \t\r\n\v\f", "  a b"}, {" \t ", ""}, {"", ""}};
    for (const auto& t : trims) {
        CString s = W(t.in);
        EXPECT_EQ(s.TrimRight().ToUtf8(), t.out) << t.in;
    }

    struct Compare {
        const char* a;
        const char* b;
        bool equal;
    } compares[] = {{"ALIGN=Left", "align=left", true}, {"align=RIGHT", "align=right", true},
                    {" align=left", "align=left", false}, {"align=lef", "align=left", false}};
    for (const auto& c : compares) EXPECT_EQ(W(c.a).CompareNoCase(W(c.b)) == 0, c.equal) << c.a;
}

// A copy shares the units of the string it copies; whichever of them is
// changed gets units of its own, and the other keeps what it held.
TEST(CStringSharing, CopiesShareUntilOneChanges) {
    struct Case {
        const char* what;
        std::function<void(CString&)> change;
        const char* expected;
    } cases[] = {
        {"+= CString", [](CString& s) { s += CString(_T("!")); }, "a b  !"},
        {"+= text", [](CString& s) { s += _T("!"); }, "a b  !"},
        {"+= unit", [](CString& s) { s += u'!'; }, "a b  !"},
        {"+= itself", [](CString& s) { s += s; }, "a b  a b  "},
        {"Append of its own tail", [](CString& s) { s.Append(s.GetString() + 2, 2); }, "a b  b "},
        {"AppendRepeated", [](CString& s) { s.AppendRepeated(u'-', 3); }, "a b  ---"},
        {"Preallocate", [](CString& s) { s.Preallocate(1000); }, "a b  "},
        {"GetBufferSetLength", [](CString& s) { s.GetBufferSetLength(3)[0] = u'A'; }, "A b"},
        {"Format", [](CString& s) { s.Format(_T("<%s>"), s.GetString()); }, "<a b  >"},
        {"Replace unit", [](CString& s) { s.Replace(u' ', u'_'); }, "a_b__"},
        {"Replace text", [](CString& s) { s.Replace(_T("b"), _T("bbb")); }, "a bbb  "},
        {"TrimRight", [](CString& s) { s.TrimRight(); }, "a b"},
        {"Empty", [](CString& s) { s.Empty(); }, ""},
        {"assigned text", [](CString& s) { s = _T("new"); }, "new"},
        {"assigned its own tail", [](CString& s) { s = s.GetString() + 2; }, "b  "},
    };
    for (const auto& c : cases) {
        const CString original(_T("a b  "));
        CString copy(original);
        EXPECT_TRUE(copy.SharesUnitsWith(original)) << c.what;
        c.change(copy);
        EXPECT_EQ(copy.ToUtf8(), c.expected) << c.what;
        EXPECT_EQ(original.ToUtf8(), "a b  ") << c.what;
        EXPECT_EQ(original.GetLength(), 5) << c.what;
        // Changing the copy again never reaches the original.
        copy += u'.';
        EXPECT_EQ(original.ToUtf8(), "a b  ") << c.what;
    }
    // A change that changes nothing leaves the units shared.
    const CString original(_T("abc"));
    CString copy(original);
    EXPECT_EQ(copy.Replace(u'x', u'y'), 0);
    copy.TrimRight();
    EXPECT_TRUE(copy.SharesUnitsWith(original));
    // Arrays take shares too, and give them back.
    CStringArray array;
    for (int i = 0; i < 3; ++i) array.Add(original);
    EXPECT_TRUE(array[2].SharesUnitsWith(original));
    array[1] += _T("d");
    EXPECT_EQ(kesto::test::Lines(array), (std::vector<std::string>{"abc", "abcd", "abc"}));
    EXPECT_EQ(original.ToUtf8(), "abc");
}

// Shares taken and given back on many threads at once: each thread's
// strings stay as they were made, and the last share frees the units
// (the sanitizer runs see any race or leak).
TEST(CStringSharing, SharesAcrossThreads) {
    const CString shared(_T("shared by every thread"));
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            CStringArray mine;
            for (int i = 0; i < 20000; ++i) {
                mine.Add(shared);
                if (i % 3 == 0) mine[mine.GetUpperBound()] += static_cast<WCHAR>(u'a' + t);
                if (i % 7 == 0) mine.SetSize(0);
            }
            for (INT_PTR i = 0; i < mine.GetSize(); ++i) {
                const CString& s = mine[i];
                const bool changed = s.GetLength() == shared.GetLength() + 1;
                if (s.Left(shared.GetLength()) != shared || (changed && s[shared.GetLength()] != u'a' + t)) ++wrong;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(shared.ToUtf8(), "shared by every thread");
}

#ifndef _WIN32
// The length of a string at every place in a block and right before a page
// that cannot be read: its units are counted to the null, and nothing past
// the page that holds the null is read.
TEST(WideLength, EveryStartAndLengthUpToAnUnreadablePage) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* map = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    char* const base = static_cast<char*>(map);
    ASSERT_EQ(mprotect(base + page, page, PROT_NONE), 0);
    WCHAR* const units = reinterpret_cast<WCHAR*>(base);
    const size_t count = page / sizeof(WCHAR);
    for (size_t length = 0; length < 40; ++length) {
        for (size_t skew = 0; skew < 8; ++skew) {
            // The string ends at the page's end, and also starts at each
            // place of an aligned block, with nulls and other units around it.
            for (size_t end : {count - 1, 64 + skew + length}) {
                std::fill(units, units + count, WCHAR(u'x'));
                const size_t first = end - length;
                units[end] = 0;
                if (first > 0) units[first - 1] = 0;  // a null before it is not its end
                EXPECT_EQ(WideLength(units + first), length) << length << " " << skew << " " << end;
            }
        }
    }
    EXPECT_EQ(WideLength(nullptr), 0u);
    munmap(map, 2 * page);
}
#endif

}  // namespace
