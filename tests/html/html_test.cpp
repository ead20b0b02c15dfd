// The HTML report: the page byte for byte, its pieces, the description
// directives, and the images beside it (folder rules, files left alone,
// failures), plus the resource lookup the images come from.
#include <gtest/gtest.h>
#include <iconv.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <set>

#include <cstdint>
#include <cstdlib>

#include "frame/app.h"
#include "frame/kesto.h"
#include "frame/textfile.h"
#include "html/report.h"
#include "platform/detail/resource.h"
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
namespace fs = std::filesystem;

namespace {



// The ten images as the report names them, with the sizes the markup
// expects, in the order they are written.
struct ImageSize {
    const char* name;
    int width, height;
};
const ImageSize kImages[] = {
    {"archcorn.gif", 9, 8}, {"bot.gif", 1, 24},       {"btailtop.gif", 40, 18},  {"lend.gif", 10, 8},
    {"dezuroda.duz", 320, 72}, {"rend.gif", 8, 8},    {"rhshadow.gif", 22, 1},   {"seperator.gif", 6, 1},
    {"space.gif", 1, 1},    {"toparch.gif", 26, 16},
};

// The table of the golden page: a title with markup and a percent sign,
// both directives (one in another case, one with trailing blanks), an
// ordinary line that only looks like a directive, empty items, and values
// holding "%s" and "%%"; the seventh value is surplus.
struct GoldenTable {
    CString title = W("月报 <i>100%</i>");
    CStringArray lines = Array({"第一行  ", "ALIGN=Left \t", "  left & <b>bold</b>", "", " align=left", "align=left",
                                "Align=RIGHT", "   ", "最后 %s %%"});
    CStringArray fields = Array({"编号", "Name  ", "  "});
    CStringArray values = Array({"001", "张伟 ", "%s", "002", "", "100%%", "x"});
};

// A text output file that records every WriteString it is given.
class RecordingFile : public CStdioFile {
public:
    using CStdioFile::WriteString;
    void WriteString(LPCWSTR text) override {
        pieces.push_back(CString(text).ToUtf8());
        CStdioFile::WriteString(text);
    }
    void WriteString(std::initializer_list<CString::View> parts) override {
        CString joined;
        for (const CString::View part : parts) joined.Append(part.data(), static_cast<int>(part.size()));
        pieces.push_back(joined.ToUtf8());
        CStdioFile::WriteString(parts);
    }
    std::vector<std::string> pieces;
};

int Export(const fs::path& path, LPCWSTR title, CStringArray& lines, CStringArray& fields, CStringArray& values) {
    return KestoExportToHtml(W(path.string()), title, &lines, &fields, &values);
}

// The alignment of each description row of a written page, in order.
std::vector<std::string> DescriptionAlignments(const std::string& page) {
    std::vector<std::string> found;
    const std::string marker = "<TD align=";
    const std::string tail = " vAlign=top width=\"97%\">";
    for (size_t at = page.find(marker); at != std::string::npos; at = page.find(marker, at + 1)) {
        size_t end = page.find(tail, at);
        if (end == std::string::npos) continue;
        std::string value = page.substr(at + marker.size(), end - at - marker.size());
        if (value.find(' ') == std::string::npos) found.push_back(value);
    }
    return found;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// What the images left in `dir`, after WriteReportImages gave `result` and
// showed `messages`: the failed image (the first one missing, or "-") on
// the first line, then one line per fault. Only whole images may stand
// there (and a file named "filler"), no temporary file; after a failure
// the images before the failed one stand, none after it, and at most one
// message, naming the failed image (a file that could not be created shows
// its error; a failed write shows nothing).
std::string Look(const fs::path& dir, int result, const std::vector<kesto::test::Message>& messages) {
    std::string faults;
    std::set<std::string> present;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name == "filler") continue;
        present.insert(name);
        const ImageSize* image = nullptr;
        for (const auto& known : kImages) {
            if (name == known.name) image = &known;
        }
        if (!image) {
            faults += "a file that is no image: " + name + "\n";
        } else if (ReadBytes(entry.path()) != ReadBytes(SourceDir() / "res" / name)) {
            faults += "a broken image: " + name + " of " + std::to_string(fs::file_size(entry.path())) + " bytes\n";
        }
    }
    std::string failed = "-";
    for (const auto& image : kImages) {
        if (!present.count(image.name)) {
            failed = image.name;
            break;
        }
    }
    bool after = false;
    for (const auto& image : kImages) {
        if (image.name == failed) after = true;
        else if (after && present.count(image.name))
            faults += std::string("written after the failure: ") + image.name + "\n";
    }
    if (result != (failed == "-" ? 1 : 0)) faults += "result " + std::to_string(result) + "\n";
    if (failed == "-") {
        if (!messages.empty()) faults += "a message without a failure: " + messages[0].text + "\n";
    } else if (messages.size() > 1) {
        faults += std::to_string(messages.size()) + " messages\n";
    } else if (!messages.empty() && messages[0].text.find(failed) == std::string::npos) {
        faults += "the message names another file: " + messages[0].text + "\n";
    }
    return failed + "\n" + faults;
}

