// The identity of each message, as a handler set with
// KestoSetMessageHandlerEx receives it, beside the text that a handler of
// the older form still receives unchanged; and the reports that are no
// message box, which only the newer form is told of.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "frame/kesto.h"
#include "platform/detail/msgbox.h"
#include "platform/file.h"
#include "platform/posix/place.h"
#include "tests/support.h"

using kesto::test::Array;
using kesto::test::MessageCapture;
using kesto::test::TempDir;
using kesto::test::W;

namespace {

struct Told {
    int id;
    std::string text;
    std::string path;
    LONG code;
    int error;
    int step;
    int result;
    std::string english;
};

// Everything a handler of the newer form is told while it lives.
class ToldCapture {
public:
    // The object's address is the handler's context, so it must not move while registered. If a
    // handler of the older form was in force the exchange gives null, and the destructor handing
    // that null back sets the default handler.
    ToldCapture() { previous_ = KestoSetMessageHandlerEx(&Record, this); }
    ~ToldCapture() { KestoSetMessageHandlerEx(previous_, nullptr); }
    const std::vector<Told>& told() const { return told_; }

private:
    static int Record(const KestoMessageInfo* info, void* self) {
        static_cast<ToldCapture*>(self)->told_.push_back(
            {info->id, CString(info->text).ToUtf8(), info->path ? CString(info->path).ToUtf8() : std::string(),
             info->code, info->error, info->step, info->result, CString(info->english).ToUtf8()});
        return IDOK;
    }
    KestoMessageHandlerEx previous_;
    std::vector<Told> told_;
};

std::vector<std::string> Repeat(const std::string& text, size_t count) { return std::vector<std::string>(count, text); }

struct Case {
    const char* name;
    std::function<void(const TempDir&)> call;
    int id;
    const char* text;  // the start of the text
    bool hasPath;
    int result;
};

}  // namespace

TEST(MessageIdentity, EachMessageIsKnownByItsIdAndItsTextIsUnchanged) {
    TempDir dir;
    const std::vector<Case> cases = {
        {"too wide", [](const TempDir&) {
             CStringArray fields = Array({"A"}), values, lines;
             int widths[] = {KESTO_LAYOUT_WIDTH_LIMIT - 2};
             KestoDrawList(nullptr, &fields, &values, widths, &lines, 1);
         }, KESTO_MESSAGE_TOO_WIDE, "???", false, 0},
        {"text file not opened", [](const TempDir& d) {
             CStringArray fields = Array({"A"}), values;
             KestoExportToTxt(W((d / "missing" / "t.txt").string()), nullptr, &fields, &values, nullptr, 1);
         }, KESTO_MESSAGE_OPEN_FAILED, "The file", true, 0},
        {"mismatch", [](const TempDir& d) {
             CStringArray fields = Array({"A", "B"}), values = Array({"1"});
             KestoExportToExcel(W((d / "m.xlsx").string()), &fields, &values, nullptr, nullptr, 0, 0);
         }, KESTO_MESSAGE_FIELD_MISMATCH, "字段数与值数目不是一一对应!", false, -1},
        {"too large", [](const TempDir& d) {
             CStringArray fields = Array(Repeat("C", KESTO_WORKBOOK_MAX_COLUMNS + 1)), values;
             KestoExportToExcel(W((d / "l.xlsx").string()), &fields, &values, nullptr, nullptr, 0, 0);
         }, KESTO_MESSAGE_TABLE_TOO_LARGE, "列数必须小于512,行数必须小于64000", false, -2},
        {"in use", [](const TempDir& d) {
             // A text output file holds the target exclusively while open.
             CStdioFile held;
             ASSERT_TRUE(held.Open(W((d / "held.xlsx").string()), CFile::modeCreate | CFile::modeWrite | CFile::typeText));
             CStringArray fields = Array({"A"}), values = Array({"1"});
             KestoExportToExcel(W((d / "held.xlsx").string()), &fields, &values, nullptr, nullptr, 0, 0);
         }, KESTO_MESSAGE_TARGET_IN_USE, "文件", true, -100},
    };
    for (const Case& c : cases) {
        std::vector<Told> told;
        {
            ToldCapture capture;
            c.call(dir);
            told = capture.told();
        }
        ASSERT_EQ(told.size(), 1u) << c.name;
        EXPECT_EQ(told[0].id, c.id) << c.name;
        EXPECT_EQ(told[0].text.rfind(c.text, 0), 0u) << c.name << ": " << told[0].text;
        EXPECT_EQ(!told[0].path.empty(), c.hasPath) << c.name;
        EXPECT_EQ(told[0].result, c.result) << c.name;
        EXPECT_EQ(told[0].english, CString(kesto::EnglishText(c.id)).ToUtf8()) << c.name;
        EXPECT_NE(told[0].english, "") << c.name;
        // The thread keeps it as its last report until its next export.
        EXPECT_EQ(kesto::LastReport().id, c.id) << c.name;
        EXPECT_EQ(CString(kesto::LastReport().text).ToUtf8(), told[0].text) << c.name;
        // A handler of the older form gets the same text.
        MessageCapture plain;
        c.call(dir);
        ASSERT_EQ(plain.messages().size(), 1u) << c.name;
        EXPECT_EQ(plain.messages()[0].text, told[0].text) << c.name;
    }
}

