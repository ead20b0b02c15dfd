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
#include <locale.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <clocale>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "capi/kesto_c.h"
#include "frame/kesto.h"
#include "platform/dispatch.h"
#include "platform/file.h"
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

// KestoCDrawListEx: 0 is KestoCDrawList; the display width measures in
// columns (lines by hand: the Chinese caption and the emoji 2 columns
// each); an unknown flag is refused.
TEST_F(CInterface, DrawListExTakesTheWidthRule) {
    std::vector<const char*> fields = {"\xE4\xB8\xAD"};
    std::vector<const char*> values = {"\xF0\x9F\x98\x80"};
    auto lines = [&](unsigned flags, int* result) {
        KestoCLines* out = nullptr;
        *result = KestoCDrawListEx(nullptr, fields.data(), 1, values.data(), 1, nullptr, 0, flags, &out);
        std::vector<std::string> text;
        for (size_t i = 0; i < KestoCLinesCount(out); ++i) text.emplace_back(KestoCLinesAt(out, i, nullptr));
        KestoCLinesFree(out);
        return text;
    };
    int result = 0;
    EXPECT_EQ(lines(0, &result), DrawDirect(nullptr, fields, values, nullptr, 0));
    EXPECT_EQ(result, 1);
    const std::vector<std::string> columns = {"    \xE4\xB8\xAD    ", "    \xF0\x9F\x98\x80    "};
    EXPECT_EQ(lines(KESTO_C_DISPLAY_WIDTH, &result), columns);
    EXPECT_EQ(lines(KESTO_C_DISPLAY_WIDTH | KESTO_C_AMBIGUOUS_WIDE, &result), columns);
    EXPECT_TRUE(lines(4, &result).empty());
    EXPECT_EQ(result, KESTO_C_FAILURE);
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

namespace {

// A report as a host keeps it: the strings copied out of the call.
struct Seen {
    int result, id;
    std::string text, english, path;
    long code;
    int error, step, box;
};

Seen Copy(const KestoCReport& r) {
    return {r.result, r.id, r.text, r.english, r.path, r.code, r.error, r.step, r.box};
}

// Every report the handler receives while it lives; no box is shown.
class ReportCapture {
public:
    ReportCapture() { previous_ = KestoCSetReportHandler(&Record, this); }
    ~ReportCapture() { KestoCSetReportHandler(previous_, nullptr); }
    std::vector<Seen> seen;
    std::function<void()> inside;

private:
    static int Record(const KestoCReport* report, void* self) {
        auto* capture = static_cast<ReportCapture*>(self);
        const Seen before = Copy(*report);
        if (capture->inside) {
            auto inside = std::move(capture->inside);
            inside();
        }
        // What the handler reads stays its own while it runs.
        EXPECT_EQ(Copy(*report).text, before.text);
        EXPECT_EQ(Copy(*report).id, before.id);
        capture->seen.push_back(before);
        return 1;
    }
    KestoCReportHandler previous_;
};

}  // namespace

TEST_F(CInterface, EachFailureIsReportedWithItsCause) {
    LocaleScope locale("C.UTF-8");
    TempDir dir;
    std::filesystem::create_directories(dir / "d");
    { std::FILE* f = std::fopen((dir / "file").string().c_str(), "w"); std::fclose(f); }
    const char* one[] = {"A"};
    const char* value[] = {"1"};
    const std::vector<const char*> many(KESTO_WORKBOOK_MAX_COLUMNS + 1, "C");
    const std::string missing = (dir / "missing" / "t.txt").string();
    const std::string notFolder = (dir / "file" / "t.txt").string();
    const std::string held = (dir / "held.xlsx").string();
    const std::string unsaved = (dir / "missing" / "w.xlsx").string();
    struct Case {
        const char* name;
        std::function<int()> call;
        int result, id;
        std::string path;
        int error;
        int step;
        const char* text;  // the start of the library's text
        int box;
    } cases[] = {
        {"too wide", [&] { int wide[] = {KESTO_LAYOUT_WIDTH_LIMIT}; KestoCLines* l = nullptr;
                            return KestoCDrawList(nullptr, one, 1, value, 1, wide, 1, &l); },
         0, KESTO_MESSAGE_TOO_WIDE, "", 0, 0, "???", 1},
        {"missing folder", [&] { return KestoCExportToTxt(missing.c_str(), nullptr, one, 1, value, 1, 1); },
         0, KESTO_MESSAGE_OPEN_FAILED, missing, ENOENT, 0, "", 1},
        {"folder that is a file", [&] { return KestoCExportToTxt(notFolder.c_str(), nullptr, one, 1, value, 1, 1); },
         0, KESTO_MESSAGE_OPEN_FAILED, notFolder, ENOTDIR, 0, "", 1},
        {"full disk", [&] { return KestoCExportToTxt("/dev/full", nullptr, one, 1, value, 1, 1); },
         KESTO_C_FILE_ERROR, 0, "/dev/full", ENOSPC, 0, "", 0},
        {"no fields", [&] { return KestoCExportToHtml((dir / "p.htm").string().c_str(), nullptr, nullptr, 0,
                                                      nullptr, 0, nullptr, 0); },
         0, KESTO_MESSAGE_NO_FIELDS, "", 0, 0, "", 0},
        {"mismatch", [&] { const char* two[] = {"A", "B"};
                           return KestoCExportToExcel(held.c_str(), two, 2, value, 1, nullptr, 0, 0); },
         KESTO_C_FIELD_MISMATCH, KESTO_MESSAGE_FIELD_MISMATCH, "", 0, 0, "字段数", 1},
        {"too large", [&] { return KestoCExportToExcel(held.c_str(), many.data(), static_cast<ptrdiff_t>(many.size()),
                                                       nullptr, 0, nullptr, 0, 0); },
         KESTO_C_TABLE_TOO_LARGE, KESTO_MESSAGE_TABLE_TOO_LARGE, "", 0, 0, "列数", 1},
        {"held by another program", [&] {
             CStdioFile holder;
             EXPECT_TRUE(holder.Open(CString::FromUtf8(held), CFile::modeCreate | CFile::modeWrite | CFile::typeText));
             return KestoCExportToExcel(held.c_str(), one, 1, value, 1, nullptr, 0, 0); },
         KESTO_C_NOT_SAVED, KESTO_MESSAGE_TARGET_IN_USE, held, 0, 0, "文件", 1},
        {"save into a missing folder", [&] { return KestoCExportToExcel(unsaved.c_str(), one, 1, value, 1, nullptr, 0, 0); },
         KESTO_C_NOT_SAVED, KESTO_MESSAGE_AUTOMATION_FAILED, "", ENOENT, KESTO_SAVE_STEP_FOLDER, "", 0},
        {"server cannot start", [&] {
             KestoServerFactory factory = nullptr;
             void* context = nullptr;
             KestoRegisterAutomationServer(_T("Excel.Application"), nullptr, nullptr, &factory, &context);
             const int result = KestoCExportToExcel(held.c_str(), one, 1, value, 1, nullptr, 0, 0);
             KestoRegisterAutomationServer(_T("Excel.Application"), factory, context);
             return result; },
         KESTO_C_NO_SERVER, KESTO_MESSAGE_NO_SERVER, "", 0, 0, "创建Excel服务失败!", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportCapture capture;
        ::testing::internal::CaptureStderr();
        const int result = c.call();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "nothing is printed while a handler is set";
        EXPECT_EQ(result, c.result);
        const Seen last = Copy(*KestoCLastReport());
        EXPECT_EQ(last.result, c.result);
        EXPECT_EQ(last.id, c.id);
        EXPECT_EQ(last.path, c.path);
        EXPECT_EQ(last.error, c.error);
        EXPECT_EQ(last.step, c.step);
        EXPECT_EQ(last.box, c.box);
        EXPECT_EQ(last.text.rfind(c.text, 0), 0u) << last.text;
        EXPECT_NE(last.english, "");
        EXPECT_STREQ(KestoCLastMessage(), last.text.c_str());
        // The interface's own results are no report of the library's: the
        // handler was told exactly the library's.
        if (c.id != 0) {
            ASSERT_EQ(capture.seen.size(), 1u);
            EXPECT_EQ(capture.seen[0].id, last.id);
            EXPECT_EQ(capture.seen[0].path, last.path);
            EXPECT_EQ(capture.seen[0].error, last.error);
        }
    }
}

TEST_F(CInterface, AReportRaisedInsideAHandlerLeavesTheOneItReads) {
    const char* one[] = {"A"};
    const char* value[] = {"1"};
    const char* two[] = {"A", "B"};
    ReportCapture capture;
    // The handler of the first report makes the library raise a second.
    capture.inside = [&] { KestoCExportToExcel("x.xlsx", two, 2, value, 1, nullptr, 0, 0); };
    int wide[] = {KESTO_LAYOUT_WIDTH_LIMIT};
    KestoCLines* lines = nullptr;
    EXPECT_EQ(KestoCDrawList(nullptr, one, 1, value, 1, wide, 1, &lines), 0);
    ASSERT_EQ(capture.seen.size(), 2u);
    EXPECT_EQ(capture.seen[0].id, KESTO_MESSAGE_FIELD_MISMATCH);
    EXPECT_EQ(capture.seen[1].id, KESTO_MESSAGE_TOO_WIDE);
    // The outer call's report is the thread's last.
    EXPECT_EQ(KestoCLastReport()->id, KESTO_MESSAGE_TOO_WIDE);
}

namespace {

std::string ReadFile(const std::filesystem::path& path) {
    std::string bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
        std::fclose(f);
    }
    return bytes;
}

// A page whose every text needs something of the flags: markup, a
// directive, Chinese that GBK holds and two characters it does not (an
// emoji, and U+20000 of the ideographs past the Basic Multilingual Plane).
struct PageTable {
    const char* title = "<T> & \"Q\"";
    std::vector<const char*> lines = {"align=left", "<i>\xE8\xAF\xB4\xE6\x98\x8E</i>", "ALIGN=RIGHT", "r"};
    std::vector<const char*> fields = {"A\"", "\xE5\x90\x8D"};
    std::vector<const char*> values = {"<script>alert(1)</script>", "\xF0\x9F\x98\x80 \xF0\xA0\x80\x80 \xE4\xB8\xAD"};

    int Write(const std::filesystem::path& page, unsigned flags) const {
        return KestoCExportToHtmlEx(page.c_str(), title, lines.data(), static_cast<ptrdiff_t>(lines.size()),
                                    fields.data(), static_cast<ptrdiff_t>(fields.size()), values.data(),
                                    static_cast<ptrdiff_t>(values.size()), flags);
    }
};

bool HasGbkLocale() {
    locale_t gbk = newlocale(LC_CTYPE_MASK, "zh_CN.GBK", static_cast<locale_t>(0));
    if (gbk) freelocale(gbk);
    return gbk != static_cast<locale_t>(0);
}

}  // namespace

// The flags of the page: escaped texts with the directives still working,
// the page in GBK under a UTF-8 process locale with references for what
// GBK lacks, and the process's and the thread's own locale as they were.
TEST_F(CInterface, HtmlExEscapesAndWritesGbkOnTheThreadAlone) {
    if (!HasGbkLocale()) GTEST_SKIP() << "no zh_CN.GBK locale";
    LocaleScope utf8("C.UTF-8");
    TempDir dir;
    const PageTable table;
    const std::string global = std::setlocale(LC_ALL, nullptr);

    ASSERT_EQ(table.Write(dir / "both.htm", KESTO_C_PAGE_ESCAPE | KESTO_C_PAGE_GBK), 1);
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), global);
    EXPECT_EQ(uselocale(static_cast<locale_t>(0)), LC_GLOBAL_LOCALE);
    const std::string both = ReadFile(dir / "both.htm");
    for (const char* expected : {"&lt;T&gt; &amp; &quot;Q&quot;", "&lt;i&gt;\xCB\xB5\xC3\xF7&lt;/i&gt;", "A&quot;",
                                 "\xC3\xFB", "&lt;script&gt;alert(1)&lt;/script&gt;",
                                 "&#x1F600; &#x20000; \xD6\xD0"})
        EXPECT_NE(both.find(expected), std::string::npos) << expected;
    EXPECT_EQ(both.find("<script>"), std::string::npos);
    // The directives are not shown, and align the lines after them.
    auto rowOf = [&](const std::string& text) {
        const size_t at = both.find(text);
        if (at == std::string::npos) return std::string();
        const size_t start = both.rfind("<TR>", at);
        return both.substr(start, at - start);
    };
    EXPECT_EQ(both.find(">align=left<"), std::string::npos);
    EXPECT_NE(rowOf("&lt;i&gt;").find("<TD align=left vAlign=top"), std::string::npos);
    EXPECT_NE(rowOf(">r<").find("<TD align=right vAlign=top"), std::string::npos);

    // GBK alone passes markup; ESCAPE alone writes in the process's locale.
    ASSERT_EQ(table.Write(dir / "gbk.htm", KESTO_C_PAGE_GBK), 1);
    const std::string gbk = ReadFile(dir / "gbk.htm");
    EXPECT_NE(gbk.find("<script>alert(1)</script>"), std::string::npos);
    EXPECT_NE(gbk.find("<i>\xCB\xB5\xC3\xF7</i>"), std::string::npos);
    ASSERT_EQ(table.Write(dir / "escape.htm", KESTO_C_PAGE_ESCAPE), 1);
    const std::string escape = ReadFile(dir / "escape.htm");
    EXPECT_NE(escape.find("&lt;i&gt;\xE8\xAF\xB4\xE6\x98\x8E&lt;/i&gt;"), std::string::npos);
    EXPECT_NE(escape.find("\xF0\x9F\x98\x80 \xF0\xA0\x80\x80"), std::string::npos);

    // No flag is KestoCExportToHtml itself, byte for byte.
    ASSERT_EQ(table.Write(dir / "none.htm", 0), 1);
    ASSERT_EQ(KestoCExportToHtml((dir / "plain.htm").c_str(), table.title, table.lines.data(),
                                 static_cast<ptrdiff_t>(table.lines.size()), table.fields.data(), 2,
                                 table.values.data(), 2),
              1);
    EXPECT_EQ(ReadFile(dir / "none.htm"), ReadFile(dir / "plain.htm"));

    // A thread with a locale of its own has it back after the call.
    std::thread([&] {
        locale_t own = newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(0));
        ASSERT_NE(own, static_cast<locale_t>(0));
        uselocale(own);
        EXPECT_EQ(table.Write(dir / "thread.htm", KESTO_C_PAGE_ESCAPE | KESTO_C_PAGE_GBK), 1);
        EXPECT_EQ(uselocale(static_cast<locale_t>(0)), own);
        uselocale(LC_GLOBAL_LOCALE);
        freelocale(own);
    }).join();
    EXPECT_EQ(ReadFile(dir / "thread.htm"), both);

    // A flag of neither kind is refused before anything is written.
    EXPECT_EQ(table.Write(dir / "bad.htm", 4), KESTO_C_FAILURE);
    EXPECT_FALSE(std::filesystem::exists(dir / "bad.htm"));
    EXPECT_NE(std::string(KestoCLastReport()->text).find("KESTO_C_PAGE_GBK"), std::string::npos);
}

