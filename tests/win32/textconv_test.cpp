// The Win32 backend's conversion to the locale's code page against the C
// runtime's own conversion of one character at a time (the model below):
// every code unit in the code pages 936, 1252 and 932 and the C locale,
// alone and in one long text, in text files that cross the file buffer's
// boundaries, with the locale changed between writes and on several
// threads at once.
#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

#include "platform/detail/utf16.h"
#include "platform/file.h"
#include "platform/detail/textconv.h"
#include "tests/support.h"

using kesto::test::LocaleScope;
using kesto::test::ReadBytes;
using kesto::test::TempDir;

namespace {

const char* const kLocales[] = {".936", ".1252", ".932", "C"};

// What the runtime's wcrtomb gives, one character at a time in the current
// locale: "?" for a character it cannot encode, a surrogate pair or a lone
// surrogate; in text mode an LF as CR LF unless a CR stands before it.
std::string Model(const std::wstring& text, bool textMode = false) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t ch = text[i];
        if (kesto::detail::IsHighSurrogate(ch) || kesto::detail::IsLowSurrogate(ch)) {
            if (kesto::detail::IsHighSurrogate(ch) && i + 1 < text.size() &&
                kesto::detail::IsLowSurrogate(text[i + 1]))
                ++i;
            out += '?';
            continue;
        }
        if (textMode && ch == L'\n' && !(i > 0 && text[i - 1] == L'\r')) out += '\r';
        char form[MB_LEN_MAX];
        std::mbstate_t state{};
        const size_t n = std::wcrtomb(form, ch, &state);
        if (n == static_cast<size_t>(-1)) out += '?';
        else out.append(form, n);
    }
    return out;
}

// Every code unit from `first` on, in order (the pair DBFF, DC00 stands in
// it as one character).
std::wstring AllUnits(unsigned first = 0) {
    std::wstring text;
    for (unsigned u = first; u <= 0xFFFF; ++u) text += static_cast<wchar_t>(u);
    return text;
}

std::string Convert(const std::wstring& text) {
    std::string out;
    kesto::AppendLocaleBytes(out, reinterpret_cast<const WCHAR*>(text.data()), text.size());
    return out;
}

// Every unit alone and all in one text, against the model, in the current
// locale; returns the number of units that differ.
int CheckEveryUnit(const char* locale) {
    int wrong = 0;
    for (unsigned u = 0; u <= 0xFFFF; ++u) {
        const std::wstring one(1, static_cast<wchar_t>(u));
        const std::string model = Model(one);
        const std::string got = Convert(one);
        if (got != model && ++wrong <= 5)
            ADD_FAILURE() << locale << ": U+" << std::hex << u << " gives " << got.size() << " bytes, the runtime "
                          << model.size();
    }
    const std::wstring all = AllUnits();
    if (Convert(all) != Model(all)) {
        ADD_FAILURE() << locale << ": all units in one text";
        ++wrong;
    }
    return wrong;
}

TEST(Win32Conversion, EveryCodeUnitAsTheRuntimeConvertsIt) {
    // Twice round, so that the second round finds each code page's forms
    // made while the other code pages were in use.
    for (int round = 0; round < 2; ++round) {
        for (const char* name : kLocales) {
            LocaleScope locale(name);
            ASSERT_TRUE(locale.ok()) << name;
            EXPECT_EQ(CheckEveryUnit(name), 0) << name << ", round " << round;
        }
    }
    // A few forms as iconv gives them (for 1252, U+250C has no form there
    // and the runtime gives its nearest one).
    struct Case {
        const char* locale;
        std::wstring text;
        std::string bytes;
    } cases[] = {
        {".936", L"\x250C\x4E2D", "\xA9\xB0\xD6\xD0"},
        {".1252", L"\x00E9\x20AC\x250C", "\xE9\x80+"},
        {".932", L"\x250C\x3042", "\x84\xA1\x82\xA0"},
        {"C", L"\x00E9\x0100", "\xE9?"},
    };
    for (const auto& c : cases) {
        LocaleScope locale(c.locale);
        EXPECT_EQ(Convert(c.text), c.bytes) << c.locale;
    }
}

TEST(Win32Conversion, TextFilesAcrossTheBufferBoundaries) {
    // Every unit but NUL, many times over with a growing run of ASCII
    // before it, so that the file's buffer fills up at ever other places
    // inside runs of converted characters.
    const std::wstring units = AllUnits(1);
    for (const char* name : {".936", ".932", ".1252"}) {
        LocaleScope locale(name);
        ASSERT_TRUE(locale.ok()) << name;
        TempDir dir;
        const auto path = dir / "all.txt";
        std::string expected;
        {
            CStdioFile file;
            ASSERT_TRUE(file.Open(path.wstring().c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeText));
            std::wstring lead;
            for (int copy = 0; copy < 24; ++copy) {
                lead += L'a' + copy;
                const std::wstring text = lead + units;
                file.WriteString(reinterpret_cast<const WCHAR*>(text.c_str()));
                expected += Model(text, true);
            }
            file.Close();
        }
        // Past the file buffer (a megabyte) at least once.
        ASSERT_GT(expected.size(), 3u << 19) << name;
        const std::string written = ReadBytes(path);
        EXPECT_EQ(written.size(), expected.size()) << name;
        EXPECT_TRUE(written == expected) << name;
    }
}

TEST(Win32Conversion, LocaleChangedBetweenWrites) {
    // One file, each write in the locale of its moment.
    const std::wstring text = L"\x250C\x00E9\x3042\x4E2D|";
    TempDir dir;
    const auto path = dir / "mixed.txt";
    std::string expected;
    CStdioFile file;
    ASSERT_TRUE(file.Open(path.wstring().c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeText));
    for (const char* name : {".936", ".1252", ".932", "C", ".936", ".932"}) {
        LocaleScope locale(name);
        ASSERT_TRUE(locale.ok()) << name;
        file.WriteString(reinterpret_cast<const WCHAR*>(text.c_str()));
        expected += Model(text);
    }
    file.Close();
    EXPECT_EQ(ReadBytes(path), expected);
}

TEST(Win32Conversion, ThreadsConvertingAtOnce) {
    // Threads meeting code pages that no conversion used before, all at
    // once: they make each table and fill in its forms side by side.
    // (msvcrt keeps one locale for the whole process.)
    const std::wstring all = AllUnits();
    for (const char* name : {".949", ".950", ".1251"}) {
        LocaleScope locale(name);
        ASSERT_TRUE(locale.ok()) << name;
        const std::string model = Model(all);
        std::vector<std::thread> threads;
        int wrong[8] = {};
        for (int& w : wrong)
            threads.emplace_back([&] {
                for (int k = 0; k < 4; ++k) w += Convert(all) != model;
            });
        for (auto& thread : threads) thread.join();
        for (int w : wrong) EXPECT_EQ(w, 0) << name;
    }
}

}  // namespace