TEST(MessageIdentity, AnExportThatSucceedsLeavesNoReport) {
    CStringArray fields = Array({"A"}), values, lines;
    int widths[] = {KESTO_LAYOUT_WIDTH_LIMIT};
    {
        MessageCapture quiet;
        EXPECT_EQ(KestoDrawList(nullptr, &fields, &values, widths, &lines, 1), 0);
    }
    EXPECT_EQ(kesto::LastReport().id, KESTO_MESSAGE_TOO_WIDE);
    EXPECT_EQ(KestoDrawList(nullptr, &fields, &values, nullptr, &lines, 1), 1);
    EXPECT_EQ(kesto::LastReport().id, KESTO_MESSAGE_OTHER);
    EXPECT_EQ(CString(kesto::LastReport().text).ToUtf8(), "");
    // A host's own message is none of the library's reports.
    {
        MessageCapture quiet;
        AfxMessageBox(_T("the host's"));
    }
    EXPECT_EQ(kesto::LastReport().id, KESTO_MESSAGE_OTHER);
}

TEST(MessageIdentity, AnOpenFailureNamesItsFileAndCode) {
    TempDir dir;
    kesto::test::WriteBytes(dir / "page.htm", "");
    // The first image cannot be made: a file stands where its folder should.
    CStringArray fields = Array({"A"}), values, lines;
    ToldCapture capture;
    EXPECT_EQ(KestoExportToHtml(W((dir / "page.htm" / "r.htm").string()), nullptr, &lines, &fields, &values), 0);
    ASSERT_EQ(capture.told().size(), 1u);
    const Told& told = capture.told()[0];
    EXPECT_EQ(told.id, KESTO_MESSAGE_OPEN_FAILED);
    // The library names it as it formed it: the page's folder with every
    // separator a backslash.
    std::string expected = (dir / "page.htm").string() + "/archcorn.gif";
    // The folder's own separators change too: /tmp/a/page.htm/archcorn.gif becomes
    // \tmp\a\page.htm\archcorn.gif.
    for (char& c : expected) c = c == '/' ? '\\' : c;
    EXPECT_EQ(told.path, expected);
    EXPECT_EQ(told.code, ERROR_PATH_NOT_FOUND);
}

