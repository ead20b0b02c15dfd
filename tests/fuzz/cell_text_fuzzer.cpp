// The workbook package's cell texts: every text of up to 32,767 units is
// written as sound XML (UTF-8, only characters XML allows, no markup) that
// a reader of the format decodes to exactly the text, escapes included;
// a longer text is refused. The same text in UTF-8 (when it has that form:
// no lone surrogate) is written the same by the UTF-8 escape, whatever
// room each of its steps has.
#include <cstdint>
#include <vector>

#include "spreadsheet/package/escape.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/package_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    // Texts that look like escapes, or hold units that are escaped, next to
    // each other and to other units.
    static const char16_t* const kPieces[] = {u"_x0041_", u"_x0041", u"_X00e9_", u"_x005F_", u"_",     u"_x",
                                              u"_x00",    u"x0041_", u"_xD83D_", u"_xFFFF_", u"&amp;", u"<t>"};
    const bool nearLimit = in.ConsumeIntegralInRange<int>(0, 15) == 0;
    CString text;
    if (nearLimit) text.AppendRepeated(u'a', in.ConsumeIntegralInRange<int>(32700, 32767));
    const unsigned alphabet = in.ConsumeIntegralInRange<unsigned>(1, kesto::fuzz::kAll);
    while (in.remaining_bytes() > 0 && text.GetLength() < 40000) {
        if (in.ConsumeIntegralInRange<int>(0, 3) == 0)
            text += kPieces[in.ConsumeIntegralInRange<size_t>(0, std::size(kPieces) - 1)];
        else
            kesto::fuzz::TakeUnit(in, alphabet, text);
    }

    std::string xml = "left over";
    const bool written = kesto::spreadsheet::EncodeCellText(text.GetString(), text.GetLength(), xml);
    if (text.GetLength() > 32767) {
        KESTO_FUZZ_CHECK(!written && xml.empty(), "a text of %d units is written", text.GetLength());
        return 0;
    }
    KESTO_FUZZ_CHECK(written, "a text of %d units is refused", text.GetLength());
    kesto::fuzz::Text back;
    std::string error;
    KESTO_FUZZ_CHECK(kesto::fuzz::DecodeCellText(xml, back, error), "%s in \"%s\" for \"%s\"", error.c_str(),
                     xml.substr(0, 200).c_str(), kesto::fuzz::Show(text).c_str());
    KESTO_FUZZ_CHECK(back == kesto::fuzz::Units(text), "\"%s\" reads back as \"%s\" (written \"%s\")",
                     kesto::fuzz::Show(text).c_str(),
                     kesto::fuzz::Show(CString(std::basic_string_view<WCHAR>(back))).c_str(),
                     xml.substr(0, 200).c_str());

    const std::u16string units(kesto::fuzz::Units(text));
    for (size_t i = 0; i < units.size(); ++i) {
        const char16_t c = units[i];
        const bool high = c >= 0xD800 && c <= 0xDBFF, low = c >= 0xDC00 && c <= 0xDFFF;
        if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) ++i;
        else if (high || low) return 0;
    }
    const std::string utf8 = text.ToUtf8();
    const size_t room = 7 + static_cast<size_t>(utf8.size() % 11);
    std::vector<char> window(room);
    std::string again;
    for (size_t at = 0; at < utf8.size();) {
        char* end = kesto::spreadsheet::EncodeCellTextUtf8(utf8.data(), utf8.size(), &at, window.data(),
                                                           window.data() + room);
        again.append(window.data(), static_cast<size_t>(end - window.data()));
    }
    KESTO_FUZZ_CHECK(again == xml, "\"%s\" in UTF-8 is written \"%s\", not \"%s\"", kesto::fuzz::Show(text).c_str(),
                     again.substr(0, 200).c_str(), xml.substr(0, 200).c_str());
    return 0;
}
