// The HTML report: KestoExportToHtml and the page writer.
//
// The page is written piece by piece, one WriteString per piece, in this
// order: head, banner, description-table start, one row per description
// line (directives write nothing), separator row, data-table start, the
// caption cells, one row per record, table end, footer. That makes
// 3 + D + 2 + F + R * (F + 2) + 2 calls for D written description lines, F
// columns and R records. Titles and items are arguments of the formatting,
// never its format, and are not escaped: the host composes the HTML.
#include "frame/app.h"
#include "frame/kesto.h"
#include "frame/textfile.h"
#include "html/report.h"
#include "html/templates.h"

namespace kesto::html {

namespace {

// The element as it is shown: trailing white space removed, and the filler
// for what is left empty.
void TakeItem(CString& item, const CString& element) {
    item = element;
    item.TrimRight();
    if (item.IsEmpty()) item = kFiller;
}

void WriteFormatted(CStdioFile& file, CString& out, LPCWSTR format, const CString& argument) {
    out.Format(format, argument.GetString());
    file.WriteString(out.GetString());
}

}  // namespace

void WriteReportPage(CStdioFile& file, LPCWSTR title, const CStringArray& lines, const CStringArray& fields,
                     const CStringArray& values) {
    const int columns = static_cast<int>(fields.GetSize());
    const int rows = static_cast<int>(values.GetSize() / columns);

    const CString titleText = title && title[0] ? CString(title) : CString(kFiller);
    CString out;
    CString item;

    WriteFormatted(file, out, kHeadTemplate, titleText);
    WriteFormatted(file, out, kBannerTemplate, titleText);
    file.WriteString(kDescriptionTableStart);

    // A directive starts again from the right-aligned template, and holds
    // for every line after it until the next directive.
    CString lineTemplate(kDescriptionLineTemplate);
    for (INT_PTR i = 0; i < lines.GetSize(); ++i) {
        TakeItem(item, lines.GetAt(i));
        if (item.CompareNoCase(kAlignLeft) == 0) {
            lineTemplate = kDescriptionLineTemplate;
            lineTemplate.Replace(kRight, kLeft);
        } else if (item.CompareNoCase(kAlignRight) == 0) {
            lineTemplate = kDescriptionLineTemplate;
            lineTemplate.Replace(kLeft, kRight);
        } else {
            WriteFormatted(file, out, lineTemplate, item);
        }
    }
    file.WriteString(kSeparatorRow);

    file.WriteString(kDataTableStart);
    for (int c = 0; c < columns; ++c) {
        TakeItem(item, fields.GetAt(c));
        WriteFormatted(file, out, kCaptionCellTemplate, item);
    }
    for (int r = 0; r < rows; ++r) {
        file.WriteString(kRowStart);
        for (int c = 0; c < columns; ++c) {
            TakeItem(item, values.GetAt(static_cast<INT_PTR>(r) * columns + c));
            WriteFormatted(file, out, kValueCellTemplate, item);
        }
        file.WriteString(kRowEnd);
    }
    file.WriteString(kTableEnd);
    file.WriteString(kFooterTemplate);
}

}  // namespace kesto::html

extern "C" KESTO_API int KESTO_CALL KestoExportToHtml(LPCWSTR path, LPCWSTR title, CStringArray* lines,
                                                      CStringArray* fields, CStringArray* values) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    if (!path || !lines || !fields || !values) return 0;

    // No columns: nothing is written anywhere, and no message is shown.
    if (static_cast<int>(fields->GetSize()) == 0) return 0;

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