TEST(HtmlReport, GoldenPageUnderGbk) {
    LocaleScope locale("zh_CN.GBK");
    ASSERT_TRUE(locale.ok()) << "the zh_CN.GBK locale is not installed";
    const std::string golden = ReadBytes(SourceDir() / "tests" / "html" / "golden" / "report.htm");
    ASSERT_FALSE(golden.empty());
    ASSERT_EQ(golden.find('\r'), std::string::npos) << "the golden page is kept with LF line ends";
    TempDir dir;
    GoldenTable t;
    MessageCapture capture;
    ASSERT_EQ(Export(dir / "report.htm", t.title, t.lines, t.fields, t.values), 1);
    const std::string page = ReadBytes(dir / "report.htm");
    EXPECT_EQ(page, ToGbk(CrLf(golden)));
    EXPECT_TRUE(capture.messages().empty());
    // The charset the page declares is the one it is written in.
    EXPECT_NE(page.find("charset=gb2312"), std::string::npos);
    EXPECT_NE(page.find(ToGbk("张伟")), std::string::npos);
}

TEST(HtmlReport, EveryPieceIsOneWriteString) {
    LocaleScope locale("C.UTF-8");
    TempDir dir;
    struct Case {
        std::vector<std::string> lines, fields, values;
        size_t written;  // description lines that give a row
        size_t rows;
    } cases[] = {
        {{"a", "align=left", "b", "ALIGN=RIGHT  "}, {"A", "B", "C"}, {"1", "2", "3", "4", "5", "6", "7"}, 2, 2},
        {{}, {"A"}, {}, 0, 0},
        {{"align=left", "align=right"}, {"A", "B"}, {"1"}, 0, 0},
        {{"", " align=left"}, {"A", "B"}, {"1", "2", "3", "4", "5", "6"}, 2, 3},
    };
    for (const auto& c : cases) {
        CStringArray lines = Array(c.lines), fields = Array(c.fields), values = Array(c.values);
        RecordingFile file;
        ASSERT_TRUE(file.Open(W((dir / "page.htm").string()), kesto::kTextOutputMode));
        kesto::html::WriteReportPage(file, _T("T"), lines, fields, values);
        file.Close();
        const size_t f = c.fields.size();
        EXPECT_EQ(file.pieces.size(), 3 + c.written + 2 + f + c.rows * (f + 2) + 2) << c.lines.size();

        // The pieces are the page, in order; each ends its last line.
        std::string joined;
        for (const auto& piece : file.pieces) {
            joined += piece;
            EXPECT_EQ(piece.substr(piece.size() - 2), "\r\n");
        }
        EXPECT_EQ(joined, ReadBytes(dir / "page.htm"));

        // The same page comes from the export.
        ASSERT_EQ(Export(dir / "export.htm", _T("T"), lines, fields, values), 1);
        EXPECT_EQ(ReadBytes(dir / "export.htm"), joined);
        EXPECT_EQ(Count(joined, "<TR>\r\n<TD BGCOLOR=#f7f7e7>"), c.rows);
    }
}

