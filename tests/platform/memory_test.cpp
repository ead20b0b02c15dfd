// Exhausted memory in the platform layer: every allocation of its strings,
// arrays, file buffers and text conversions raises CMemoryException, which a
// host catches as CException&.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string_view>

#include "platform/detail/buffers.h"
#include "platform/file.h"
#include "platform/memory.h"
#include "platform/detail/textconv.h"
#include "tests/support.h"

using kesto::test::AllocationFailure;
using kesto::test::LocaleScope;
using kesto::test::TempDir;
using kesto::test::W;

namespace {

// How `body` ended: "returned", "memory" (a CMemoryException caught as
// CException&, with its message), or what else it raised.
std::string Outcome(const std::function<void()>& body) {
    try {
        body();
        return "returned";
    } catch (const CException& e) {
        WCHAR text[64];
        e.GetErrorMessage(text, 64);
        if (!dynamic_cast<const CMemoryException*>(&e)) return "another CException";
        // (Compared without a CString: the failure may still be in force.)
        const bool message = std::basic_string_view<WCHAR>(text) == std::basic_string_view<WCHAR>(_T("Out of memory."));
        return message ? "memory" : "memory without its message";
    } catch (const std::exception& e) {
        return std::string("std: ") + e.what();
    }
}

constexpr int kLarge = 1 << 20;  // code units: 2 MB of storage

TEST(OutOfMemory, EveryAllocationRaisesCMemoryException) {
    LocaleScope locale("C.UTF-8");
    TempDir dir;
    const CString large(CString::String(kLarge, u'x'));
    const CString quarter(CString::String(kLarge / 4, u'x'));
    CStringArray many;
    many.SetSize(kLarge / 8);
    const std::string utf8(kLarge, 'a');
    const CString path = W((dir / "out.txt").string());
    // Each operation needs an allocation of at least `bytes`.
    struct Case {
        const char* what;
        size_t bytes;
        std::function<void()> body;
    } cases[] = {
        {"CString(LPCWSTR)", kLarge, [&] { CString s(large.GetString()); }},
        // A copy shares the units; changing it makes them its own.
        {"CString copy, changed", kLarge, [&] { CString s(large); s.Replace(u'x', u'y'); }},
        {"CString assignment", kLarge, [&] { CString s; s = large.GetString(); }},
        {"CString +=", kLarge, [&] { CString s(_T("a")); s += large; }},
        {"CString +", kLarge, [&] { CString s = large + _T("b"); }},
        {"CString::AppendRepeated", kLarge, [&] { CString s; s.AppendRepeated(u'-', kLarge); }},
        {"CString::Preallocate", kLarge, [&] { CString s; s.Preallocate(kLarge); }},
        {"CString::Format", kLarge, [&] { CString s; s.Format(_T("<%s>"), large.GetString()); }},
        {"CString::Replace", kLarge, [&] { CString s(quarter); s.Replace(_T("x"), _T("yzw")); }},
        {"CString::Left", kLarge, [&] { CString s = large.Left(kLarge - 1); }},
        {"CString::FromUtf8", kLarge, [&] { CString s = CString::FromUtf8(utf8); }},
        {"CString::ToUtf8", kLarge, [&] { std::string s = large.ToUtf8(); }},
        {"CString::ToLocale", kLarge, [&] { std::string s = large.ToLocale(); }},
        // Added strings are shared: the array's own growth allocates.
        {"CStringArray::Add", kLarge, [&] { CStringArray a; a.SetSize(kLarge / 16); a.Add(large); }},
        {"CStringArray::SetSize", kLarge, [&] { CStringArray a; a.SetSize(kLarge / 8); }},
        {"CStringArray::Reserve", kLarge, [&] { CStringArray a; a.Reserve(kLarge / 8); }},
        {"CStringArray::SetAtGrow", kLarge, [&] { CStringArray a; a.SetAtGrow(kLarge / 8, large); }},
        {"CStringArray copy", kLarge, [&] { CStringArray copy(many); }},
        {"CStdioFile::Open", kesto::buffers::kTextFile,
         [&] { CStdioFile file; file.Open(path, CFile::modeCreate | CFile::modeWrite); }},
    };
    for (const auto& c : cases) {
        // Without a failure each one works: the case does allocate.
        EXPECT_EQ(Outcome(c.body), "returned") << c.what;
        AllocationFailure failure = AllocationFailure::AtLeast(c.bytes);
        EXPECT_EQ(Outcome(c.body), "memory") << c.what;
    }
}

// Sized allocations on both sides of the size from which they come from the
// block store are whole (a sanitizer build sees any byte short), aligned as
// the global operator new aligns, and given back by their size; a size that
// cannot be formed, and the seam, raise CMemoryException.
TEST(OutOfMemory, SizedAllocationsOfEverySize) {
    for (size_t bytes : {size_t{1}, size_t{16}, size_t{4095}, size_t{4096}, size_t{4097}, size_t{65536},
                         size_t{262143}, size_t{262144}, size_t{262145}, size_t{1} << 21}) {
        for (size_t size : {size_t{1}, size_t{16}}) {
            const size_t count = (bytes + size - 1) / size;
            auto* memory = static_cast<unsigned char*>(kesto::AllocateSized(count, size));
            EXPECT_EQ(reinterpret_cast<uintptr_t>(memory) % alignof(std::max_align_t), 0u) << bytes;
            std::memset(memory, 0xA5, count * size);
            EXPECT_EQ(memory[count * size - 1], 0xA5);
            kesto::FreeSized(memory, count, size);
        }
    }
    EXPECT_EQ(Outcome([] { kesto::AllocateSized(std::numeric_limits<size_t>::max() / 2, 4); }), "memory");
    EXPECT_EQ(Outcome([] { kesto::AllocateSized(std::numeric_limits<size_t>::max() - 4, 1); }), "memory");
    AllocationFailure failure = AllocationFailure::AtLeast(1 << 20);
    EXPECT_EQ(Outcome([] { kesto::AllocateSized(1 << 20, 1); }), "memory");
    kesto::FreeSized(nullptr, 1 << 20, 1);
}

// The message of exhausted memory (and of a bad argument) is had with no
// memory to spare: a handler that asks for it raises nothing more.
TEST(OutOfMemory, MessagesNeedNoMemory) {
    AllocationFailure failure = AllocationFailure::AtLeast(0);
    WCHAR text[64];
    EXPECT_TRUE(CMemoryException().GetErrorMessage(text, 64));
    EXPECT_TRUE(std::basic_string_view<WCHAR>(text) == std::basic_string_view<WCHAR>(_T("Out of memory.")));
    EXPECT_TRUE(CInvalidArgException().GetErrorMessage(text, 8));
    EXPECT_TRUE(std::basic_string_view<WCHAR>(text) == std::basic_string_view<WCHAR>(_T("An inva")));
    EXPECT_FALSE(failure.failed());
}

// Requests beyond any address space fail at once, in the system's own
// allocator: nothing is touched, and the array is as it was.
TEST(OutOfMemory, HugeRequestsOfTheSystem) {
    if (kesto::test::kSanitized) GTEST_SKIP() << "a sanitizer's allocator aborts instead of failing";
    const INT_PTR huge = INT_PTR{1} << 46;  // of 8-byte strings: 512 TB
    struct Case {
        const char* what;
        std::function<void(CStringArray&)> body;
    } cases[] = {
        {"SetSize", [&](CStringArray& a) { a.SetSize(huge); }},
        {"SetSize to the largest count", [&](CStringArray& a) { a.SetSize(std::numeric_limits<INT_PTR>::max()); }},
        {"Reserve", [&](CStringArray& a) { a.Reserve(huge); }},
        {"SetAtGrow", [&](CStringArray& a) { a.SetAtGrow(huge, CString(_T("x"))); }},
    };
    for (const auto& c : cases) {
        CStringArray array = kesto::test::Array({"kept"});
        EXPECT_EQ(Outcome([&] { c.body(array); }), "memory") << c.what;
        EXPECT_EQ(kesto::test::Lines(array), std::vector<std::string>{"kept"}) << c.what;
    }
}

#ifndef _WIN32
// The standard library's own allocations inside the conversions, in a child
// whose address space cannot grow by the memory they need.
TEST(OutOfMemory, ConversionsInALimitedAddressSpace) {
    if (kesto::test::kSanitized) GTEST_SKIP() << "a sanitizer reserves more address space than any limit allows";
    LocaleScope locale("C.UTF-8");
    constexpr size_t kUnits = 8 << 20;
    const CString ideographs(CString::String(kUnits, u'\u4E00'));  // 16 MB; 24 MB of UTF-8
    const std::string bytes = ideographs.ToUtf8();
    struct Case {
        const char* what;
        std::function<void()> body;
    } cases[] = {
        {"ToUtf8", [&] { std::string s = ideographs.ToUtf8(); }},
        {"ToLocale", [&] { std::string s = ideographs.ToLocale(); }},
        {"DecodeLocaleBytes", [&] { std::basic_string<WCHAR> s; kesto::DecodeLocaleBytes(bytes.c_str(), s); }},
        {"FromUtf8", [&] { CString s = CString::FromUtf8(bytes); }},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kesto::test::RunWithMemoryLimit(256 << 20, c.body), kesto::test::LimitedRun::returned) << c.what;
        EXPECT_EQ(kesto::test::RunWithMemoryLimit(8 << 20, c.body), kesto::test::LimitedRun::memoryException) << c.what;
    }
}
#endif

}  // namespace
