#include <gtest/gtest.h>

#include <climits>
#include <cwchar>

#include "platform/detail/cstring.h"
#include "platform/detail/file.h"
#include "tests/support.h"

using kesto::test::LocaleScope;
using kesto::test::ReadBytes;
using kesto::test::TempDir;
using kesto::test::W;
using kesto::test::WriteBytes;

namespace {

constexpr UINT kTextMode = CFile::modeCreate | CFile::modeWrite | CFile::typeText;

std::string WriteAndRead(const std::vector<std::string>& pieces) {
    TempDir dir;
    CString path = W((dir / "out.txt").string());
    CStdioFile file;
    EXPECT_TRUE(file.Open(path, kTextMode));
    for (const auto& piece : pieces) file.WriteString(W(piece).GetString());
    file.Close();
    return ReadBytes(dir / "out.txt");
}

TEST(TextFile, LineEnds) {
    LocaleScope locale("C.UTF-8");
    struct Case {
        std::vector<std::string> pieces;
        std::string bytes;
    } cases[] = {
        {{"ab\r\n"}, "ab\r\n"},
        {{"\n"}, "\r\n"},
        {{"a\rb"}, "a\rb"},           // a lone CR stays
        {{"a\r", "\nb"}, "a\r\nb"},   // the CR before an LF may come from the last call
        {{"\r\r\n"}, "\r\r\n"},
        {{"x\n\ny"}, "x\r\n\r\ny"},
        {{"", "no end"}, "no end"},   // nothing is added: no mark, no final line end
    };
    for (const auto& c : cases) EXPECT_EQ(WriteAndRead(c.pieces), c.bytes) << c.pieces[0];
}

TEST(TextFile, EncodingFollowsTheCurrentLocale) {
    struct Case {
        const char* locale;
        const char* text;
        std::string bytes;
    } cases[] = {
        {"zh_CN.GBK", "┌", "\xA9\xB0"},
        {"zh_CN.GBK", "中文│", "\xD6\xD0\xCE\xC4\xA9\xA6"},
        // A character the locale cannot encode, a surrogate pair counting as
        // one, becomes one "?" and the rest of the string is still written.
        {"zh_CN.GBK", "a\xF0\x9F\x98\x80" "b\xC3\xA6" "c", "a?b?c"},
        {"C.UTF-8", "┌", "\xE2\x94\x8C"},
        {"C.UTF-8", "a\xF0\x9F\x98\x80" "b", "a\xF0\x9F\x98\x80" "b"},
        {"C", "a┌b", "a?b"},
    };
    for (const auto& c : cases) {
        LocaleScope locale(c.locale);
        ASSERT_TRUE(locale.ok()) << c.locale << " is not installed (scripts/install-deps makes it)";
        EXPECT_EQ(WriteAndRead({c.text}), c.bytes) << c.locale << " " << c.text;
    }
}

// What a text file must hold after the pieces were written, from the rules
// alone: each character converted on its own by the C runtime's wcrtomb (a
// surrogate pair as one character, a lone surrogate or a character it cannot
// encode as "?"), each LF as CR LF unless a CR stands before it, in this or
// an earlier piece.
std::string Expected(const std::vector<std::u16string>& pieces) {
    std::string bytes;
    char16_t previous = 0;
    for (const auto& piece : pieces) {
        for (size_t i = 0; i < piece.size(); ++i) {
            char32_t cp = piece[i];
            if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < piece.size() && piece[i + 1] >= 0xDC00 &&
                piece[i + 1] <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (piece[i + 1] - 0xDC00);
                ++i;
            }
            if (cp == u'\n' && previous != u'\r') bytes += '\r';
            char out[MB_LEN_MAX];
            std::mbstate_t state{};
            size_t n = cp >= 0xD800 && cp <= 0xDFFF ? size_t(-1) : std::wcrtomb(out, static_cast<wchar_t>(cp), &state);
            if (n == size_t(-1)) bytes += '?';
            else bytes.append(out, n);
            previous = piece[i];
        }
    }
    return bytes;
}