TEST(HtmlReport, AlignmentDirectives) {
    LocaleScope locale("C.UTF-8");
    TempDir dir;
    struct Case {
        std::vector<std::string> lines;
        std::vector<std::string> alignments;
    } cases[] = {
        {{"a", "b"}, {"right", "right"}},
        {{"align=left", "a", "b", "align=right", "c"}, {"left", "left", "right"}},
        {{"align=left", "align=left", "a"}, {"left"}},           // two in a row act as one
        {{"ALIGN=Left   ", "a"}, {"left"}},                      // trailing blanks trimmed
        {{" align=left", "a"}, {"right", "right"}},             // a leading blank: text
        {{"align=right", "a", "align=left", "align=right", "b"}, {"right", "right"}},
        {{"align=left", "align=right"}, {}},
    };
    CStringArray fields = Array({"A"}), values;
    for (const auto& c : cases) {
        CStringArray lines = Array(c.lines);
        ASSERT_EQ(Export(dir / "p.htm", nullptr, lines, fields, values), 1);
        const std::string page = ReadBytes(dir / "p.htm");
        EXPECT_EQ(DescriptionAlignments(page), c.alignments) << c.lines[0];
        if (c.alignments.empty()) {
            // The description-table start is followed at once by the separator.
            EXPECT_NE(page.find("<TBODY>\r\n<TR>\r\n<TD height=1 width=\"3%\">"), std::string::npos);
        }
    }
}

TEST(HtmlReport, TitlesAndFillers) {
    LocaleScope locale("C.UTF-8");
    TempDir dir;
    struct Case {
        LPCWSTR title;
        std::string shown;
    } cases[] = {
        {nullptr, "&nbsp"},
        {_T(""), "&nbsp"},
        {_T("   "), "   "},  // not trimmed
        {_T("a%sb%%"), "a%sb%%"},
    };
    CStringArray lines = Array({" \t"}), fields = Array({"", "  x  "}), values = Array({"", "  lead", "\t"});
    for (const auto& c : cases) {
        ASSERT_EQ(Export(dir / "p.htm", c.title, lines, fields, values), 1);
        const std::string page = ReadBytes(dir / "p.htm");
        EXPECT_NE(page.find("<TITLE>" + c.shown + "</TITLE>"), std::string::npos) << c.shown;
        EXPECT_NE(page.find("<B>" + c.shown + "</B></FONT></DIV></TD>"), std::string::npos) << c.shown;
        EXPECT_NE(page.find("<font size=\"2\">&nbsp</font>"), std::string::npos);
        EXPECT_NE(page.find("SIZE=2>&nbsp</B>"), std::string::npos);
        EXPECT_NE(page.find("SIZE=2>  x</B>"), std::string::npos);
        EXPECT_NE(page.find("<FONT SIZE=2>&nbsp</FONT>"), std::string::npos);
        EXPECT_NE(page.find("<FONT SIZE=2>  lead</FONT>"), std::string::npos);
        // One record: the third value is surplus.
        EXPECT_EQ(Count(page, "<TD BGCOLOR=#f7f7e7>"), 2u);
    }
}

// Wide white space ends a text as ASCII white space does, and an ideograph
// does not, row after row: U+3000 and U+4E00 take turns at the end of a
// column's texts (and share a slot of the page's memory of answers).
TEST(HtmlReport, TrailingWideSpacesAreTrimmed) {
    LocaleScope locale("C.UTF-8");
    TempDir dir;
    CStringArray fields = Array({"A", "B"});
    CStringArray values = Array({"a\u3000", "\u4E00", "b\u4E00\u3000", "\u3000\u4E00", "c\u2003 \u3000", "\u3000"});
    ASSERT_EQ(Export(dir / "p.htm", nullptr, fields, fields, values), 1);
    const std::string page = ReadBytes(dir / "p.htm");
    for (const char* shown : {"a", "\u4E00", "b\u4E00", "\u3000\u4E00", "c", "&nbsp"})
        EXPECT_NE(page.find(std::string("<FONT SIZE=2>") + shown + "</FONT>"), std::string::npos) << shown;
}

