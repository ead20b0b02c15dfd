#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <clocale>
#include <cstdint>

#include "frame/app.h"
#include "frame/kesto.h"
#include "platform/file.h"
#include "tests/support.h"

using kesto::test::Array;
using kesto::test::CrLf;
using kesto::test::SourceDir;
using kesto::test::ToGbk;
using kesto::test::LocaleScope;
using kesto::test::MessageCapture;
using kesto::test::ReadBytes;
using kesto::test::TempDir;
using kesto::test::W;
using kesto::test::WriteBytes;

namespace {



struct Export {
    CStringArray fields = Array({"A", "BB"});
    CStringArray values = Array({"1", "22", "333", "4"});
    int Run(const std::filesystem::path& path, LPCWSTR title = _T("T"), int frame = 1, void* unused = nullptr) {
        return KestoExportToTxt(W(path.string()), title, &fields, &values, unused, frame);
    }
};

TEST(TxtExport, WorkedExampleBytes) {
    TempDir dir;
    const std::string golden = CrLf(ReadBytes(SourceDir() / "tests" / "text" / "golden" / "worked_titled_framed.txt"));
    ASSERT_FALSE(golden.empty());
    struct Case {
        const char* locale;
        std::string bytes;
    } cases[] = {{"C.UTF-8", golden}, {"zh_CN.GBK", ToGbk(golden)}};
    for (const auto& c : cases) {
        LocaleScope locale(c.locale);
        ASSERT_TRUE(locale.ok()) << c.locale;
        Export e;
        MessageCapture capture;
        EXPECT_EQ(e.Run(dir / "t.txt"), 1);
        EXPECT_EQ(ReadBytes(dir / "t.txt"), c.bytes) << c.locale;
        EXPECT_TRUE(capture.messages().empty());
    }
    // Under GBK the top-left corner is A9 B0, right after the title block.
    LocaleScope gbk("zh_CN.GBK");
    Export().Run(dir / "t.txt");
    EXPECT_EQ(ReadBytes(dir / "t.txt").substr(3 * 20, 2), "\xA9\xB0");
}

// A host that gives its thread a locale of its own, exports, frees it and
// makes one of another encoding, which takes the freed one's address (as
// the allocator hands it out again): the second file is in the second
// locale's encoding.
TEST(TxtExport, ThreadLocaleMadeAgainAtTheSameAddress) {
    TempDir dir;
    const std::string golden = CrLf(ReadBytes(SourceDir() / "tests" / "text" / "golden" / "worked_titled_framed.txt"));
    // GBK's tables are loaded once beforehand, so that making the GBK
    // locale below allocates its object and little else.
    locale_t loaded = newlocale(LC_CTYPE_MASK, "zh_CN.GBK", static_cast<locale_t>(nullptr));
    ASSERT_NE(loaded, static_cast<locale_t>(nullptr)) << "zh_CN.GBK is not installed (scripts/install-deps makes it)";
    freelocale(loaded);
    Export e;

    locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    ASSERT_NE(utf8, static_cast<locale_t>(nullptr));
    uselocale(utf8);
    EXPECT_EQ(e.Run(dir / "utf8.txt"), 1);
    uselocale(LC_GLOBAL_LOCALE);
    const auto address = reinterpret_cast<uintptr_t>(utf8);
    freelocale(utf8);

    locale_t gbk = newlocale(LC_CTYPE_MASK, "zh_CN.GBK", static_cast<locale_t>(nullptr));
    ASSERT_NE(gbk, static_cast<locale_t>(nullptr));
    // (A sanitizer's allocator holds freed memory back: there the address
    // is new, and only the bytes are checked.)
    if (!kesto::test::kSanitized) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(gbk), address) << "the allocator did not reuse the freed locale";
    }
    uselocale(gbk);
    EXPECT_EQ(e.Run(dir / "gbk.txt"), 1);
    uselocale(LC_GLOBAL_LOCALE);
    freelocale(gbk);

    EXPECT_EQ(ReadBytes(dir / "utf8.txt"), golden);
    EXPECT_EQ(ReadBytes(dir / "gbk.txt"), ToGbk(golden));
}

