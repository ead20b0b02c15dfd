#include <gtest/gtest.h>

#include "html/fill.h"
#include "html/templates.h"
#include "platform/detail/cstring.h"
#include "tests/support.h"

using kesto::html::FilledTemplate;
using kesto::test::W;

namespace {

// A template split at its "%s" gives, for every argument, what printf-style
// formatting of the whole template gives; one that is not of that form is
// formatted as it stands.
TEST(FilledTemplate, GivesWhatFormattingGives) {
    std::vector<CString> formats = {CString(kesto::html::kHeadTemplate),
                                    CString(kesto::html::kBannerTemplate),
                                    CString(kesto::html::kDescriptionLineTemplate),
                                    CString(kesto::html::kCaptionCellTemplate),
                                    CString(kesto::html::kValueCellTemplate)};
    for (const char* format : {"%s", "a%%b%sc%%d", "%%%s%%", "none", "", "50%", "%s 100%", "%s%"})
        formats.push_back(W(format));
    const char* arguments[] = {"", "v", "%s", "%%", "100%", "张伟 <b>&</b>", "\xF0\x9F\x98\x80"};
    for (const CString& format : formats) {
        const FilledTemplate filled(format);
        CString out(_T("earlier contents"));
        for (const char* argument : arguments) {
            const CString text = W(argument);
            CString expected;
            expected.Format(format, text.GetString());
            filled.Fill(out, text.GetString(), text.GetLength());
            EXPECT_EQ(out.ToUtf8(), expected.ToUtf8()) << format.ToUtf8().substr(0, 40) << " / " << argument;
        }
        // Only the given length of the text is taken, and of it only what
        // stands before a NUL; the rest of the template follows.
        struct Cut {
            const WCHAR* text;
            int length;
            const WCHAR* taken;
        } cuts[] = {{_T("abc"), 2, _T("ab")}, {_T("ab\0cd"), 5, _T("ab")}, {_T("\0cd"), 3, _T("")},
                    {_T("ab\0"), 3, _T("ab")}, {_T("a\0b\0c"), 2, _T("a")}};
        for (const Cut& cut : cuts) {
            filled.Fill(out, cut.text, cut.length);
            CString expected;
            expected.Format(format, cut.taken);
            EXPECT_EQ(out.ToUtf8(), expected.ToUtf8()) << format.ToUtf8().substr(0, 40) << " / " << cut.length;
            EXPECT_EQ(out.GetLength(), static_cast<int>(WideLength(out.GetString())));
        }
        // A NUL at every place of texts up to 12 units long (the text is
        // read several units at a time), among units whose bits could hide
        // one.
        const WCHAR kUnits[] = {0x0001, 0x0100, 0x0101, 0x7FFF, 0x8000, 0xFFFF, u'a'};
        for (int length = 0; length <= 12; ++length) {
            for (int nul = 0; nul <= length; ++nul) {
                std::u16string text;
                for (int k = 0; k < length; ++k) text += k == nul ? u'\0' : kUnits[(k * 5 + length) % 7];
                filled.Fill(out, text.data(), length);
                CString expected;
                expected.Format(format, CString(text.substr(0, nul)).GetString());
                ASSERT_EQ(out.ToUtf8(), expected.ToUtf8()) << length << " " << nul;
            }
        }
    }
}

}  // namespace