// A NUL in a text ends what its "%s" shows of it, and nothing more: the
// page is the page of the texts cut there, every template whole. (Trimming
// and the filler look at the whole text, so a text that is only a NUL and
// more shows as nothing, not as the filler.)
TEST(HtmlReport, NulEndsATextNotItsTemplate) {
    LocaleScope locale("C.UTF-8");
    TempDir dir;
    auto withNul = [](const char* before, const char* after) {
        return W(before) + CString(_T("\0"), 1) + W(after);
    };
    auto array = [](std::vector<CString> texts) {
        CStringArray out;
        for (const CString& text : texts) out.Add(text);
        return out;
    };
    const WCHAR title[] = _T("Ti\0tle");
    CStringArray lines = array({withNul("line", "hidden"), W("align=left"), withNul("left", "</TD>")});
    CStringArray fields = array({withNul("A", "B"), W("C")});
    CStringArray values = array({withNul("ab", "cd"), withNul("x", "  "), W("1"), withNul("", "gone")});
    ASSERT_EQ(Export(dir / "nul.htm", title, lines, fields, values), 1);

    CStringArray cutLines = Array({"line", "align=left", "left"}), cutFields = Array({"A", "C"}),
                 cutValues = Array({"ab", "x", "1", "&nbsp"});
    ASSERT_EQ(Export(dir / "cut.htm", _T("Ti"), cutLines, cutFields, cutValues), 1);
    std::string page = ReadBytes(dir / "nul.htm");
    EXPECT_EQ(page.find('\0'), std::string::npos);
    EXPECT_NE(page.find("<FONT SIZE=2>ab</FONT></TD>\r\n"), std::string::npos);
    EXPECT_NE(page.find("<TITLE>Ti</TITLE>\r\n"), std::string::npos);
    // The cut page but for the last value, which shows as nothing.
    std::string cut = ReadBytes(dir / "cut.htm");
    const std::string filler = "<FONT SIZE=2>&nbsp</FONT>";
    ASSERT_NE(cut.rfind(filler), std::string::npos);
    cut.replace(cut.rfind(filler), filler.size(), "<FONT SIZE=2></FONT>");
    EXPECT_EQ(page, cut);
}

TEST(HtmlReport, EmptyFieldListTouchesNothing) {
    TempDir dir;
    WriteBytes(dir / "keep.htm", "keep me");
    CStringArray lines = Array({"x"}), fields, values = Array({"1", "2"});
    MessageCapture capture;
    for (const char* name : {"keep.htm", "new.htm"}) {
        EXPECT_EQ(Export(dir / name, _T("T"), lines, fields, values), 0);
    }
    EXPECT_TRUE(capture.messages().empty());
    EXPECT_EQ(ReadBytes(dir / "keep.htm"), "keep me");
    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator(dir.path())) entries.push_back(entry.path().filename());
    EXPECT_EQ(entries, std::vector<std::string>{"keep.htm"});
}

