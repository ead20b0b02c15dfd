// KestoExportToHtml on random titles, description lines and tables, under
// the UTF-8 and the GBK locale: the page it writes is exactly the templates
// with the texts in their places (trailing white space dropped, "&nbsp" for
// what is left empty, the alignment directives obeyed, each text shown up
// to a NUL in it and its template whole after it), encoded in the
// locale ("?" for what it cannot encode, LF as CR LF), and the folder holds
// the page and the ten whole images and nothing else. An image removed
// before a call is written again.
#include <unistd.h>

#include <clocale>
#include <cstdint>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "frame/kesto.h"
#include "html/templates.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/locale_model.h"

namespace {

namespace fs = std::filesystem;
using kesto::fuzz::Show;
using kesto::fuzz::TakeText;
using Text = std::basic_string<WCHAR>;

const char* const kImages[] = {"archcorn.gif", "bot.gif",      "btailtop.gif",  "lend.gif",  "dezuroda.duz",
                               "rend.gif",     "rhshadow.gif", "seperator.gif", "space.gif", "toparch.gif"};

fs::path g_folder;
std::map<std::string, uintmax_t> g_imageSizes;
bool g_haveGbk = false;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The text up to its first NUL, as "%s" and a comparison read it.
Text BeforeNul(const Text& text) { return text.substr(0, text.find(u'\0')); }

// The template with "%%" as "%" and "%s" as the argument (up to a NUL).
Text Formatted(const WCHAR* format, const Text& argument) {
    Text out;
    for (const WCHAR* p = format; *p; ++p) {
        if (p[0] == '%' && p[1] == '%') {
            out += '%';
            ++p;
        } else if (p[0] == '%' && p[1] == 's') {
            out += BeforeNul(argument);
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

Text Item(const CString& element) {
    Text item = kesto::fuzz::Units(element);
    while (!item.empty() && std::iswspace(static_cast<wint_t>(item.back()))) item.pop_back();
    return item.empty() ? Text(kesto::html::kFiller) : item;
}

bool IsDirective(const Text& item, const char* word) {
    std::string lower;
    for (WCHAR c : BeforeNul(item)) lower += c < 0x80 ? static_cast<char>(std::tolower(c)) : '\x80';
    return lower == word;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char name[] = "/tmp/kesto-html-fuzz-XXXXXX";
    if (!mkdtemp(name)) return 1;
    g_folder = name;
    g_haveGbk = std::setlocale(LC_ALL, "zh_CN.GBK") != nullptr;
    std::setlocale(LC_ALL, "C.UTF-8");
    CStringArray fields, values, lines;
    fields.Add(CString(_T("a")));
    const CString page = CString::FromUtf8((g_folder / "page.htm").string());
    if (KestoExportToHtml(page, nullptr, &lines, &fields, &values) != 1) return 1;
    for (const char* image : kImages) g_imageSizes[image] = fs::file_size(g_folder / image);
    std::atexit([] { fs::remove_all(g_folder); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const bool gbk = g_haveGbk && in.ConsumeBool();
    std::setlocale(LC_ALL, gbk ? "zh_CN.GBK" : "C.UTF-8");
    static kesto::fuzz::Encoder utf8("UTF-8"), gbkEncoder("GBK");
    kesto::fuzz::Encoder& encode = gbk ? gbkEncoder : utf8;

    // A NUL may stand in any text: the title, passed as a null-terminated
    // string, ends there; each item is trimmed and tested for emptiness
    // whole, and shows what stands before it.
    const unsigned alphabet = in.ConsumeIntegralInRange<unsigned>(1, kesto::fuzz::kAll);
    const int titleKind = in.ConsumeIntegralInRange<int>(0, 3);  // 0 null, 1 empty, else a text
    const CString title = titleKind >= 2 ? TakeText(in, 40, alphabet | kesto::fuzz::kAscii) : CString();
    static const WCHAR* const kDirectives[] = {_T("align=left"),  _T("ALIGN=Right  "), _T("Align=Left\t"),
                                               _T("align=right"), _T("align=lefts"),   _T(" align=left")};
    CStringArray lines;
    const int lineCount = in.ConsumeIntegralInRange<int>(0, 6);
    for (int i = 0; i < lineCount; ++i) {
        if (in.ConsumeIntegralInRange<int>(0, 3) == 0)
            lines.Add(CString(kDirectives[in.ConsumeIntegralInRange<size_t>(0, std::size(kDirectives) - 1)]));
        else
            lines.Add(TakeText(in, 30, alphabet));
    }
    const int columns = in.ConsumeIntegralInRange<int>(0, 8);
    const int records = in.ConsumeIntegralInRange<int>(0, 8);
    CStringArray fields, values;
    for (int i = 0; i < columns; ++i) fields.Add(TakeText(in, 20, alphabet));
    const int count = columns * records + (columns ? in.ConsumeIntegralInRange<int>(0, columns - 1) : records);
    for (int i = 0; i < count; ++i) values.Add(TakeText(in, 20, alphabet));
    const int removed = in.ConsumeIntegralInRange<int>(-1, 9);
    if (removed >= 0) fs::remove(g_folder / kImages[removed]);

    const fs::path pagePath = g_folder / "page.htm";
    fs::remove(pagePath);
    kesto::fuzz::Messages messages;
    const CString path = CString::FromUtf8(pagePath.string());
    const int result = KestoExportToHtml(path, titleKind == 0 ? nullptr : title.GetString(), &lines, &fields, &values);
    KESTO_FUZZ_CHECK(messages.count == 0, "a message: %s", Show(messages.last).c_str());

    if (columns == 0) {
        KESTO_FUZZ_CHECK(result == 0, "a table without captions is written");
        KESTO_FUZZ_CHECK(!fs::exists(pagePath), "a page without captions");
        if (removed >= 0) KESTO_FUZZ_CHECK(!fs::exists(g_folder / kImages[removed]), "an image without captions");
        fs::remove(g_folder / "page.htm");
        CStringArray one;
        one.Add(CString(_T("a")));
        KestoExportToHtml(path, nullptr, &lines, &one, &values);  // the images back
        return 0;
    }
    KESTO_FUZZ_CHECK(result == 1, "result %d", result);

    // The folder: the page and the ten whole images.
    size_t entries = 0;
    for (const auto& entry : fs::directory_iterator(g_folder)) {
        ++entries;
        const std::string name = entry.path().filename().string();
        if (name == "page.htm") continue;
        KESTO_FUZZ_CHECK(g_imageSizes.count(name), "%s beside the page", name.c_str());
        KESTO_FUZZ_CHECK(fs::file_size(entry.path()) == g_imageSizes[name], "%s has %ju bytes, not %ju", name.c_str(),
                         fs::file_size(entry.path()), g_imageSizes[name]);
    }
    KESTO_FUZZ_CHECK(entries == 11, "%zu entries in the folder", entries);

    // The page.
    using namespace kesto::html;
    const Text titleShown = titleKind >= 2 ? BeforeNul(kesto::fuzz::Units(title)) : Text();
    const Text titleText = !titleShown.empty() ? titleShown : Text(kFiller);
    Text page = Formatted(kHeadTemplate, titleText) + Formatted(kBannerTemplate, titleText) + kDescriptionTableStart;
    Text align = u"right";
    for (INT_PTR i = 0; i < lines.GetSize(); ++i) {
        const Text item = Item(lines.GetAt(i));
        if (IsDirective(item, "align=left")) {
            align = u"left";
        } else if (IsDirective(item, "align=right")) {
            align = u"right";
        } else {
            Text lineTemplate = kDescriptionLineTemplate;
            lineTemplate.replace(lineTemplate.find(u"align=right"), 11, u"align=" + align);
            page += Formatted(lineTemplate.c_str(), item);
        }
    }
    page += kSeparatorRow;
    page += kDataTableStart;
    for (int c = 0; c < columns; ++c) page += Formatted(kCaptionCellTemplate, Item(fields.GetAt(c)));
    for (int r = 0; r < records; ++r) {
        page += kRowStart;
        for (int c = 0; c < columns; ++c) page += Formatted(kValueCellTemplate, Item(values.GetAt(r * columns + c)));
        page += kRowEnd;
    }
    page += kTableEnd;
    page += kFooterTemplate;
    const std::string expected = kesto::fuzz::Encoded(page, encode);
    const std::string written = ReadFile(pagePath);
    if (written != expected) {
        size_t at = 0;
        while (at < written.size() && at < expected.size() && written[at] == expected[at]) ++at;
        const size_t from = at > 60 ? at - 60 : 0;
        KESTO_FUZZ_CHECK(false, "the page (%zu bytes, %s) differs from byte %zu:\n  written  %s\n  expected %s",
                         written.size(), gbk ? "GBK" : "UTF-8", at, written.substr(from, 120).c_str(),
                         expected.substr(from, 120).c_str());
    }
    return 0;
}