TEST(TxtExport, LineCountsAndLineEnds) {
    LocaleScope locale("C.UTF-8");
    TempDir dir;
    struct Case {
        std::vector<std::string> values;
        bool titled;
        int frame;
        size_t lines;
    } cases[] = {
        {{"1", "2", "3", "4", "5", "6"}, true, 1, 8 + 2 * 3},
        {{"1", "2", "3", "4", "5", "6"}, false, 0, 1 + 3},
        {{}, true, 1, 8},   // no records: still the caption block
        {{}, false, 0, 1},
    };
    for (const auto& c : cases) {
        Export e;
        e.values = Array(c.values);
        ASSERT_EQ(e.Run(dir / "t.txt", c.titled ? _T("title") : nullptr, c.frame), 1);
        std::string bytes = ReadBytes(dir / "t.txt");
        size_t crlf = 0, lf = 0;
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == '\n') {
                ++lf;
                if (i > 0 && bytes[i - 1] == '\r') ++crlf;
            }
        }
        EXPECT_EQ(lf, c.lines);
        EXPECT_EQ(crlf, c.lines);
        EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    }
}

// The file holds KestoDrawList's lines of the same table, each followed by
// CR LF: titled or not, framed or not, with values of every length (empty,
// Chinese, longer than their caption) and enough records to fill the
// file's buffer many times over.
TEST(TxtExport, FileHoldsTheLayoutsLines) {
    LocaleScope locale("C.UTF-8");
    ASSERT_TRUE(locale.ok());
    TempDir dir;
    std::vector<std::string> values;
    for (int r = 0; r < 3000; ++r) {
        values.push_back(std::to_string(r * 37));
        values.push_back(r % 3 ? "\u4E2D\u6587" + std::string(r % 7, 'x') : "");
        values.push_back(std::string(r % 11, 'v'));
    }
    Export e;
    e.fields = Array({"Code", "\u540D\u79F0", "A"});
    e.values = Array(values);
    for (LPCWSTR title : {static_cast<LPCWSTR>(_T("Title")), static_cast<LPCWSTR>(nullptr)}) {
        for (int frame : {1, 0}) {
            CStringArray lines;
            ASSERT_EQ(KestoDrawList(title, &e.fields, &e.values, nullptr, &lines, frame), 1);
            std::string expected;
            for (INT_PTR i = 0; i < lines.GetSize(); ++i) expected += lines[i].ToUtf8() + "\r\n";
            ASSERT_EQ(e.Run(dir / "t.txt", title, frame), 1);
            EXPECT_EQ(ReadBytes(dir / "t.txt"), expected) << (title ? "titled" : "untitled") << " frame " << frame;
        }
    }
}

TEST(TxtExport, SingleLineReplacesAPresentFile) {
    LocaleScope locale("C.UTF-8");
    TempDir dir;
    WriteBytes(dir / "t.txt", std::string(500, 'o'));
    Export e;
    e.values = Array({});
    ASSERT_EQ(e.Run(dir / "t.txt", nullptr, 0), 1);
    EXPECT_EQ(ReadBytes(dir / "t.txt"), "    A       BB    \r\n");
}

TEST(TxtExport, ValueWithLineFeedAndTheUnreadArgument) {
    LocaleScope locale("C.UTF-8");
    TempDir dir;
    Export e;
    e.fields = Array({"A"});
    e.values = Array({"x\ny"});
    ASSERT_EQ(e.Run(dir / "a.txt", nullptr, 0), 1);
    EXPECT_NE(ReadBytes(dir / "a.txt").find("x\r\ny"), std::string::npos);
    // Whatever the fifth argument holds, the widths are computed.
    int garbage[] = {-7};
    ASSERT_EQ(e.Run(dir / "b.txt", nullptr, 0, garbage), 1);
    ASSERT_EQ(e.Run(dir / "c.txt", nullptr, 0, reinterpret_cast<void*>(uintptr_t{1})), 1);
    EXPECT_EQ(ReadBytes(dir / "a.txt"), ReadBytes(dir / "b.txt"));
    EXPECT_EQ(ReadBytes(dir / "a.txt"), ReadBytes(dir / "c.txt"));
}