TEST(HtmlReport, NullArgumentsAreRefused) {
    TempDir dir;
    CString path = W((dir / "p.htm").string());
    CStringArray lines, fields = Array({"A"}), values;
    MessageCapture capture;
    EXPECT_EQ(KestoExportToHtml(nullptr, nullptr, &lines, &fields, &values), 0);
    EXPECT_EQ(KestoExportToHtml(path, nullptr, nullptr, &fields, &values), 0);
    EXPECT_EQ(KestoExportToHtml(path, nullptr, &lines, nullptr, &values), 0);
    EXPECT_EQ(KestoExportToHtml(path, nullptr, &lines, &fields, nullptr), 0);
    EXPECT_TRUE(capture.messages().empty());
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(ReportImages, FolderOfTheReport) {
    struct Case {
        const char* path;
        const char* folder;
        const char* logo;  // the logo's path
    } cases[] = {
        {"D:/data/page.htm", "D:\\data", "D:\\data\\dezuroda.duz"},
        {"D:\\data\\page.htm", "D:\\data", "D:\\data\\dezuroda.duz"},
        {"a/b\\c/page.htm", "a\\b\\c", "a\\b\\c\\dezuroda.duz"},
        {"\\page.htm", "", "\\dezuroda.duz"},  // the root folder
        {"/page.htm", "", "\\dezuroda.duz"},
        {"page.htm", ".", ".\\dezuroda.duz"},    // a bare name: the current folder
        {"data/", "data", "data\\dezuroda.duz"},
    };
    for (const auto& c : cases) {
        const CString folder = kesto::html::ReportFolder(W(c.path));
        EXPECT_EQ(folder.ToUtf8(), c.folder) << c.path;
        EXPECT_EQ(kesto::html::ImagePath(folder, kesto::html::kImageNames[4]).ToUtf8(), c.logo) << c.path;
    }
}

// Runs `body` with the current folder set to `dir`.
template <typename Body>
void InFolder(const fs::path& dir, Body body) {
    const fs::path saved = fs::current_path();
    fs::current_path(dir);
    body();
    fs::current_path(saved);
}

TEST(ReportImages, WrittenBesideTheReport) {
    LocaleScope locale("C.UTF-8");
    struct Case {
        std::string report;  // relative to the temporary folder
        std::string images;  // where the images must be
    } cases[] = {
        {"sub/page.htm", "sub"},
        {"sub\\page.htm", "sub"},
        {"sub\\deeper/page.htm", "sub/deeper"},
        {"page.htm", "."},
    };
    for (const auto& c : cases) {
        TempDir dir;
        fs::create_directories(dir / "sub" / "deeper");
        CStringArray lines, fields = Array({"A"}), values = Array({"1"});
        MessageCapture capture;
        // Relative paths, from inside the temporary folder.
        InFolder(dir.path(), [&] {
            EXPECT_EQ(KestoExportToHtml(W(c.report), nullptr, &lines, &fields, &values), 1) << c.report;
        });
        EXPECT_TRUE(capture.messages().empty());
        std::string report = c.report;
        for (char& ch : report) if (ch == '\\') ch = '/';
        EXPECT_TRUE(fs::is_regular_file(dir / report)) << c.report;
        for (const auto& image : kImages) {
            // The library's copy is the file in res/, byte for byte.
            EXPECT_EQ(ReadBytes(dir / c.images / image.name), ReadBytes(SourceDir() / "res" / image.name))
                << c.report << " " << image.name;
        }
    }
}

TEST(ReportImages, AreGifsOfTheirSizes) {
    for (const auto& image : kImages) {
        const std::string bytes = ReadBytes(SourceDir() / "res" / image.name);
        ASSERT_GE(bytes.size(), 10u) << image.name;
        EXPECT_EQ(bytes.substr(0, 6), "GIF89a") << image.name;
        const auto u8 = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
        EXPECT_EQ(u8(6) | u8(7) << 8, image.width) << image.name;
        EXPECT_EQ(u8(8) | u8(9) << 8, image.height) << image.name;
        EXPECT_EQ(bytes.back(), '\x3B') << image.name << ": no GIF trailer";
    }
}

TEST(ReportImages, PresentOnesAreLeftAlone) {
    LocaleScope locale("C.UTF-8");
    TempDir dir;
    // Anything at an image path counts: a file of any content, a folder, a
    // dangling link (which is never followed).
    WriteBytes(dir / "archcorn.gif", "sentinel");
    WriteBytes(dir / "space.gif", "");
    fs::create_directory(dir / "bot.gif");
    fs::create_symlink(dir / "elsewhere.gif", dir / "toparch.gif");
    CStringArray lines, fields = Array({"A"}), values;
    MessageCapture capture;
    ASSERT_EQ(Export(dir / "page.htm", nullptr, lines, fields, values), 1);
    EXPECT_EQ(ReadBytes(dir / "archcorn.gif"), "sentinel");
    EXPECT_EQ(ReadBytes(dir / "space.gif"), "");
    EXPECT_TRUE(fs::is_directory(dir / "bot.gif"));
    EXPECT_TRUE(fs::is_symlink(dir / "toparch.gif"));
    EXPECT_FALSE(fs::exists(dir / "elsewhere.gif"));
    EXPECT_EQ(ReadBytes(dir / "lend.gif"), ReadBytes(SourceDir() / "res" / "lend.gif"));

    // A second export into the folder rewrites the page, not the images.
    WriteBytes(dir / "lend.gif", "from the first export");
    WriteBytes(dir / "page.htm", std::string(100000, 'o'));
    fields = Array({"B"});
    ASSERT_EQ(Export(dir / "page.htm", nullptr, lines, fields, values), 1);
    EXPECT_EQ(ReadBytes(dir / "lend.gif"), "from the first export");
    const std::string page = ReadBytes(dir / "page.htm");
    EXPECT_EQ(page.find('o' + std::string(10, 'o')), std::string::npos);
    EXPECT_NE(page.find("SIZE=2>B</B>"), std::string::npos);
    EXPECT_TRUE(capture.messages().empty());
}

TEST(ReportImages, FourthImageFailing) {
    TempDir dir;
    // The real table, with the fourth image's folder missing.
    WCHAR names[kesto::html::kImageCount][kesto::html::kImageNameSlot];
    std::copy(&kesto::html::kImageNames[0][0], &kesto::html::kImageNames[0][0] + sizeof names / sizeof(WCHAR),
              &names[0][0]);
    CString missing = W("no such folder\\lend.gif");
    std::copy(missing.GetString(), missing.GetString() + missing.GetLength() + 1, names[3]);
    MessageCapture capture;
    AFX_MODULE_STATE* during = nullptr;
    capture.onMessage = [&] { during = AfxGetModuleState(); };
    int result = 0;
    {
        AFX_MANAGE_STATE(AfxGetStaticModuleState());
        result = kesto::html::WriteImages(W((dir / "page.htm").string()), names, kesto::html::kImageIds,
                                          kesto::html::kImageCount);
    }
    EXPECT_EQ(result, 0);
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_NE(capture.messages()[0].text.find("no such folder"), std::string::npos) << capture.messages()[0].text;
    EXPECT_EQ(during, AfxGetStaticModuleState());
    for (size_t i = 0; i < std::size(kImages); ++i) {
        EXPECT_EQ(fs::exists(dir / kImages[i].name), i < 3) << kImages[i].name;
    }
}

TEST(ReportImages, FailureStopsTheExport) {
    TempDir dir;
    CStringArray lines, fields = Array({"A"}), values;
    MessageCapture capture;
    // The first image cannot be created: one message, and the report is
    // not created either.
    EXPECT_EQ(Export(dir / "missing" / "page.htm", _T("T"), lines, fields, values), 0);
    EXPECT_FALSE(fs::exists(dir / "missing"));
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_NE(capture.messages()[0].text.find("archcorn.gif"), std::string::npos) << capture.messages()[0].text;
}

TEST(ReportImages, ReportThatCannotBeOpened) {
    LocaleScope locale("C.UTF-8");
    TempDir dir;
    fs::create_directory(dir / "page.htm");
    CStringArray lines, fields = Array({"A"}), values;
    MessageCapture capture;
    InFolder(dir.path(), [&] { EXPECT_EQ(KestoExportToHtml(_T("page.htm"), nullptr, &lines, &fields, &values), 0); });
    // The images were written first and stay; the open failure names the page.
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_NE(capture.messages()[0].text.find("page.htm"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(dir / "page.htm"));
    for (const auto& image : kImages) EXPECT_TRUE(fs::is_regular_file(dir / image.name)) << image.name;
}

TEST(ReportImages, NoResourceIsSkippedSilently) {
    TempDir dir;
    const WCHAR names[3][kesto::html::kImageNameSlot] = {_T("one.gif"), _T("logo.gif"), _T("two.gif")};
    const int ids[3] = {1, 18013, 18005};
    MessageCapture capture;
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    EXPECT_EQ(kesto::html::WriteImages(W((dir / "page.htm").string()), names, ids, 3), 1);
    EXPECT_TRUE(capture.messages().empty());
    EXPECT_FALSE(fs::exists(dir / "one.gif"));
    EXPECT_FALSE(fs::exists(dir / "two.gif"));
    EXPECT_EQ(ReadBytes(dir / "logo.gif"), ReadBytes(SourceDir() / "res" / "dezuroda.duz"));
}

// The images written where the disk fills up: in a child process (so that
// its mount namespace and its file-size limit are its own), `prepare` sets
// the limit up in `dir`, then the images are written there and the folder
// is looked at. The child's report: the image that failed (or "-"), then
// what is wrong, one fault a line; empty when nothing is. "skip" when the
// child could not set its limit up.
struct DiskRun {
    std::string failed;
    std::string faults;
    bool skipped = false;
};

DiskRun WriteImagesInChild(const fs::path& dir, const std::function<bool()>& prepare) {
    int pipe[2];
    if (::pipe(pipe) != 0) return {"", "no pipe", false};
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        if (!prepare()) ::_exit(77);
        std::string report;
        {
            MessageCapture capture;
            int result;
            {
                AFX_MANAGE_STATE(AfxGetStaticModuleState());
                result = kesto::html::WriteReportImages(W((dir / "page.htm").string()));
            }
            report = Look(dir, result, capture.messages());
        }
        const char* p = report.data();
        for (size_t left = report.size(); left > 0;) {
            const ssize_t n = ::write(pipe[1], p, left);
            if (n <= 0) ::_exit(3);
            p += n;
            left -= static_cast<size_t>(n);
        }
        ::_exit(0);
    }
    ::close(pipe[1]);
    std::string report;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) report.append(buffer, static_cast<size_t>(n));
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) return {"", "", true};
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {"", "the child ended with status " + std::to_string(status), false};
    const size_t line = report.find('\n');
    return {report.substr(0, line), line == std::string::npos ? std::string() : report.substr(line + 1), false};
}

