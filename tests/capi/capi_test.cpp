// The C interface in process: its UTF-8 rules, its lines against the
// layout's own, exhausted memory at every allocation in turn, and the last
// message kept per thread.
//
// capi_tests links the shared libraries as a host does. The platform
// layer's allocation seam is the shared library's own, not exported: the
// tests that use it (CInterfaceSeams) build with KESTO_CAPI_SEAMS into
// capi_seam_tests, which links the C interface's sources with the static
// library.
#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "capi/kesto_c.h"
#include "frame/kesto.h"
#ifdef KESTO_CAPI_SEAMS
#include "platform/detail/memory.h"
#endif

namespace {

// The helpers of tests/support.h that these tests need (the other tests
// link the static library and its test support).
class LocaleScope {
public:
    explicit LocaleScope(const char* name) : saved_(std::setlocale(LC_ALL, nullptr)) { std::setlocale(LC_ALL, name); }
    ~LocaleScope() { std::setlocale(LC_ALL, saved_.c_str()); }

private:
    std::string saved_;
};

class TempDir {
public:
    TempDir() : path_(std::filesystem::temp_directory_path() / ("kesto-capi-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" + std::to_string(reinterpret_cast<uintptr_t>(this)))) {
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

#ifdef KESTO_CAPI_SEAMS
// Fails the platform layer's Nth allocation from now on, while it lives.
class NthAllocationFails {
public:
    explicit NthAllocationFails(long nth) {
        s_left = nth;
        s_failed = false;
        kesto::detail::SetAllocationFault(&Fault);
    }
    ~NthAllocationFails() { kesto::detail::SetAllocationFault(nullptr); }
    bool failed() const { return s_failed; }

private:
    static bool Fault(size_t) {
        if (--s_left != 0) return false;
        s_failed = true;
        return true;
    }
    static inline long s_left = 0;
    static inline bool s_failed = false;
};
#endif

// The lines of KestoCDrawList, or the result when it is not 1.
struct Drawn {
    int result;
    std::vector<std::string> lines;
};

Drawn Draw(const char* title, const std::vector<const char*>& fields, const std::vector<const char*>& values,
           const int* widths = nullptr, int frame = 1) {
    KestoCLines* lines = nullptr;
    Drawn d{KestoCDrawList(title, fields.data(), static_cast<ptrdiff_t>(fields.size()), values.data(),
                           static_cast<ptrdiff_t>(values.size()), widths, frame, &lines),
            {}};
    for (size_t i = 0; i < KestoCLinesCount(lines); ++i) d.lines.emplace_back(KestoCLinesAt(lines, i, nullptr));
    if (d.result != 1) {
        EXPECT_EQ(lines, nullptr);
    }
    KestoCLinesFree(lines);
    return d;
}

// The direct call's lines, each as UTF-8.
std::vector<std::string> DrawDirect(const char* title, const std::vector<const char*>& fields,
                                    const std::vector<const char*>& values, int* widths, int frame) {
    CStringArray f, v, lines;
    for (const char* s : fields) f.Add(CString::FromUtf8(s));
    for (const char* s : values) v.Add(CString::FromUtf8(s));
    CString t = title ? CString::FromUtf8(title) : CString();
    EXPECT_EQ(KestoDrawList(title ? t.GetString() : nullptr, &f, &v, widths, &lines, frame), 1);
    std::vector<std::string> out;
    for (INT_PTR i = 0; i < lines.GetSize(); ++i) out.push_back(lines[i].ToUtf8());
    return out;
}

int Quiet(const char*, const char*, unsigned, void*) { return 1; }

class CInterface : public ::testing::Test {
protected:
    void SetUp() override { KestoCSetMessageHandler(&Quiet, nullptr); }
    void TearDown() override { KestoCSetMessageHandler(nullptr, nullptr); }
};

TEST_F(CInterface, Utf8IsTakenExactlyOrRefusedWithTheOffendingByte) {
    struct Case {
        const char* text;
        int bad;  // the offset named in the refusal, -1 for valid text
    } cases[] = {
        {"", -1},
        {"plain ascii, longer than eight bytes", -1},
        {"\xC3\xA9", -1},                      // é
        {"\xE2\x82\xAC", -1},                  // €
        {"\xEF\xBF\xBF", -1},                  // U+FFFF
        {"\xF0\x9F\x98\x80", -1},              // U+1F600, a surrogate pair
        {"\xF4\x8F\xBF\xBF", -1},              // U+10FFFF
        {"abcdefgh\xE4\xB8\xAD", -1},          // after eight ASCII bytes
        {"\x80", 0},                           // a stray continuation byte
        {"\xC0\x80", 0},                       // an overlong NUL
        {"\xC1\xBF", 0},                       // an overlong 0x7F
        {"\xE0\x80\xAF", 0},                   // an overlong "/"
        {"\xF0\x8F\xBF\xBF", 0},               // an overlong U+FFFF
        {"\xED\xA0\x80", 0},                   // a surrogate
        {"\xED\xBF\xBF", 0},                   // a surrogate
        {"\xF4\x90\x80\x80", 0},               // past U+10FFFF
        {"\xF5\x80\x80\x80", 0},
        {"\xFF", 0},
        {"ab\xE2\x82", 2},                     // cut short by the end
        {"ab\xC3" "A", 2},                     // no continuation byte
        {"abcdefghi\x80", 9},
        {"\xF0\x9F\x98", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        Drawn d = Draw(nullptr, {"F"}, {c.text}, nullptr, 0);
        if (c.bad < 0) {
            ASSERT_EQ(d.result, 1);
            ASSERT_EQ(d.lines.size(), 2u);
            EXPECT_NE(d.lines[1].find(c.text), std::string::npos) << d.lines[1];
            EXPECT_STREQ(KestoCLastMessage(), "");
        } else {
            EXPECT_EQ(d.result, KESTO_C_INVALID_UTF8);
            EXPECT_EQ(std::string(KestoCLastMessage()),
                      "KestoCDrawList: values[0] is not valid UTF-8 (byte " + std::to_string(c.bad) + ")");
        }
    }
}

TEST_F(CInterface, LinesAreTheLayoutsOwnInUtf8) {
    std::vector<const char*> fields = {"Name", "\xE5\x9F\x8E\xE5\xB8\x82", "Note"};
    std::vector<const char*> values;
    const char* cells[] = {"a", "\xE5\x8C\x97\xE4\xBA\xAC", "\xF0\x9F\x98\x80 x", "", "b\nc", "long text here"};
    for (int r = 0; r < 40; ++r) values.push_back(cells[r % 6]);
    int widths[] = {6, 3, 12};
    for (int frame : {1, 0}) {
        for (int* w : {static_cast<int*>(nullptr), widths}) {
            for (const char* title : {static_cast<const char*>(nullptr), "\xE6\xA0\x87\xE9\xA2\x98"}) {
                SCOPED_TRACE(std::to_string(frame) + (w ? " widths" : "") + (title ? " title" : ""));
                Drawn d = Draw(title, fields, values, w, frame);
                ASSERT_EQ(d.result, 1);
                EXPECT_EQ(d.lines, DrawDirect(title, fields, values, w, frame));
            }
        }
    }
    // All the lines at once: each followed by a NUL, in order.
    KestoCLines* lines = nullptr;
    ASSERT_EQ(KestoCDrawList("T", fields.data(), 3, values.data(), 40, nullptr, 1, &lines), 1);
    size_t size = 0;
    const char* data = KestoCLinesData(lines, &size);
    std::string joined;
    for (size_t i = 0; i < KestoCLinesCount(lines); ++i) joined += std::string(KestoCLinesAt(lines, i, nullptr)) + '\0';
    EXPECT_EQ(std::string(data, size), joined);
    KestoCLinesFree(lines);
}

#ifdef KESTO_CAPI_SEAMS
using CInterfaceSeams = CInterface;

// Fails the Nth allocation of the platform layer for N = 1, 2, ... until the
// call gets through: each call ends in KESTO_C_NO_MEMORY with the memory
// error's text, never in an exception, a crash or a leak (the sanitizer
// run watches the last two).
TEST_F(CInterfaceSeams, ExhaustedMemoryAtEveryAllocationIsAResult) {
    LocaleScope locale("C.UTF-8");
    TempDir dir;
    const std::string path = (dir / "t.txt").string();
    const std::vector<const char*> fields = {"A", "BB"}, values = {"1", "22", "333", "4"};
    struct Call {
        const char* name;
        int success;
        std::function<int()> run;
    } calls[] = {
        {"draw", 1, [&] { return Draw("T", fields, values).result; }},
        {"txt", 1, [&] { return KestoCExportToTxt(path.c_str(), "T", fields.data(), 2, values.data(), 4, 1); }},
        {"html", 1,
         [&] {
             return KestoCExportToHtml((dir / "p.htm").string().c_str(), "T", nullptr, 0, fields.data(), 2,
                                       values.data(), 4);
         }},
    };
    for (const Call& call : calls) {
        SCOPED_TRACE(call.name);
        long nth = 1;
        for (;; ++nth) {
            int result;
            bool failed;
            {
                NthAllocationFails fault(nth);
                result = call.run();
                failed = fault.failed();
            }
            if (!failed) {
                EXPECT_EQ(result, call.success);
                break;
            }
            // The page's images are written under their own handler, which
            // turns a failure into the export's 0 without a message.
            if (result == 0 && std::string(call.name) == "html") continue;
            ASSERT_EQ(result, KESTO_C_NO_MEMORY) << "allocation " << nth;
            EXPECT_STREQ(KestoCLastMessage(), "Out of memory.") << "allocation " << nth;
        }
        EXPECT_GT(nth, 5) << "the call made hardly any allocations";
    }
}
#endif

TEST_F(CInterface, TheLastMessageBelongsToItsThread) {
    int wide[] = {2000000};
    const char* field[] = {"A"};
    const char* value[] = {"1"};
    KestoCLines* lines = nullptr;
    ASSERT_EQ(KestoCDrawList(nullptr, field, 1, value, 1, wide, 1, &lines), 0);
    std::string other;
    std::thread([&] {
        other = KestoCLastMessage();
        KestoCExportToTxt(nullptr, nullptr, field, 1, value, 1, 1);
    }).join();
    EXPECT_EQ(other, "");
    EXPECT_STREQ(KestoCLastMessage(), "???");
    // The next call of this thread starts afresh.
    ASSERT_EQ(KestoCDrawList(nullptr, field, 1, value, 1, nullptr, 1, &lines), 1);
    KestoCLinesFree(lines);
    EXPECT_STREQ(KestoCLastMessage(), "");
}

// Threads calling at once, each with refusals and successes of its own,
// while another changes the handler: each thread reads its own messages
// (run under ThreadSanitizer by make tsan).
TEST_F(CInterface, ThreadsKeepTheirOwnMessages) {
    std::atomic<bool> stop{false};
    std::atomic<int> handled{0};
    auto count = [](const char*, const char*, unsigned, void* context) {
        static_cast<std::atomic<int>*>(context)->fetch_add(1);
        return 1;
    };
    std::thread switcher([&] {
        while (!stop) {
            KestoCSetMessageHandler(count, &handled);
            KestoCSetMessageHandler(&Quiet, nullptr);
        }
    });
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            const char* field[] = {"A"};
            const char* value[] = {t % 2 ? "x" : "\xC0\x80"};
            int wide[] = {2000000};
            for (int i = 0; i < 200; ++i) {
                KestoCLines* lines = nullptr;
                const int result = KestoCDrawList(nullptr, field, 1, value, 1, i % 2 ? wide : nullptr, 1, &lines);
                KestoCLinesFree(lines);
                const std::string message = KestoCLastMessage();
                const bool ok = t % 2 ? (i % 2 ? result == 0 && message == "???" : result == 1 && message.empty())
                                      : result == KESTO_C_INVALID_UTF8 &&
                                            message.rfind("KestoCDrawList: values[0]", 0) == 0;
                if (!ok) wrong.fetch_add(1);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    stop = true;
    switcher.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