// A NUL in a caption or value is one unit of its line like any other: the
// file holds it as a 0 byte, the rest of the line after it and the line's
// CR LF (a write that stopped at the NUL would lose them and run two lines
// together). The file is the one with "#" in the NULs' places, "#" made 0.
TEST(TxtExport, NulIsWrittenWithTheRestOfItsLine) {
    TempDir dir;
    auto withNul = [](const CStringArray& marked) {
        CStringArray out;
        for (INT_PTR i = 0; i < marked.GetSize(); ++i) {
            std::u16string text(marked[i].str());
            std::replace(text.begin(), text.end(), u'#', u'\0');
            out.Add(CString(text));
        }
        return out;
    };
    for (const char* name : {"C.UTF-8", "zh_CN.GBK"}) {
        LocaleScope locale(name);
        ASSERT_TRUE(locale.ok()) << name;
        for (int frame : {1, 0}) {
            Export marked, nul;
            marked.fields = Array({"A#", "BB"});
            marked.values = Array({"1", "#22", "3#3\u4E2D", "4#"});
            nul.fields = withNul(marked.fields);
            nul.values = withNul(marked.values);
            ASSERT_EQ(nul.fields[0].GetLength(), 2);
            ASSERT_EQ(marked.Run(dir / "marked.txt", _T("T"), frame), 1);
            ASSERT_EQ(nul.Run(dir / "nul.txt", _T("T"), frame), 1);
            std::string expected = ReadBytes(dir / "marked.txt");
            ASSERT_EQ(std::count(expected.begin(), expected.end(), '#'), 4);
            std::replace(expected.begin(), expected.end(), '#', '\0');
            const std::string written = ReadBytes(dir / "nul.txt");
            EXPECT_EQ(written, expected) << name << " frame " << frame;
            EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), frame ? 12 : 6) << name << " frame " << frame;
        }
    }
}

TEST(TxtExport, RefusedTableLeavesTheFileAlone) {
    TempDir dir;
    WriteBytes(dir / "t.txt", "keep me");
    Export e;
    e.fields = Array({"A"});
    e.values.RemoveAll();
    e.values.Add(CString(std::u16string(1048570, u'x')));
    MessageCapture capture;
    EXPECT_EQ(e.Run(dir / "t.txt"), 0);
    EXPECT_EQ(ReadBytes(dir / "t.txt"), "keep me");
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_EQ(capture.messages()[0].text, "???");
}

TEST(TxtExport, MissingFolderIsReported) {
    TempDir dir;
    std::string path = (dir / "no such folder").string() + "\\t.txt";
    MessageCapture capture;
    AFX_MODULE_STATE* during = nullptr;
    capture.onMessage = [&] { during = AfxGetModuleState(); };
    Export e;
    EXPECT_EQ(e.Run(path), 0);
    ASSERT_EQ(capture.messages().size(), 1u);
    const auto& m = capture.messages()[0];
    EXPECT_NE(m.text.find(path), std::string::npos) << m.text;
    EXPECT_NE(m.text.find("folder"), std::string::npos) << m.text;
    EXPECT_EQ(m.style, MB_OK);
    EXPECT_EQ(m.caption, "KestoRudezoDoro18");
    // The nested layout call has returned; the text export still runs in the
    // library's state when it reports.
    EXPECT_EQ(during, AfxGetStaticModuleState());
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(TxtExport, FileHeldByAnotherOpen) {
    TempDir dir;
    CString path = W((dir / "t.txt").string());
    CStdioFile holder;
    ASSERT_TRUE(holder.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::typeText));
    holder.WriteString(_T("the other writer"));
    holder.Flush();

    MessageCapture capture;
    Export e;
    EXPECT_EQ(KestoExportToTxt(path, nullptr, &e.fields, &e.values, nullptr, 1), 0);
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_NE(capture.messages()[0].text.find("used by another program"), std::string::npos);
    holder.Close();
    EXPECT_EQ(ReadBytes(dir / "t.txt"), "the other writer");
}

TEST(TxtExport, MissingArgumentsOrNoColumns) {
    TempDir dir;
    MessageCapture capture;
    Export e;
    CStringArray none;
    EXPECT_EQ(KestoExportToTxt(nullptr, nullptr, &e.fields, &e.values, nullptr, 1), 0);
    EXPECT_EQ(KestoExportToTxt(W((dir / "t").string()), nullptr, nullptr, &e.values, nullptr, 1), 0);
    EXPECT_EQ(KestoExportToTxt(W((dir / "t").string()), nullptr, &e.fields, nullptr, nullptr, 1), 0);
    EXPECT_EQ(KestoExportToTxt(W((dir / "t").string()), nullptr, &none, &e.values, nullptr, 1), 0);
    EXPECT_TRUE(capture.messages().empty());
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