TEST(ReportImages, FullDiskAtEveryPointLeavesOnlyWholeImages) {
    if (::geteuid() != 0) GTEST_SKIP() << "a private mount of a small tmpfs needs root";
    // The images in a tmpfs of `pages` pages of 4 kB (every image takes one),
    // a filler taking the first: image k fails on a tmpfs of k pages, at its
    // first write. Then, with `inodes` files allowed (the folder and the
    // filler among them), the creation of image k fails on k + 1.
    for (bool anonymous : kesto::test::TemporaryFileKinds()) {
        kesto::test::AnonymousFiles kind(anonymous);
        std::set<std::string> failed;
        for (int pages = 1; pages <= 11; ++pages) {
            for (int inodes : {0, 3, 6, 11}) {
                TempDir dir;
                const std::string label = std::to_string(pages) + " pages, " + std::to_string(inodes) + " inodes, " +
                                          (anonymous ? "anonymous" : "named") + " temporary files";
                const DiskRun run = WriteImagesInChild(dir.path(), [&] {
                    std::string options = "size=" + std::to_string(pages * 4) + "k";
                    if (inodes) options += ",nr_inodes=" + std::to_string(inodes);
                    const std::string target = dir.path().string();
                    if (::unshare(CLONE_NEWNS) != 0) return false;
                    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
                    if (::mount("tmpfs", target.c_str(), "tmpfs", 0, options.c_str()) != 0) return false;
                    WriteBytes(dir / "filler", std::string(4096, 'f'));
                    return fs::file_size(dir / "filler") == 4096;
                });
                if (run.skipped) GTEST_SKIP() << "no private mount namespace with a tmpfs here";
                EXPECT_EQ(run.faults, "") << label;
                failed.insert(run.failed);
                // With room for everything, every image is written.
                if (pages == 11 && inodes == 0) {
                    EXPECT_EQ(run.failed, "-") << label;
                }
            }
        }
        // Every image failed in turn.
        std::set<std::string> expected{"-"};
        for (const auto& image : kImages) expected.insert(image.name);
        EXPECT_EQ(failed, expected);
    }
}

