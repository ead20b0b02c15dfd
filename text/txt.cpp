// The text file export: KestoExportToTxt.
//
// The table is laid out first, through the exported KestoDrawList, so that a
// refused table never touches the file; only then is the file opened
// (emptied) and every line written followed by "\r\n".
#include "frame/app.h"
#include "frame/kesto.h"
#include "frame/textfile.h"
#include "platform/detail/msgbox.h"

extern "C" KESTO_API int KESTO_CALL KestoExportToTxt(LPCWSTR path, LPCWSTR title, CStringArray* fields,
                                                     CStringArray* values, void* /*unused*/, int frame) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    kesto::ResetReport();
    if (!path || !fields || !values) return 0;

    CStringArray lines;
    if (!KestoDrawList(title, fields, values, nullptr, &lines, frame)) return 0;

    CStdioFile file;
    CFileException error;
    if (!file.Open(path, kesto::kTextOutputMode, &error)) {
        kesto::ReportOpenFailure(error);
        return 0;
    }
    // Each line and its "\r\n" go to the file as one string would, with the
    // line's known length and without a joined copy: a NUL in a line is one
    // unit like any other, written with the rest of the line and its line
    // end (a null-terminated joined string would stop there and lose them).
    for (INT_PTR i = 0; i < lines.GetSize(); ++i) file.WriteString(lines.GetAt(i), _T("\r\n"));
    file.Close();
    return 1;
}
