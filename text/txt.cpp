// The text file export: KestoExportToTxt.
//
// The table is laid out as KestoDrawList lays it out (text/lines.h), and
// each line is written as it is made, followed by "\r\n", none of them
// held: a table of a hundred thousand records would otherwise hold as many
// lines as its values. The file is opened (emptied) only once the table is
// accepted and every line but the records' rows is made, so that a refused
// table, or one that memory cannot hold, never touches it.
#include "frame/app.h"
#include "frame/kesto.h"
#include "frame/textfile.h"
#include "platform/detail/msgbox.h"
#include "text/lines.h"

namespace {

class FileSink final : public kesto::LineSink {
public:
    explicit FileSink(LPCWSTR path) : path_(path) {}
    bool Start(INT_PTR /*count*/) override {
        CFileException error;
        if (file_.Open(path_, kesto::kTextOutputMode, &error)) return true;
        kesto::ReportOpenFailure(error);
        return false;
    }
    // Each line and its "\r\n" go to the file as one string would, with the
    // line's known length and without a joined copy: a NUL in a line is one
    // unit like any other, written with the rest of the line and its line
    // end (a null-terminated joined string would stop there and lose them).
    void Take(CString& line) override { file_.WriteString(line, _T("\r\n")); }
    bool Transient() const override { return true; }
    void Close() { file_.Close(); }

private:
    LPCWSTR path_;
    CStdioFile file_;
};

}  // namespace

extern "C" KESTO_API int KESTO_CALL KestoExportToTxt(LPCWSTR path, LPCWSTR title, CStringArray* fields,
                                                     CStringArray* values, void* /*unused*/, int frame) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    kesto::ResetReport();
    if (!path || !fields || !values) return 0;

    FileSink sink(path);
    if (!kesto::LayOut(title, fields, values, nullptr, frame, kesto::WidthRule(), sink)) return 0;
    sink.Close();
    return 1;
}