TEST(ReportImages, WriteCutOffAtAnyByteLeavesOnlyWholeImages) {
    // A file-size limit cuts every write off at `limit` bytes: the first
    // image larger than that fails part-way through (the first is 821
    // bytes, the third 900, the logo 3,428).
    for (bool anonymous : kesto::test::TemporaryFileKinds()) {
        kesto::test::AnonymousFiles kind(anonymous);
        std::set<std::string> failed;
        for (rlim_t limit : {0, 1, 400, 820, 821, 899, 900, 1700, 3427, 3428}) {
            TempDir dir;
            const DiskRun run = WriteImagesInChild(dir.path(), [&] {
                std::signal(SIGXFSZ, SIG_IGN);
                const struct rlimit size = {limit, limit};
                return ::setrlimit(RLIMIT_FSIZE, &size) == 0;
            });
            ASSERT_FALSE(run.skipped);
            EXPECT_EQ(run.faults, "") << limit << " bytes, " << (anonymous ? "anonymous" : "named");
            failed.insert(run.failed);
            if (limit == 3428) {
                EXPECT_EQ(run.failed, "-");
            }
            // Whatever the cut, a second export with room completes the set.
            if (run.failed != "-") {
                const DiskRun again = WriteImagesInChild(dir.path(), [] { return true; });
                EXPECT_EQ(again.failed, "-") << limit << " bytes, again";
                EXPECT_EQ(again.faults, "") << limit << " bytes, again";
            }
        }
        EXPECT_EQ(failed, (std::set<std::string>{"-", "archcorn.gif", "btailtop.gif", "dezuroda.duz"}));
    }
}

