// StringBatch: strings carved out of shared blocks behave as strings of
// their own, whatever is done with them and in whatever order, on whatever
// thread, they go. (The sanitizer build, with blocks of a kilobyte,
// sees a write past a string's end, a read of a freed one and a
// block never given back.)
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>
#include <vector>

#include "platform/cstringarray.h"
#include "platform/detail/buffers.h"
#include "platform/detail/stringbatch.h"
#include "tests/support.h"

using kesto::StringBatch;
using kesto::test::AllocationFailure;

namespace {

// The text that string `i` of a test holds: its length cycles through short
// ones, empty ones and ones larger than a block's share (those get units of
// their own).
CString::String Expected(int i) {
    const int lengths[] = {0, 1, 3, 7, 20, 61, 200, 1000, 20000};
    const int length = lengths[i % 9] + i % 5;
    CString::String text;
    for (int k = 0; k < length; ++k) text += static_cast<WCHAR>(u'a' + (i + k) % 26);
    return text;
}

std::vector<CString> MakeStrings(StringBatch& batch, int count) {
    std::vector<CString> strings(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const CString::String text = Expected(i);
        WCHAR* units = batch.Make(strings[static_cast<size_t>(i)], static_cast<int>(text.size()));
        std::copy(text.begin(), text.end(), units);
    }
    return strings;
}

void ExpectHeld(const std::vector<CString>& strings) {
    for (size_t i = 0; i < strings.size(); ++i) {
        const CString::String text = Expected(static_cast<int>(i));
        ASSERT_EQ(strings[i].GetLength(), static_cast<int>(text.size())) << i;
        ASSERT_TRUE(strings[i].str() == CString::View(text.data(), text.size())) << i;
        ASSERT_EQ(strings[i].GetString()[text.size()], 0) << i;
    }
}

TEST(StringBatch, StringsAreStringsOfTheirOwn) {
    std::vector<CString> strings;
    {
        StringBatch batch;
        strings = MakeStrings(batch, 3000);
    }  // the blocks outlive the batch
    ExpectHeld(strings);

    // Copies share; a change to one leaves the others; changes within a
    // string's length stay in place, growth moves it to units of its own.
    CString copy = strings[4];
    EXPECT_TRUE(copy.SharesUnitsWith(strings[4]));
    copy.Replace(u'e', u'E');
    EXPECT_TRUE(strings[4] == CString(Expected(4).c_str()));
    EXPECT_FALSE(copy.SharesUnitsWith(strings[4]));
    const WCHAR* before = strings[5].GetString();
    strings[5].Replace(strings[5][0], u'#');
    EXPECT_EQ(strings[5].GetString(), before);
    strings[6].GetBufferSetLength(3);
    EXPECT_EQ(strings[6].GetLength(), 3);
    strings[7] += _T("more text than the string had room for");
    EXPECT_EQ(strings[7].GetLength(), static_cast<int>(Expected(7).size()) + 38);
    strings[8].Empty();
    strings[8] += _T("x");
    EXPECT_TRUE(strings[8] == _T("x"));

    // Given up in an order of their own, half of them through an array.
    std::mt19937 random(7);
    std::shuffle(strings.begin(), strings.end(), random);
    CStringArray array;
    for (size_t i = 0; i < strings.size() / 2; ++i) array.Add(std::move(strings[i]));
    strings.erase(strings.begin(), strings.begin() + static_cast<long>(strings.size() / 2));
    strings.clear();
    array.RemoveAll();
}

TEST(StringBatch, MakeGivesUpWhatTheStringHeld) {
    StringBatch batch;
    CString s(_T("held before"));
    CString share = s;
    std::fill_n(batch.Make(s, 4), 4, u'z');
    EXPECT_TRUE(s == _T("zzzz"));
    EXPECT_TRUE(share == _T("held before"));
    batch.Make(s, -3);
    EXPECT_TRUE(s.IsEmpty());
}

TEST(StringBatch, StringsReleasedOnOtherThreads) {
    constexpr int kThreads = 8;
    std::vector<std::vector<CString>> parts(kThreads);
    {
        StringBatch batch;
        std::vector<CString> strings = MakeStrings(batch, 40000);
        for (size_t i = 0; i < strings.size(); ++i) parts[i % kThreads].push_back(std::move(strings[i]));
        // Some strings are still being made while others already go.
        std::thread early([part = std::move(parts[0])]() mutable { part.clear(); });
        std::vector<CString> more = MakeStrings(batch, 1000);
        early.join();
        ExpectHeld(more);
    }
    std::vector<std::thread> threads;
    for (int t = 1; t < kThreads; ++t) {
        threads.emplace_back([&parts, t] {
            std::vector<CString> copies(parts[t].begin(), parts[t].end());
            parts[t].clear();
            copies.clear();
        });
    }
    for (std::thread& t : threads) t.join();
}

TEST(StringBatch, ExhaustedMemoryLeavesTheStringAsItWas) {
    StringBatch batch;
    CString s(_T("kept"));
    {
        const AllocationFailure failure = AllocationFailure::Nth(1);
        EXPECT_THROW(batch.Make(s, 10), CMemoryException);
        EXPECT_TRUE(failure.failed());
    }
    EXPECT_TRUE(s == _T("kept"));
    std::fill_n(batch.Make(s, 2), 2, u'k');
    EXPECT_TRUE(s == _T("kk"));
}

}  // namespace
