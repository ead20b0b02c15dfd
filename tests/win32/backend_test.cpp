// The Win32 backend of the platform layer, linked statically: text files
// (conversion in the process locale, line ends, sharing), file errors in
// the system's words, the existence test and the module-state switch.
#include <gtest/gtest.h>

#include <clocale>
#include <iterator>
#include <string>
#include <thread>

#include "frame/app.h"
#include "frame/kesto.h"
#include "platform/detail/file.h"
#include "platform/detail/msgbox.h"
#include "tests/support.h"
#include "tests/win32/boxes.h"

using kesto::test::Array;
using kesto::test::BoxCapture;
using kesto::test::LocaleScope;
using kesto::test::ReadBytes;
using kesto::test::TempDir;
using kesto::test::WriteBytes;

namespace {

// The text tests open with these flags. With typeText a lone LF must reach the file as CR LF,
// which LineEnds checks.
constexpr UINT kTextMode = CFile::modeCreate | CFile::modeWrite | CFile::typeText;

// Gives each piece its own WriteString call, so whatever has to carry over from one piece to the
// next must be kept by the file object between calls. A piece is passed as a null-terminated
// pointer, so it would end at an embedded null.
std::string WriteAndRead(const std::vector<std::wstring>& pieces) {
    TempDir dir;
    auto path = dir / "out.txt";
    CStdioFile file;
    // An ASSERT cannot stand here, because it returns without a value and this function returns a
    // string. After a failed open the remaining steps still run.
    EXPECT_TRUE(file.Open(path.wstring().c_str(), kTextMode));
    for (const auto& piece : pieces) file.WriteString(piece.c_str());
    // The file has to be closed before it is read back, since the open writer refuses to share it
    // (see OpenWithoutSharing).
    file.Close();
    return ReadBytes(path);
}

TEST(Win32TextFile, EncodingFollowsTheProcessLocale) {
    // Some literals are split after a hex escape, because the escape takes in every hex digit that
    // follows: L"\x250Cb" would be read as one longer number instead of a frame character and a
    // "b".
    struct Case {
        const char* locale;
        std::wstring text;
        std::string bytes;
    } cases[] = {
        {".936", L"\x250C", "\xA9\xB0"},
        {"Chinese_China.936", L"\x250C", "\xA9\xB0"},
        {".936", L"\x4E2D\x6587\x2502", "\xD6\xD0\xCE\xC4\xA9\xA6"},
        // Not in the code page: one "?" a character, a surrogate pair being
        // one; what follows is still written.
        {".936", L"a\xD83D\xDE00" L"b\x00E6" L"c", "a?b?c"},
        {".936", std::wstring(L"a") + wchar_t(0xD800) + L"b" + wchar_t(0xDC00), "a?b?"},
        {"C", L"a\x250C" L"b", "a?b"},
    };
    for (const auto& c : cases) {
        LocaleScope locale(c.locale);
        // A locale that cannot be set ends the whole test here, so the rows after it are not
        // tried.
        ASSERT_TRUE(locale.ok()) << c.locale;
        EXPECT_EQ(WriteAndRead({c.text}), c.bytes) << c.locale << " " << CString(c.text.c_str()).ToUtf8();
    }
}

// A CR LF pair stays as it is, a lone LF gains a CR and a lone CR gains nothing. For "a\r"
// followed by "\nb", the file must remember that the last unit written was a CR, or the result
// would be "a\r\r\nb".
TEST(Win32TextFile, LineEnds) {
    struct Case {
        std::vector<std::wstring> pieces;
        std::string bytes;
    } cases[] = {
        {{L"ab\r\n"}, "ab\r\n"},
        {{L"\n"}, "\r\n"},
        {{L"a\rb"}, "a\rb"},
        {{L"a\r", L"\nb"}, "a\r\nb"},
        {{L"x\n\ny"}, "x\r\n\r\ny"},
        {{L"", L"no end"}, "no end"},
        // Long runs of ASCII (copied many units at a time) with line ends
        // and other characters inside and at their ends.
        {{L"0123456789abcdef\nghijklmnopqrstuv\r", L"\n0123456789abcdefXYZ\r\n"},
         "0123456789abcdef\r\nghijklmnopqrstuv\r\n0123456789abcdefXYZ\r\n"},
        {{L"0123456789abcde\x250C" L"0123456789abcdef"}, "0123456789abcde?0123456789abcdef"},
    };
    // In the "C" locale the frame character U+250C has no byte form, which is why the last row
    // expects "?" between its two ASCII runs.
    LocaleScope plain("C");
    for (const auto& c : cases) EXPECT_EQ(WriteAndRead(c.pieces), c.bytes) << CString(c.pieces[0].c_str()).ToUtf8();
    // The frame characters between runs of ASCII, in code page 936.
    LocaleScope chinese(".936");
    ASSERT_TRUE(chinese.ok());
    // Each frame character becomes two bytes and each ASCII character one: 2 + 21 + 2 + 6 for the
    // three horizontals + 2 for the line end, 33 bytes in all.
    EXPECT_EQ(WriteAndRead({L"\x2502  abcdefghijklmnopq  \x2502\x2500\x2500\x2500\r\n"}),
              "\xA9\xA6  abcdefghijklmnopq  \xA9\xA6\xA9\xA4\xA9\xA4\xA9\xA4\r\n");
}

// Pieces written as one are their joined text: a surrogate pair split
// between two is one character (one "?" in code page 936), a CR in one and
// an LF in the next one line end.
TEST(Win32TextFile, PiecesAreWrittenAsTheirJoinedText) {
    // The two halves of U+1F600. Each is a string of its own, so that a row can put them in
    // different pieces.
    const std::wstring high(1, wchar_t(0xD83D)), low(1, wchar_t(0xDE00));
    // An empty piece between the halves does not part them ("x?"), but a letter does: high, "a",
    // low gives "?a?", one "?" for each lone half.
    struct Case {
        std::vector<std::wstring> pieces;
        std::string bytes;
    } cases[] = {
        {{L"<TD>", L"\x4E2D", L"</TD>\r\n"}, "<TD>\xD6\xD0</TD>\r\n"},
        {{L"x" + high, low + L"y"}, "x?y"},
        {{L"x" + high, L"", low}, "x?"},
        {{high, L"a" + low}, "?a?"},
        {{L"a\r", L"\nb"}, "a\r\nb"},
    };
    LocaleScope chinese(".936");
    ASSERT_TRUE(chinese.ok());
    for (const auto& c : cases) {
        TempDir dir;
        auto path = dir / "out.txt";
        CStdioFile file;
        ASSERT_TRUE(file.Open(path.wstring().c_str(), kTextMode));
        // The views hold a pointer and a length into c.pieces, which outlives the call. The second
        // piece is read before the count is looked at, so a row needs at least two pieces.
        const CString::View first(c.pieces[0].data(), c.pieces[0].size());
        const CString::View second(c.pieces[1].data(), c.pieces[1].size());
        // A braced list has its length fixed in the source, hence one call for each count. A row
        // of four pieces would take the other branch and lose its last two.
        if (c.pieces.size() == 3) file.WriteString({first, second, CString::View(c.pieces[2].data(), c.pieces[2].size())});
        else file.WriteString({first, second});
        file.Close();
        EXPECT_EQ(ReadBytes(path), c.bytes) << CString(c.pieces[0].c_str()).ToUtf8();
    }
}

TEST(Win32TextFile, OpenWithoutSharing) {
    TempDir dir;
    auto path = (dir / "f.txt").wstring();
    CStdioFile first;
    ASSERT_TRUE(first.Open(path.c_str(), kTextMode));
    first.WriteString(L"first");
    // Puts the bytes in the file before the second open. Since kTextMode includes modeCreate, an
    // open that wrongly succeeded would truncate them, and the last check would see it.
    first.Flush();

    // A second open of the file, by this library or by another program,
    // fails with a sharing violation and leaves the first writer's bytes.
    CStdioFile second;
    CFileException error;
    EXPECT_FALSE(second.Open(path.c_str(), kTextMode, &error));
    EXPECT_EQ(error.m_lOsError, ERROR_SHARING_VIOLATION);
    EXPECT_EQ(error.m_cause, CFileException::sharingViolation);
    EXPECT_EQ(error.m_strFileName, CString(path.c_str()));
    // This open asks only to read and lets others read and write, so the refusal can come only
    // from the share mode of the first writer.
    HANDLE other = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(other, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
    first.Close();
    EXPECT_EQ(ReadBytes(dir / "f.txt"), "first");
}

TEST(Win32TextFile, OpenFailuresInTheSystemsWords) {
    TempDir dir;
    WriteBytes(dir / "present", "x");
    std::filesystem::create_directory(dir / "folder");
    // The first row lacks the folder, not just the file: modeCreate would simply create a missing
    // file. The second row has a folder where the file should go.
    struct Case {
        std::filesystem::path path;
        LONG osError;
        int cause;
    } cases[] = {
        {dir / "missing" / "f.txt", ERROR_PATH_NOT_FOUND, CFileException::badPath},
        {dir / "folder", ERROR_ACCESS_DENIED, CFileException::accessDenied},
    };
    for (const auto& c : cases) {
        std::wstring path = c.path.wstring();
        CStdioFile file;
        CFileException error;
        ASSERT_FALSE(file.Open(path.c_str(), kTextMode, &error)) << c.path.string();
        EXPECT_EQ(error.m_lOsError, c.osError) << c.path.string();
        EXPECT_EQ(error.m_cause, c.cause) << c.path.string();

        WCHAR message[1024];
        EXPECT_TRUE(error.GetErrorMessage(message, 1024));
        WCHAR system[512] = {};
        // No arguments are passed for the placeholders a system message may hold, so
        // IGNORE_INSERTS leaves them as they are.
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       static_cast<DWORD>(c.osError), 0, system, 512, nullptr);
        // System messages end in a line break. The trailing white space is cut off so that the
        // search below does not depend on what follows the reason in the message.
        std::wstring reason = system;
        while (!reason.empty() && iswspace(reason.back())) reason.pop_back();
        std::wstring text = message;
        EXPECT_NE(text.find(L"\"" + path + L"\""), std::wstring::npos) << CString(message).ToUtf8();
        EXPECT_NE(text.find(reason), std::wstring::npos) << CString(message).ToUtf8();

        // A small buffer gets the text cut to fit, null-terminated.
        WCHAR small[8];
        // Eight units hold seven characters and the terminating null, hence the comparison with
        // the first seven of the full text.
        error.GetErrorMessage(small, 8);
        EXPECT_EQ(std::wstring(small), text.substr(0, 7));
    }
}

TEST(Win32FileFind, AnythingAtThePathCounts) {
    TempDir dir;
    WriteBytes(dir / "file.gif", "GIF89a");
    std::filesystem::create_directory(dir / "folder.gif");
    struct Case {
        const char* name;
        BOOL found;
    } cases[] = {{"file.gif", TRUE}, {"folder.gif", TRUE}, {"missing.gif", FALSE}};
    for (const auto& c : cases) {
        CFileFind find;
        EXPECT_EQ(find.FindFile((dir / c.name).wstring().c_str()), c.found) << c.name;
        find.Close();
    }
}

// Whatever the path, the answer is the system's own search's.
TEST(Win32FileFind, AnswersAsTheSystemsSearch) {
    TempDir dir;
    WriteBytes(dir / "file.gif", "GIF89a");
    std::filesystem::create_directory(dir / "folder.gif");
    const std::wstring base = dir.path().wstring();
    // The names cover other letter case, wildcards, trailing separators and dots, a missing parent
    // folder and a forward slash. A new row needs no expected value, as the system is asked for
    // each path.
    for (const std::wstring name : {L"\\file.gif", L"\\FILE.GIF", L"\\folder.gif", L"\\missing.gif", L"\\file.*",
                                    L"\\*.txt", L"\\fil?.gif", L"\\folder.gif\\", L"\\folder.gif\\.",
                                    L"\\folder.gif\\..", L"\\missing\\file.gif", L"/file.gif", L"\\file.gif."}) {
        const std::wstring path = base + name;
        WIN32_FIND_DATAW data;
        const HANDLE search = FindFirstFileW(path.c_str(), &data);
        const BOOL expected = search != INVALID_HANDLE_VALUE;
        // Only a search that found something has a handle to close.
        if (expected) FindClose(search);
        CFileFind find;
        EXPECT_EQ(find.FindFile(path.c_str()), expected) << CString(path.c_str()).ToUtf8();
    }
}

TEST(Win32BinaryFile, WritesAllBytes) {
    TempDir dir;
    // The length is given because the text holds a null, where a plain conversion would stop. It
    // counts the 14 characters written here and the literal's own terminating null, so the file
    // must end in a null as well.
    std::string bytes("GIF89a\0\r\n\x1A end", 15);
    CFile file;
    ASSERT_TRUE(file.Open((dir / "b.gif").wstring().c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary));
    file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
    file.Close();
    EXPECT_EQ(ReadBytes(dir / "b.gif"), bytes);
}

TEST(Win32MessageBox, RealBoxesWithTheirCaptionTextAndStyle) {
    // The capture must exist before the first box: its hook answers each box with OK, and without
    // it MessageBoxW would wait for a user.
    BoxCapture boxes;
    EXPECT_EQ(MessageBoxW(nullptr, L"in use", L"Kesto", MB_ICONERROR), IDOK);
    {
        // The switch lasts to the end of this block. AfxMessageBox is given no caption, and the
        // box must show the library's application name, while the direct call above shows its own.
        AFX_MANAGE_STATE(AfxGetStaticModuleState());
        EXPECT_EQ(AfxMessageBox(L"\x5B57\x6BB5", MB_OK, 0), IDOK);
    }
    ASSERT_EQ(boxes.boxes().size(), 2u);
    EXPECT_EQ(boxes.boxes()[0].caption, L"Kesto");
    EXPECT_EQ(boxes.boxes()[0].text, L"in use");
    EXPECT_TRUE(boxes.boxes()[0].icon);
    EXPECT_EQ(boxes.boxes()[1].caption, L"KestoRudezoDoro18");
    EXPECT_EQ(boxes.boxes()[1].text, L"\x5B57\x6BB5");
    EXPECT_FALSE(boxes.boxes()[1].icon);
}

// The style a capture reads back from a box's buttons and icon is the one
// the box was made with, for each button set and each of the four icons.
TEST(Win32MessageBox, StyleReadBackFromTheButtonsAndTheIcon) {
    // The first two rows both have the OK button alone, since MB_OK is 0 and MB_ICONERROR sets
    // only icon bits. For MB_OKCANCEL | MB_ICONQUESTION the capture sees buttons 1 and 2, bits 2 +
    // 4 = 6, finds MB_OKCANCEL for them and adds the icon's bits.
    const UINT styles[] = {MB_OK,
                           MB_ICONERROR,
                           MB_OKCANCEL | MB_ICONQUESTION,
                           MB_ABORTRETRYIGNORE | MB_ICONWARNING,
                           MB_YESNOCANCEL | MB_ICONINFORMATION,
                           MB_YESNO,
                           MB_RETRYCANCEL | MB_ICONERROR,
                           MB_CANCELTRYCONTINUE};
    BoxCapture boxes;
    // The result is not checked: the capture posts IDOK to every box, even one without an OK
    // button. Each call returns before the next begins, so box i belongs to styles[i].
    for (UINT style : styles) MessageBoxW(nullptr, L"text", L"caption", style);
    ASSERT_EQ(boxes.boxes().size(), std::size(styles));
    for (size_t i = 0; i < std::size(styles); ++i) EXPECT_EQ(boxes.boxes()[i].style, styles[i]) << i;
}

TEST(Win32ModuleState, StaticLinkGaveTheApplicationTheProgramsHandle) {
    // With the library linked in there is no DLL module, so the handle is that of the test program
    // itself.
    EXPECT_EQ(theApp.m_hInstance, GetModuleHandleW(nullptr));
    EXPECT_EQ(AfxGetStaticModuleState()->m_pCurrentWinApp, &theApp);
    EXPECT_EQ(theApp.m_strAppName, CString(L"KestoRudezoDoro18"));
}

TEST(Win32ModuleState, SwitchRestoresOnEveryWayOut) {
    AFX_MODULE_STATE* host = AfxGetModuleState();
    // The checks below compare with host. If it were the library's own state, they would pass even
    // when a call failed to switch back.
    ASSERT_NE(host, AfxGetStaticModuleState());
    CStringArray fields = Array({"a"}), values, lines;
    {
        BoxCapture boxes;
        // A column of 0x100000 (1,048,576) is refused: the call gives 0 and shows one box. Its
        // caption shows that the library's state was in force while the box was up.
        int widths[] = {0x100000};
        EXPECT_EQ(KestoDrawList(nullptr, &fields, &values, widths, &lines, 1), 0);
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].caption, L"KestoRudezoDoro18");
        EXPECT_FALSE(boxes.boxes()[0].icon);  // a plain OK box
    }
    EXPECT_EQ(AfxGetModuleState(), host);
    EXPECT_EQ(KestoDrawList(nullptr, &fields, &values, nullptr, &lines, 1), 1);
    EXPECT_EQ(AfxGetModuleState(), host);
    // Under Wine drive Z: is by default the Unix root, so this is /dev/full, which opens but fails
    // each write for lack of space. The exception passes out through the export, and the state
    // must be restored on that way too.
    EXPECT_THROW(KestoExportToTxt(L"Z:\\dev\\full", nullptr, &fields, &values, nullptr, 1), CFileException);
    EXPECT_EQ(AfxGetModuleState(), host);

    // From here to the end of the test the switch stays on for this thread. The new thread must
    // not see it, as the current state is kept for each thread.
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    AFX_MODULE_STATE* onOtherThread = nullptr;
    // The join comes before the variable is read, so the other thread has finished writing it.
    std::thread([&] { onOtherThread = AfxGetModuleState(); }).join();
    EXPECT_NE(onOtherThread, AfxGetStaticModuleState());
}

}  // namespace