TEST_F(CInterface, ResultsVersionAndLinesOutOfRange) {
    for (int result : {1, 0, -1, -2, -3, -4, -100, -201, -202, -203, -204, -205, -206, -208, 7, -7}) {
        ASSERT_NE(KestoCResultText(result), nullptr);
        EXPECT_NE(std::string(KestoCResultText(result)), "") << result;
    }
    EXPECT_STREQ(KestoCResultText(12345), "Unknown result.");
    EXPECT_STREQ(KestoCVersion(), "1.0.0.1");
    const char* one[] = {"A"};
    KestoCLines* lines = nullptr;
    ASSERT_EQ(KestoCDrawList(nullptr, one, 1, nullptr, 0, nullptr, 1, &lines), 1);
    // A success leaves an empty report with the call's result.
    EXPECT_EQ(KestoCLastReport()->id, 0);
    EXPECT_EQ(KestoCLastReport()->result, 1);
    EXPECT_STREQ(KestoCLastReport()->text, "");
    const size_t count = KestoCLinesCount(lines);
    for (size_t index : {count, count + 1, SIZE_MAX, SIZE_MAX - 1}) {
        size_t length = 99;
        EXPECT_EQ(KestoCLinesAt(lines, index, &length), nullptr) << index;
        EXPECT_EQ(length, 0u);
    }
    KestoCLinesFree(lines);
}