TEST(ReportImages, ExportsAtOnceIntoOneFolder) {
    // Eight processes write the images of one folder at the same moment,
    // again and again: an image that another one moved into place first
    // stands as it is and counts as there, so every call succeeds without
    // a message and the folder holds the ten whole images and nothing else.
    constexpr int kWriters = 8;
    for (int round = 0; round < 5; ++round) {
        TempDir dir;
        int start[2];
        ASSERT_EQ(::pipe(start), 0);
        std::fflush(nullptr);
        std::vector<pid_t> children;
        for (int i = 0; i < kWriters; ++i) {
            const pid_t child = ::fork();
            if (child == 0) {
                ::close(start[1]);
                char go;
                if (::read(start[0], &go, 1) != 0) ::_exit(3);  // the parent's close starts everyone
                MessageCapture capture;
                int result;
                {
                    AFX_MANAGE_STATE(AfxGetStaticModuleState());
                    result = kesto::html::WriteReportImages(W((dir / "page.htm").string()));
                }
                ::_exit(result == 1 && capture.messages().empty() ? 0 : 1);
            }
            children.push_back(child);
        }
        ::close(start[0]);
        ::close(start[1]);
        for (pid_t child : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round << ": status " << status;
        }
        EXPECT_EQ(Look(dir.path(), 1, {}), "-\n") << "round " << round;
    }
}

TEST(Resources, FoundByIdAndTypeIgnoringCase) {
    struct Case {
        HMODULE module;
        int id;
        LPCWSTR type;
        const char* file;  // null: not found
    } cases[] = {
        {theApp.m_hInstance, 18013, _T("Image"), "dezuroda.duz"},
        {theApp.m_hInstance, 18002, _T("IMAGE"), "archcorn.gif"},
        {theApp.m_hInstance, 18011, _T("image"), "space.gif"},
        {theApp.m_hInstance, 18012, _T("iMaGe"), "toparch.gif"},
        {theApp.m_hInstance, 18005, _T("Image"), nullptr},   // a gap in the ids
        {theApp.m_hInstance, 18013, _T("Images"), nullptr},
        {theApp.m_hInstance, 18013, _T("Imag"), nullptr},
        {nullptr, 18013, _T("Image"), nullptr},
        {reinterpret_cast<HMODULE>(uintptr_t{0x1000}), 18013, _T("Image"), nullptr},
    };
    for (const auto& c : cases) {
        HRSRC found = FindResourceW(c.module, MAKEINTRESOURCEW(c.id), c.type);
        if (!c.file) {
            EXPECT_EQ(found, nullptr) << c.id << " " << CString(c.type).ToUtf8();
            continue;
        }
        ASSERT_NE(found, nullptr) << c.id;
        const std::string expected = ReadBytes(SourceDir() / "res" / c.file);
        HGLOBAL data = LoadResource(c.module, found);
        const char* bytes = static_cast<const char*>(LockResource(data));
        ASSERT_NE(bytes, nullptr);
        ASSERT_EQ(SizeofResource(c.module, found), expected.size());
        EXPECT_EQ(std::string(bytes, expected.size()), expected) << c.file;
    }
    EXPECT_EQ(SizeofResource(theApp.m_hInstance, nullptr), 0u);
    EXPECT_EQ(LoadResource(theApp.m_hInstance, nullptr), nullptr);
    EXPECT_EQ(LockResource(nullptr), nullptr);
}

TEST(Resources, TheImageTableMatchesTheResources) {
    // Every id of the table has its resource, of the size of its file in res/.
    for (int i = 0; i < kesto::html::kImageCount; ++i) {
        const std::string name = CString(kesto::html::kImageNames[i]).ToUtf8();
        EXPECT_EQ(name, kImages[i].name);
        HRSRC found = FindResourceW(theApp.m_hInstance, MAKEINTRESOURCEW(kesto::html::kImageIds[i]), _T("Image"));
        ASSERT_NE(found, nullptr) << name;
        EXPECT_EQ(SizeofResource(theApp.m_hInstance, found), ReadBytes(SourceDir() / "res" / name).size()) << name;
    }
}

}  // namespace