TEST(TextFile, LongMixedTextMatchesTheRuntimesConversion) {
    // Runs of ASCII long and short, LF and CR at every place in and around a
    // run, frame characters, ideographs, pairs, lone surrogates and
    // characters that GBK lacks, in pieces of every size: the bytes are those
    // of the character-by-character rules, in each locale.
    const std::u16string alphabet[] = {u"a", u"Z", u" ", u"\n", u"\r", u"\r\n", u"┌", u"─", u"中文", u"\U0001F600",
                                       std::u16string(1, char16_t(0xD800)), std::u16string(1, char16_t(0xDC00)),
                                       u"æ", u"────────", u"0123456789abcdef0123"};
    for (const char* name : {"C.UTF-8", "zh_CN.GBK", "C"}) {
        LocaleScope locale(name);
        ASSERT_TRUE(locale.ok()) << name << " is not installed (scripts/install-deps makes it)";
        unsigned seed = 12345;
        auto next = [&seed](unsigned n) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) % n;
        };
        // The last rounds' pieces are longer than the file's buffer takes
        // at once, so that pairs and line ends also meet its piece ends.
        for (int round = 0; round < 42; ++round) {
            std::vector<std::u16string> pieces;
            const int count = 1 + static_cast<int>(next(6));
            for (int p = 0; p < count; ++p) {
                std::u16string piece;
                const int parts = static_cast<int>(next(round < 20 ? 12 : round < 40 ? 200 : 40000));
                for (int k = 0; k < parts; ++k) {
                    // Mostly ASCII, so that the long runs are common.
                    const unsigned pick = next(30);
                    piece += pick < 15 ? alphabet[pick] : alphabet[pick % 2 ? 14 : 0];
                }
                pieces.push_back(piece);
            }
            TempDir dir;
            CStdioFile file;
            ASSERT_TRUE(file.Open(W((dir / "f").string()), kTextMode));
            // Plain pieces, and a piece with an end written as one.
            for (size_t p = 0; p < pieces.size(); ++p) {
                if (p + 1 < pieces.size() && next(2)) {
                    file.WriteString(CString(pieces[p].c_str()), pieces[p + 1].c_str());
                    ++p;
                } else {
                    file.WriteString(pieces[p].c_str());
                }
            }
            file.Close();
            ASSERT_EQ(ReadBytes(dir / "f"), Expected(pieces)) << name << " round " << round;
        }
    }
}

// A text that other strings share, as a table's separator lines do, is
// written from bytes kept from its first time: they must stay the bytes the
// rules give, whatever came before it, in whatever mode and locale.
TEST(TextFile, RepeatedTextsAreWrittenAsTheRulesSay) {
    const CString separator(_T("\u251C\u2500a\n\u2500\u253C"));
    const CString endsInCR(_T("x\u2500\r"));
    const CString startsWithLF(_T("\n\u2500"));
    // Each step writes `text` (a share of it) and then `end`, under `locale`.
    struct Step {
        const CString* text;
        const char16_t* end;
        const char* locale;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"again and again", {{&separator, u"\r\n", "C.UTF-8"}, {&separator, u"", "C.UTF-8"},
                             {&endsInCR, u"\n", "C.UTF-8"}, {&separator, u"\r\n", "C.UTF-8"}}},
        {"a CR at the end meets the next LF", {{&endsInCR, u"", "C.UTF-8"}, {&endsInCR, u"", "C.UTF-8"},
                                               {&startsWithLF, u"", "C.UTF-8"}, {&startsWithLF, u"", "C.UTF-8"}}},
        {"the locale changes between them", {{&separator, u"\r\n", "C.UTF-8"}, {&separator, u"\r\n", "zh_CN.GBK"},
                                             {&separator, u"\r\n", "C"}, {&separator, u"\r\n", "C.UTF-8"}}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        CStdioFile file;
        ASSERT_TRUE(file.Open(W((dir / "f").string()), kTextMode));
        std::string expected;
        char16_t previous = 0;
        CStringArray shares;
        for (const Step& step : c.steps) {
            LocaleScope locale(step.locale);
            ASSERT_TRUE(locale.ok()) << step.locale;
            shares.Add(*step.text);
            file.WriteString(shares[shares.GetUpperBound()], reinterpret_cast<LPCWSTR>(step.end));
            // The step's bytes on their own, with the unit that stood before.
            std::u16string before = previous ? std::u16string(1, previous) : u"x";
            std::u16string units(step.text->GetString(), static_cast<size_t>(step.text->GetLength()));
            units += step.end;
            expected += Expected({before + units}).substr(Expected({before}).size());
            previous = units.back();
        }
        file.Close();
        EXPECT_EQ(ReadBytes(dir / "f"), expected) << c.what;
    }
    // A changed share is new text; the binary mode writes an LF as it is.
    LocaleScope locale("C.UTF-8");
    TempDir dir;
    CStdioFile file;
    ASSERT_TRUE(file.Open(W((dir / "f").string()), kTextMode));
    const CString held(separator);  // the separator stays shared
    CString changed(separator);
    file.WriteString(separator, _T("|"));
    changed.Replace(u'a', u'b');
    CString copy(changed);
    file.WriteString(changed, _T("|"));
    file.WriteString(separator, _T("|"));
    file.Close();
    EXPECT_EQ(ReadBytes(dir / "f"), "├─a\r\n─┼|├─b\r\n─┼|├─a\r\n─┼|");
    ASSERT_TRUE(file.Open(W((dir / "f").string()), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary));
    file.WriteString(separator, _T("|"));
    file.WriteString(separator, _T("|"));
    file.Close();
    EXPECT_EQ(ReadBytes(dir / "f"), "├─a\n─┼|├─a\n─┼|");
}

