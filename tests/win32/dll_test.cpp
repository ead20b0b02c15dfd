// The library's behaviour through the built DLL, against the real Win32
// backend: the bytes of a text export in code page 936, message boxes, the
// open-failure report of a file held without sharing, and the module state
// (its activation context) during and after calls.
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "platform/file.h"
#include "tests/support.h"
#include "tests/win32/boxes.h"
#include "tests/win32/library.h"

using kesto::test::Array;
using kesto::test::BoxCapture;
using kesto::test::CrLf;
using kesto::test::CurrentActCtx;
using kesto::test::DrawListFn;
using kesto::test::ExportToTxtFn;
using kesto::test::Library;
using kesto::test::LocaleScope;
using kesto::test::ReadBytes;
using kesto::test::TempDir;

namespace {

std::wstring Wide(const std::filesystem::path& path) { return path.wstring(); }

class Dll : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(library.module(), nullptr) << GetLastError();
        draw = library.Get<DrawListFn>("KestoDrawList");
        txt = library.Get<ExportToTxtFn>("KestoExportToTxt");
        ASSERT_NE(draw, nullptr);
        ASSERT_NE(txt, nullptr);
    }
    Library library;
    DrawListFn draw = nullptr;
    ExportToTxtFn txt = nullptr;
    TempDir dir;
    CStringArray fields = Array({"A", "BB"});
    CStringArray values = Array({"1", "22", "333", "4"});
};

TEST_F(Dll, TextExportBytesInCodePage936) {
    const std::string golden = ReadBytes(kesto::test::SourceDir() / "tests" / "text" / "golden" / "worked_titled_framed.txt");
    ASSERT_FALSE(golden.empty());
    LocaleScope locale(".936");
    ASSERT_TRUE(locale.ok());
    BoxCapture boxes;
    auto path = dir / "table.txt";
    EXPECT_EQ(txt(Wide(path).c_str(), L"T", &fields, &values, nullptr, 1), 1);
    EXPECT_TRUE(boxes.boxes().empty());
    const std::string bytes = ReadBytes(path);
    EXPECT_EQ(bytes, CrLf(kesto::test::ToGbk(golden)));
    // "┌" is A9 B0 and every line ends in CR LF.
    EXPECT_EQ(bytes.substr(3 * 20, 2), "\xA9\xB0");
    EXPECT_EQ(bytes.substr(18, 2), "\r\n");
}

TEST_F(Dll, ConversionOfEachCharacterInCodePage936) {
    LocaleScope locale(".936");
    ASSERT_TRUE(locale.ok());
    struct Case {
        std::wstring value;
        std::string bytes;  // the one cell's row of an untitled, unframed table
    } cases[] = {
        {L"\x4E2D\x6587", "\xD6\xD0\xCE\xC4"},
        // Characters code page 936 lacks: one "?" each, a surrogate pair
        // counting as one, and the rest of the line still written.
        {L"a\xD83D\xDE00" L"b\x00E6" L"c", "a?b?c"},
        {L"x\nb", "x\r\nb"},
    };
    for (const auto& c : cases) {
        CStringArray one = Array({"h"});
        one.SetAt(0, CString(c.value.c_str()));
        CStringArray none;
        auto path = dir / "cell.txt";
        ASSERT_EQ(txt(Wide(path).c_str(), nullptr, &one, &none, nullptr, 0), 1);
        EXPECT_NE(ReadBytes(path).find(c.bytes), std::string::npos) << CString(c.value.c_str()).ToUtf8();
    }
}

TEST_F(Dll, TooWideTableShowsItsBox) {
    BoxCapture boxes;
    int widths[] = {0x100000, 1};
    CStringArray lines = Array({"sentinel"});
    EXPECT_EQ(draw(nullptr, &fields, &values, widths, &lines, 1), 0);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, L"???");
    EXPECT_EQ(boxes.boxes()[0].caption, L"KestoRudezoDoro18");
    EXPECT_FALSE(boxes.boxes()[0].icon);
    EXPECT_EQ(kesto::test::Lines(lines), std::vector<std::string>{"sentinel"});
}

TEST_F(Dll, FileHeldWithoutSharingGivesTheOpenFailureReport) {
    auto path = dir / "held.txt";
    kesto::test::WriteBytes(path, "first writer");
    HANDLE held = CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    BoxCapture boxes;
    EXPECT_EQ(txt(Wide(path).c_str(), L"T", &fields, &values, nullptr, 1), 0);
    CloseHandle(held);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    const std::wstring& text = boxes.boxes()[0].text;
    // The system's own words for the sharing violation, naming the path.
    WCHAR system[512] = {};
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_SHARING_VIOLATION, 0,
                   system, 512, nullptr);
    std::wstring reason = system;
    while (!reason.empty() && (reason.back() == L'\n' || reason.back() == L'\r' || reason.back() == L' '))
        reason.pop_back();
    ASSERT_FALSE(reason.empty());
    EXPECT_NE(text.find(L"\"" + Wide(path) + L"\""), std::wstring::npos) << CString(text.c_str()).ToUtf8();
    EXPECT_NE(text.find(reason), std::wstring::npos) << CString(text.c_str()).ToUtf8();
    // The first writer's file is not disturbed.
    EXPECT_EQ(ReadBytes(path), "first writer");
}