TEST(MessageIdentity, AFailedSaveReportsItsStepAndErrnoWithoutABox) {
    TempDir dir;
    // Nothing reads from this fifo, so an ordinary blocking open for writing would hang the test.
    // The export has to see that the target is no regular file before it gets that far.
    mkfifo((dir / "fifo.xlsx").c_str(), 0644);
    kesto::test::WriteBytes(dir / "plain", "");
    struct SaveCase {
        std::string target;
        int step;
        // 0 where the target is refused for its kind, with no errno to report.
        int error;
    } cases[] = {
        {(dir / "missing" / "x.xlsx").string(), KESTO_SAVE_STEP_FOLDER, ENOENT},
        {(dir / "plain" / "x.xlsx").string(), KESTO_SAVE_STEP_FOLDER, ENOTDIR},
        {(dir / "fifo.xlsx").string(), KESTO_SAVE_STEP_NOT_REGULAR, 0},
        {"/dev/null", KESTO_SAVE_STEP_NOT_REGULAR, 0},
    };
    for (const SaveCase& c : cases) {
        CStringArray fields = Array({"A"}), values = Array({"1"});
        ToldCapture capture;
        EXPECT_EQ(KestoExportToExcel(W(c.target), &fields, &values, nullptr, nullptr, 0, 0), -100) << c.target;
        ASSERT_EQ(capture.told().size(), 1u) << c.target;
        const Told& told = capture.told()[0];
        EXPECT_EQ(told.id, KESTO_MESSAGE_AUTOMATION_FAILED) << c.target;
        EXPECT_EQ(told.step, c.step) << c.target;
        EXPECT_EQ(told.error, c.error) << c.target;
        EXPECT_TRUE(KESTO_IS_SAVE_FAILURE_CODE(told.code)) << c.target;
        EXPECT_EQ(told.text.rfind("The workbook cannot be saved: ", 0), 0u) << told.text;
    }
}

// Every flush of a folder fails with EIO while it lives.
class FailingFolderFlush {
public:
    FailingFolderFlush() {
        saved_ = kesto::posix::Calls();
        kesto::posix::Calls().fsync = [](int fd) {
            struct stat st {};
            if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
                errno = EIO;
                return -1;
            }
            return saved_.fsync(fd);
        };
    }
    ~FailingFolderFlush() { kesto::posix::Calls() = saved_; }

private:
    static inline kesto::posix::FileCalls saved_{};
};

// The folder's flush fails once a new file is in place: the file stays,
// whole, and the call fails without a box. The workbook's report names the
// step and errno; the image's names the image and its error code.
TEST(MessageIdentity, AFailedFolderFlushFailsTheCallWithTheFileInPlace) {
    TempDir dir;
    CStringArray fields = Array({"A"}), values = Array({"1"}), lines;
    const struct {
        const char* name;
        std::function<int()> call;
        int result, id;
        LONG code;
        int step, error;
        const char *placed, *start;  // the file put in place, how it starts
    } cases[] = {
        {"book.xlsx",
         [&] { return KestoExportToExcel(W((dir / "book.xlsx").string()), &fields, &values, nullptr, nullptr, 0, 0); },
         -100, KESTO_MESSAGE_AUTOMATION_FAILED, KESTO_SAVE_FAILURE_CODE(KESTO_SAVE_STEP_FOLDER_FLUSH, EIO),
         KESTO_SAVE_STEP_FOLDER_FLUSH, EIO, "book.xlsx", "PK"},
        {"page.htm", [&] { return KestoExportToHtml(W((dir / "page.htm").string()), nullptr, &lines, &fields, &values); },
         0, KESTO_MESSAGE_WRITE_FAILED, ERROR_WRITE_FAULT, KESTO_SAVE_STEP_NONE, 0, "archcorn.gif", "GIF"},
    };
    for (const auto& c : cases) {
        ToldCapture capture;
        int result;
        {
            FailingFolderFlush failing;
            result = c.call();
        }
        EXPECT_EQ(result, c.result) << c.name;
        ASSERT_EQ(capture.told().size(), 1u) << c.name;
        const Told& told = capture.told()[0];
        EXPECT_EQ(told.id, c.id) << c.name;
        EXPECT_EQ(told.code, c.code) << c.name << ": " << told.text;
        if (c.step != KESTO_SAVE_STEP_NONE) {
            EXPECT_EQ(told.step, c.step) << c.name;
            EXPECT_EQ(told.error, c.error) << c.name;
        } else {
            EXPECT_NE(told.path.find(c.placed), std::string::npos) << told.path;
        }
        EXPECT_EQ(kesto::test::ReadBytes(dir / c.placed).rfind(c.start, 0), 0u) << c.name << ": not the new file";
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "page.htm"));
}