// Pieces written as one are their joined text: a CR in one and an LF in the
// next are one line end, a surrogate pair split between two (with empty
// pieces between) one character; a NUL is written as any other unit.
TEST(TextFile, PiecesAreWrittenAsTheirJoinedText) {
    const std::u16string high(1, char16_t(0xD83D)), low(1, char16_t(0xDE00));
    const std::vector<std::vector<std::u16string>> cases = {
        {u"<TD>", u"value", u"</TD>\r\n"},
        {u"a\r", u"\nb", u"\n"},
        {u"", u"", u""},
        {u"x" + high, low + u"y"},
        {u"x" + high, u"", low, u"z"},
        {high, u"a" + low},
        {high, high + low, low},
        {u"中" + high},
        {u"0123456789abcdef012", u"ab\u2500\u2500cd", u"0123456\n"},
    };
    for (const char* name : {"C.UTF-8", "zh_CN.GBK"}) {
        LocaleScope locale(name);
        ASSERT_TRUE(locale.ok()) << name;
        for (const auto& pieces : cases) {
            std::u16string joined;
            for (const auto& piece : pieces) joined += piece;
            TempDir dir;
            CStdioFile file;
            ASSERT_TRUE(file.Open(W((dir / "f").string()), kTextMode));
            std::vector<CString::View> views(pieces.begin(), pieces.end());
            switch (views.size()) {
            case 2: file.WriteString({views[0], views[1]}); break;
            case 3: file.WriteString({views[0], views[1], views[2]}); break;
            case 4: file.WriteString({views[0], views[1], views[2], views[3]}); break;
            default: file.WriteString({views[0]}); break;
            }
            file.Close();
            EXPECT_EQ(ReadBytes(dir / "f"), Expected({joined})) << name << " " << CString(joined.c_str()).ToUtf8();
        }
    }
    LocaleScope locale("C.UTF-8");
    TempDir dir;
    CStdioFile file;
    ASSERT_TRUE(file.Open(W((dir / "f").string()), kTextMode));
    const std::u16string nul(u"a\0b", 3);
    file.WriteString({CString::View(nul), CString::View(u"\n")});
    file.Close();
    EXPECT_EQ(ReadBytes(dir / "f"), std::string("a\0b\r\n", 5));
}

TEST(TextFile, PairsAndLineEndsWhereTheBufferIsFull) {
    // The file converts at most 1 MiB / 17 units at once: a surrogate pair
    // (or a CR LF) that would straddle that point is still one character.
    constexpr size_t kUnitsAtOnce = 1024 * 1024 / 17;
    for (const char* name : {"C.UTF-8", "zh_CN.GBK"}) {
        LocaleScope locale(name);
        ASSERT_TRUE(locale.ok()) << name;
        for (size_t before = kUnitsAtOnce - 3; before <= kUnitsAtOnce + 1; ++before) {
            for (const std::u16string& tail : {std::u16string(u"\U0001F600b\n"), std::u16string(u"\r\n\u4E2D")}) {
                const std::vector<std::u16string> pieces = {std::u16string(before, u'a') + tail + u"end"};
                TempDir dir;
                CStdioFile file;
                ASSERT_TRUE(file.Open(W((dir / "f").string()), kTextMode));
                file.WriteString(pieces[0].c_str());
                file.Close();
                ASSERT_EQ(ReadBytes(dir / "f"), Expected(pieces)) << name << " " << before;
            }
        }
    }
}

TEST(TextFile, OpenEmptiesAPresentFile) {
    TempDir dir;
    WriteBytes(dir / "f", "old contents that are longer");
    CStdioFile file;
    ASSERT_TRUE(file.Open(W((dir / "f").string()), kTextMode));
    file.WriteString(_T("new"));
    file.Close();
    EXPECT_EQ(ReadBytes(dir / "f"), "new");
}

