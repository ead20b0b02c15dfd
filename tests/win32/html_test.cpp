// The HTML export through the built DLL under Wine: the page's bytes in
// code page 936 and the ten images written from the module's real
// resources, and the open-failure report of an image file held by another
// program.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "tests/support.h"
#include "tests/win32/boxes.h"
#include "tests/win32/library.h"

#ifdef KESTO_HAS_HTML_EXPORT

using kesto::test::Array;
using kesto::test::BoxCapture;
using kesto::test::CrLf;
using kesto::test::ExportToHtmlFn;
using kesto::test::Library;
using kesto::test::ReadBytes;
using kesto::test::TempDir;
using kesto::test::W;

namespace {

std::string SourceFile(const std::string& relative) { return ReadBytes(kesto::test::SourceDir() / relative); }


const char* const kImageFiles[] = {"archcorn.gif", "bot.gif",       "btailtop.gif", "lend.gif",  "dezuroda.duz",
                                   "rend.gif",     "rhshadow.gif",  "seperator.gif", "space.gif", "toparch.gif"};

class Html : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(library.module(), nullptr);
        html = library.Get<ExportToHtmlFn>("KestoExportToHtml");
        ASSERT_NE(html, nullptr);
        saved = std::setlocale(LC_ALL, nullptr);
        ASSERT_NE(std::setlocale(LC_ALL, ".936"), nullptr);
    }
    void TearDown() override { std::setlocale(LC_ALL, saved.c_str()); }
    Library library;
    ExportToHtmlFn html = nullptr;
    std::string saved;
    TempDir dir;
};

// The table of the report's golden page (tests/html/golden/report.htm).
TEST_F(Html, GoldenPageAndImagesFromTheModulesResources) {
    const std::string golden = SourceFile("tests/html/golden/report.htm");
    ASSERT_FALSE(golden.empty());
    CString title = W("月报 <i>100%</i>");
    CStringArray lines = Array({"第一行  ", "ALIGN=Left \t", "  left & <b>bold</b>", "", " align=left", "align=left",
                                "Align=RIGHT", "   ", "最后 %s %%"});
    CStringArray fields = Array({"编号", "Name  ", "  "});
    CStringArray values = Array({"001", "张伟 ", "%s", "002", "", "100%%", "x"});
    BoxCapture boxes;
    // Forward slashes separate folders as backslashes do.
    std::wstring path = dir.path().wstring() + L"/report.htm";
    ASSERT_EQ(html(path.c_str(), title, &lines, &fields, &values), 1);
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(ReadBytes(dir / "report.htm"), kesto::test::ToGbk(CrLf(golden)));
    for (const char* file : kImageFiles)
        EXPECT_EQ(ReadBytes(dir / file), SourceFile(std::string("res/") + file)) << file;
    // Each image was moved to its name: no temporary file is left beside them.
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        ++files;
        EXPECT_NE(entry.path().filename().wstring().rfind(L".~", 0), 0u) << entry.path().filename().string();
    }
    EXPECT_EQ(files, 11u);
}

TEST_F(Html, MissingFolderReportsTheFirstImage) {
    const std::filesystem::path folder = dir / "missing";
    CStringArray lines, fields = Array({"A"}), values = Array({"1"});
    BoxCapture boxes;
    EXPECT_EQ(html((folder / "r.htm").wstring().c_str(), L"T", &lines, &fields, &values), 0);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    // The image file's open failure, in the system's words, naming its path.
    EXPECT_NE(boxes.boxes()[0].text.find(L"\"" + folder.wstring() + L"\\archcorn.gif\""), std::wstring::npos)
        << CString(boxes.boxes()[0].text.c_str()).ToUtf8();
    EXPECT_EQ(boxes.boxes()[0].caption, L"KestoRudezoDoro18");
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(Html, PresentImagesAreLeftAlone) {
    // A file and a folder stand at two images' paths: both count as
    // present; the other eight are written.
    kesto::test::WriteBytes(dir / "bot.gif", "not an image");
    std::filesystem::create_directory(dir / "space.gif");
    CStringArray lines, fields = Array({"A"}), values;
    ASSERT_EQ(html((dir / "r.htm").wstring().c_str(), nullptr, &lines, &fields, &values), 1);
    EXPECT_EQ(ReadBytes(dir / "bot.gif"), "not an image");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "space.gif"));
    for (const char* file : kImageFiles) {
        if (std::string(file) == "bot.gif" || std::string(file) == "space.gif") continue;
        EXPECT_EQ(ReadBytes(dir / file), SourceFile(std::string("res/") + file)) << file;
    }
}

// Wide white space ends a text as ASCII white space does, and an ideograph
// does not, row after row (U+3000 and U+4E00 take turns at the end of a
// column's texts); the page is in code page 936.
TEST_F(Html, TrailingWideSpacesAreTrimmed) {
    CStringArray lines, fields = Array({"A", "B"});
    CStringArray values = Array({"a\u3000", "\u4E00", "b\u4E00\u3000", "\u3000\u4E00", "c\u3000 \u3000", "\u3000"});
    ASSERT_EQ(html((dir / "r.htm").wstring().c_str(), nullptr, &lines, &fields, &values), 1);
    const std::string page = ReadBytes(dir / "r.htm");
    for (const char* shown : {"a", "\xD2\xBB", "b\xD2\xBB", "\xA1\xA1\xD2\xBB", "c", "&nbsp"})
        EXPECT_NE(page.find(std::string("<FONT SIZE=2>") + shown + "</FONT>"), std::string::npos) << shown;
}

}  // namespace

#endif  // KESTO_HAS_HTML_EXPORT