// The same failure as the missing folder in the test above: with an older handler in force, the
// result of -100 is the only sign of it checked here.
TEST(MessageIdentity, ReportsReachNoHandlerOfTheOlderForm) {
    TempDir dir;
    CStringArray fields = Array({"A"}), values = Array({"1"});
    MessageCapture plain;
    EXPECT_EQ(KestoExportToExcel(W((dir / "missing" / "x.xlsx").string()), &fields, &values, nullptr, nullptr, 0, 0),
              -100);
    EXPECT_TRUE(plain.messages().empty());
}

TEST(MessageIdentity, HandlersOfBothFormsReplaceEachOther) {
    auto plainHandler = [](LPCWSTR, LPCWSTR, UINT, void*) { return IDOK; };
    auto toldHandler = [](const KestoMessageInfo*, void*) { return IDOK; };
    KestoMessageHandler plain = plainHandler;
    KestoMessageHandlerEx told = toldHandler;
    // Each setter returns the former handler only if it was of the setter's own form, and null if
    // the other form was in force. The six exchanges therefore give the default, null, null, null,
    // told and the default, and the last one leaves the default set.
    KestoMessageHandler defaultHandler = KestoSetMessageHandler(plain, nullptr);
    EXPECT_NE(defaultHandler, nullptr);
    // The newer form replaces the older one, which is then no longer set.
    EXPECT_EQ(KestoSetMessageHandlerEx(told, nullptr), nullptr);
    EXPECT_EQ(KestoSetMessageHandler(plain, nullptr), nullptr);
    EXPECT_EQ(KestoSetMessageHandlerEx(told, nullptr), nullptr);
    EXPECT_EQ(KestoSetMessageHandlerEx(nullptr, nullptr), told);
    // Null restored the default, which is of the older form.
    EXPECT_EQ(KestoSetMessageHandler(nullptr, nullptr), defaultHandler);
}

TEST(Facts, SaveFailureCodesCarryTheirStepAndErrno) {
    for (int step : {KESTO_SAVE_STEP_LINK, KESTO_SAVE_STEP_WRITE, KESTO_SAVE_STEP_CHANGED}) {
        // 0 and 255 are the ends of the range checked: each errno must come back whole, without
        // disturbing the step packed beside it.
        for (int error : {0, ENOSPC, EFBIG, EDQUOT, 255}) {
            const int code = KESTO_SAVE_FAILURE_CODE(step, error);
            EXPECT_LT(code, 0);
            EXPECT_TRUE(KESTO_IS_SAVE_FAILURE_CODE(code));
            EXPECT_EQ(KESTO_SAVE_FAILURE_STEP(code), step);
            EXPECT_EQ(KESTO_SAVE_FAILURE_ERRNO(code), error);
        }
    }
    // 256 is one past that range and reads back as 0, not as some other errno.
    EXPECT_EQ(KESTO_SAVE_FAILURE_ERRNO(KESTO_SAVE_FAILURE_CODE(KESTO_SAVE_STEP_WRITE, 256)), 0);
    // The server's other errors, and the system's, are no save failures.
    for (unsigned code : {0x800A03ECu, 0x80020009u, 0x80004005u, 0u}) EXPECT_FALSE(KESTO_IS_SAVE_FAILURE_CODE(code));
}