TEST_F(Dll, MissingFolderGivesTheOpenFailureReport) {
    auto path = dir / "no such folder" / "t.txt";
    BoxCapture boxes;
    EXPECT_EQ(txt(Wide(path).c_str(), nullptr, &fields, &values, nullptr, 1), 0);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_NE(boxes.boxes()[0].text.find(Wide(path)), std::wstring::npos);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(Dll, ModuleContextIsActiveForTheCallAlone) {
    const HANDLE before = CurrentActCtx();
    int widths[] = {0x100000, 1};
    CStringArray lines;
    {
        BoxCapture boxes;
        EXPECT_EQ(draw(nullptr, &fields, &values, widths, &lines, 1), 0);
        ASSERT_EQ(boxes.boxes().size(), 1u);
        // During the call, the library's own context (made from its
        // manifest) is active.
        EXPECT_NE(boxes.boxes()[0].context, before);
        EXPECT_NE(boxes.boxes()[0].context, nullptr);
        EXPECT_NE(boxes.boxes()[0].context, INVALID_HANDLE_VALUE);
    }
    EXPECT_EQ(CurrentActCtx(), before);

    // The nested layout call of the text export, and an open failure in it.
    {
        BoxCapture boxes;
        EXPECT_EQ(txt(Wide(dir / "missing" / "t.txt").c_str(), nullptr, &fields, &values, nullptr, 1), 0);
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_NE(boxes.boxes()[0].context, before);
    }
    EXPECT_EQ(CurrentActCtx(), before);
}

TEST_F(Dll, WriteFailureReachesTheHostAfterTheSwitchIsUndone) {
    // Wine maps drive Z: to the Unix root: writes to /dev/full fail as a
    // full disk does.
    const HANDLE before = CurrentActCtx();
    CStringArray many;
    for (int i = 0; i < 20000; ++i) many.Add(CString(L"0123456789"));
    CStringArray one = Array({"h"});
    bool caught = false;
    try {
        txt(L"Z:\\dev\\full", nullptr, &one, &many, nullptr, 1);
    } catch (const CFileException& e) {
        caught = true;
        EXPECT_EQ(e.m_cause, CFileException::diskFull);
        EXPECT_EQ(e.m_strFileName, CString(L"Z:\\dev\\full"));
    }
    EXPECT_TRUE(caught);
    EXPECT_EQ(CurrentActCtx(), before);
    // The library goes on working after the exception.
    CStringArray lines;
    EXPECT_EQ(draw(nullptr, &fields, &values, nullptr, &lines, 1), 1);
}

// The rows of a layout lie in blocks that the DLL keeps for its next
// layouts once they are freed, and so do a large table's line array and a
// text file's buffer, each kept by its size. Layouts made from kept blocks
// are whole, text exports in between take blocks of their own size, and a
// layout (rows and line array) that a host keeps past the DLL's unloading
// stays valid and is freed after it without harm.
TEST(DllBlocks, RowsOutliveTheLibraryAndTheBlocksItKept) {
    const auto text = [](const CString& line) {
        return std::u16string(reinterpret_cast<const char16_t*>(line.GetString()), static_cast<size_t>(line.GetLength()));
    };
    const auto table = [](int records) {
        std::vector<std::string> cells;
        for (int r = 0; r < records; ++r) {
            cells.push_back("row " + std::to_string(r));
            cells.push_back(std::string(static_cast<size_t>(r % 40), 'v'));
            cells.push_back(r % 3 ? "\xE4\xB8\xAD" : "");
        }
        return Array(cells);
    };
    CStringArray fields = Array({"Name", "Value", "Note"});
    // 3,000 records, and 20,000 whose 40,008 lines need an array of a size
    // that is kept as the blocks are.
    CStringArray values[2] = {table(3000), table(20000)};
    std::vector<std::u16string> first[2];
    TempDir dir;
    const CString path((dir.path() / "t.txt").wstring().c_str());
    CStringArray kept;
    {
        Library library;
        ASSERT_NE(library.module(), nullptr) << GetLastError();
        const auto draw = library.Get<DrawListFn>("KestoDrawList");
        const auto txt = library.Get<ExportToTxtFn>("KestoExportToTxt");
        ASSERT_NE(draw, nullptr);
        ASSERT_NE(txt, nullptr);
        for (int t = 0; t < 2; ++t) {
            CStringArray lines;
            ASSERT_EQ(draw(L"T", &fields, &values[t], nullptr, &lines, 1), 1);
            for (INT_PTR i = 0; i < lines.GetSize(); ++i) first[t].push_back(text(lines[i]));
        }  // their blocks are now kept for the next layouts
        for (int round = 0; round < 6; ++round) {
            const int t = round % 2;
            ASSERT_EQ(txt(path, L"T", &fields, &values[1 - t], nullptr, round % 3 != 0), 1);
            CStringArray lines;
            ASSERT_EQ(draw(L"T", &fields, &values[t], nullptr, &lines, 1), 1);
            ASSERT_EQ(static_cast<size_t>(lines.GetSize()), first[t].size());
            for (INT_PTR i = 0; i < lines.GetSize(); ++i) {
                ASSERT_EQ(text(lines[i]), first[t][static_cast<size_t>(i)]) << "round " << round << ", line " << i;
            }
            if (round == 3) kept = std::move(lines);  // the DLL's own array
        }
        EXPECT_TRUE(HeapValidate(GetProcessHeap(), 0, nullptr));
    }
    EXPECT_EQ(GetModuleHandleW(kesto::test::kModuleName), nullptr) << "the DLL is still loaded";
    ASSERT_EQ(static_cast<size_t>(kept.GetSize()), first[1].size());
    for (INT_PTR i = 0; i < kept.GetSize(); ++i) {
        ASSERT_EQ(text(kept[i]), first[1][static_cast<size_t>(i)]);
    }
    kept[5] += _T("!");
    kept.RemoveAll();
    kept = CStringArray();  // gives back the DLL's array
    EXPECT_TRUE(HeapValidate(GetProcessHeap(), 0, nullptr));
}

}  // namespace
