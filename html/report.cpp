// The HTML report: KestoExportToHtml and the page writer.
//
// The page is written piece by piece, one WriteString per piece, in this
// order: head, banner, description-table start, one row per description
// line (directives write nothing), separator row, data-table start, the
// caption cells, one row per record, table end, footer. That makes
// 3 + D + 2 + F + R * (F + 2) + 2 calls for D written description lines, F
// columns and R records. Titles and items are arguments of the formatting,
// never its format, and are not escaped: the host composes the HTML.
#include <cwctype>

#include "frame/app.h"
#include "frame/kesto.h"
#include "frame/textfile.h"
#include "html/fill.h"
#include "html/report.h"
#include "html/templates.h"
#include "platform/detail/msgbox.h"

namespace kesto::html {

namespace {

// The wide-character space test of TrimRight, answered at once for the
// printable ASCII characters that end most texts. The answers for other
// characters are kept for the page (a column of Chinese texts ends in the
// same few ideographs row after row): the runtime's iswspace is a call
// into the system's character tables on some runtimes (Wine's msvcrt asks
// GetStringTypeW each time), and a page is written in the one locale in
// force at its call.
class SpaceTest {
public:
    bool operator()(WCHAR ch) {
        if (ch > u' ' && ch < 0x7F) return false;
        if (ch < 0x80) return std::iswspace(static_cast<wint_t>(ch)) != 0;
        // A slot's key is 0 until it holds an answer: no character kept
        // here is 0.
        const size_t slot = ch % kSlots;
        if (keys_[slot] != ch) {
            keys_[slot] = ch;
            spaces_[slot] = std::iswspace(static_cast<wint_t>(ch)) != 0;
        }
        return spaces_[slot];
    }

private:
    static constexpr size_t kSlots = 256;
    WCHAR keys_[kSlots] = {};
    bool spaces_[kSlots] = {};
};

// The element as it is shown: its length once trailing white space is
// removed (read in place, not copied), and the filler for what is left
// empty.
struct Item {
    Item(const CString& element, SpaceTest& isSpace) : text(element.GetString()), length(element.GetLength()) {
        while (length > 0 && isSpace(text[length - 1])) --length;
        if (length == 0) {
            text = kFiller;
            length = static_cast<int>(sizeof kFiller / sizeof kFiller[0]) - 1;
        }
    }
    // Equal to `directive` when case is ignored.
    bool Is(LPCWSTR directive) const { return CString(text, length).CompareNoCase(directive) == 0; }
    LPCWSTR text;
    int length;
};

void WriteFilled(CStdioFile& file, CString& out, const FilledTemplate& format, const Item& item) {
    format.Write(file, out, item.text, item.length);
}

}  // namespace

void WriteReportPage(CStdioFile& file, LPCWSTR title, const CStringArray& lines, const CStringArray& fields,
                     const CStringArray& values) {
    const int columns = static_cast<int>(fields.GetSize());
    const int rows = static_cast<int>(values.GetSize() / columns);
    SpaceTest isSpace;

    const CString titleText = title && title[0] ? CString(title) : CString(kFiller);
    CString out;
    FilledTemplate(kHeadTemplate).Fill(out, titleText.GetString(), titleText.GetLength());
    file.WriteString(out.GetString());
    FilledTemplate(kBannerTemplate).Fill(out, titleText.GetString(), titleText.GetLength());
    file.WriteString(out.GetString());
    file.WriteString(kDescriptionTableStart);

    // A directive starts again from the right-aligned template, and holds
    // for every line after it until the next directive.
    CString leftTemplate(kDescriptionLineTemplate), rightTemplate(kDescriptionLineTemplate);
    leftTemplate.Replace(kRight, kLeft);
    rightTemplate.Replace(kLeft, kRight);
    const FilledTemplate initial(kDescriptionLineTemplate), left(leftTemplate), right(rightTemplate);
    const FilledTemplate* lineTemplate = &initial;
    for (INT_PTR i = 0; i < lines.GetSize(); ++i) {
        const Item item(lines.GetAt(i), isSpace);
        if (item.Is(kAlignLeft)) lineTemplate = &left;
        else if (item.Is(kAlignRight)) lineTemplate = &right;
        else WriteFilled(file, out, *lineTemplate, item);
    }
    file.WriteString(kSeparatorRow);

    file.WriteString(kDataTableStart);
    const FilledTemplate caption(kCaptionCellTemplate);
    for (int c = 0; c < columns; ++c) WriteFilled(file, out, caption, Item(fields.GetAt(c), isSpace));
    const FilledTemplate value(kValueCellTemplate);
    for (int r = 0; r < rows; ++r) {
        file.WriteString(kRowStart);
        const INT_PTR base = static_cast<INT_PTR>(r) * columns;
        for (int c = 0; c < columns; ++c) WriteFilled(file, out, value, Item(values.GetAt(base + c), isSpace));
        file.WriteString(kRowEnd);
    }
    file.WriteString(kTableEnd);
    file.WriteString(kFooterTemplate);
}

}  // namespace kesto::html

extern "C" KESTO_API int KESTO_CALL KestoExportToHtml(LPCWSTR path, LPCWSTR title, CStringArray* lines,
                                                      CStringArray* fields, CStringArray* values) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    kesto::ResetReport();
    if (!path || !lines || !fields || !values) return 0;

    // No columns: nothing is written anywhere, and no message is shown; a
    // host that listens is told why.
    if (static_cast<int>(fields->GetSize()) == 0) {
        KestoMessageInfo report{};
        report.id = KESTO_MESSAGE_NO_FIELDS;
        kesto::Raise(report, false);
        return 0;
    }

    // The images first: a report whose images cannot be written is not
    // created at all.
    if (!kesto::html::WriteReportImages(path)) return 0;

    CStdioFile file;
    CFileException error;
    if (!file.Open(path, kesto::kTextOutputMode, &error)) {
        kesto::ReportOpenFailure(error);
        return 0;
    }
    kesto::html::WriteReportPage(file, title, *lines, *fields, *values);
    file.Close();
    return 1;
}