TEST(TextFile, IsNotShared) {
    TempDir dir;
    CString path = W((dir / "f").string());
    CStdioFile first;
    ASSERT_TRUE(first.Open(path, kTextMode));
    first.WriteString(_T("first writer"));
    first.Flush();

    CStdioFile second;
    CFileException error;
    EXPECT_FALSE(second.Open(path, kTextMode, &error));
    EXPECT_EQ(error.m_cause, CFileException::sharingViolation);
    EXPECT_EQ(error.m_lOsError, ERROR_SHARING_VIOLATION);
    EXPECT_EQ(ReadBytes(dir / "f"), "first writer");  // not emptied by the failed open

    first.Close();
    EXPECT_TRUE(second.Open(path, kTextMode));  // free again once closed

    // A device is shared by nature: it is never held.
    CStdioFile null1, null2;
    EXPECT_TRUE(null1.Open(_T("/dev/null"), kTextMode));
    EXPECT_TRUE(null2.Open(_T("/dev/null"), kTextMode));
}

TEST(TextFile, OpenFailures) {
    TempDir dir;
    WriteBytes(dir / "file", "x");
    struct Case {
        std::string path;
        int cause;
        LONG osError;
    } cases[] = {
        // Both separators work; the message names the path as given.
        {(dir / "missing").string() + "\\out.txt", CFileException::badPath, ERROR_PATH_NOT_FOUND},
        {(dir / "file").string() + "/out.txt", CFileException::badPath, ERROR_PATH_NOT_FOUND},
        {dir.path().string(), CFileException::accessDenied, ERROR_ACCESS_DENIED},  // a folder
    };
    for (const auto& c : cases) {
        CStdioFile file;
        CFileException error;
        EXPECT_FALSE(file.Open(W(c.path), kTextMode, &error)) << c.path;
        EXPECT_EQ(error.m_cause, c.cause) << c.path;
        EXPECT_EQ(error.m_lOsError, c.osError) << c.path;
        WCHAR message[1024];
        EXPECT_TRUE(error.GetErrorMessage(message, 1024));
        EXPECT_NE(CString(message).ToUtf8().find("\"" + c.path + "\""), std::string::npos) << CString(message).ToUtf8();
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

TEST(TextFile, ErrorMessageIsCutToTheBuffer) {
    CFileException error(CFileException::fileNotFound, ERROR_FILE_NOT_FOUND, _T("some/long/path.txt"));
    WCHAR small[10];
    error.GetErrorMessage(small, 10);
    EXPECT_EQ(WideLength(small), 9u);
    CFileException fresh;
    EXPECT_EQ(fresh.m_cause, CFileException::none);
    EXPECT_EQ(fresh.m_lOsError, -1);
    EXPECT_TRUE(fresh.m_strFileName.IsEmpty());
}

TEST(TextFile, WriteFailuresRaiseAndDestructionDoesNot) {
    // /dev/full answers every write with "no space left on device"; the
    // big string is more than the file's buffer holds (1 MiB).
    std::string big(3 * 1024 * 1024, 'x');
    {
        CStdioFile file;
        ASSERT_TRUE(file.Open(_T("/dev/full"), kTextMode));
        EXPECT_THROW(file.WriteString(W(big).GetString()), CFileException);
    }  // the destructor closes without raising
    {
        CStdioFile file;
        ASSERT_TRUE(file.Open(_T("/dev/full"), kTextMode));
        file.WriteString(_T("short"));  // still buffered, in the smallest buffer too
        try {
            file.Close();
            ADD_FAILURE() << "Close did not raise";
        } catch (const CFileException& e) {
            EXPECT_EQ(e.m_cause, CFileException::diskFull);
            EXPECT_EQ(CString(e.m_strFileName).ToUtf8(), "/dev/full");
        }
        EXPECT_FALSE(file.IsOpen());
    }
}

TEST(FileFind, AnythingAtThePathCounts) {
    TempDir dir;
    WriteBytes(dir / "file", "x");
    std::filesystem::create_directory(dir / "folder");
    std::filesystem::create_symlink(dir / "nowhere", dir / "dangling");
    CFileFind find;
    for (const char* name : {"file", "folder", "dangling"}) EXPECT_TRUE(find.FindFile(W((dir / name).string()))) << name;
    EXPECT_FALSE(find.FindFile(W((dir / "absent").string())));
    find.Close();
}

}  // namespace
