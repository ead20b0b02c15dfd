// kesto txt: writes the framed text table to a text file, or with "-" to
// standard output.
#include <optional>

#include "cli/command.h"
#include "cli/marks.h"
#include "cli/messages.h"
#include "cli/output.h"
#include "frame/app.h"
#include "frame/kesto.h"
#include "frame/textfile.h"
#include "platform/detail/msgbox.h"
#include "text/drawlist.h"

namespace kesto::cli {
namespace {

// KestoExportToTxt with the layout measured under `rule`: the same steps
// (the table laid out before the file is touched, each line followed by
// "\r\n"), for the terminal-column rule, which the export does not take.
int ExportToTxt(LPCWSTR path, LPCWSTR title, CStringArray* fields, CStringArray* values, int frame, WidthRule rule) {
    if (!rule.columns) return KestoExportToTxt(path, title, fields, values, nullptr, frame);
    CStringArray lines;
    if (!DrawList(title, fields, values, nullptr, &lines, frame, rule)) return 0;
    CStdioFile file;
    CFileException error;
    if (!file.Open(path, kTextOutputMode, &error)) {
        ReportOpenFailure(error);
        return 0;
    }
    for (INT_PTR i = 0; i < lines.GetSize(); ++i) file.WriteString(lines.GetAt(i), _T("\r\n"));
    file.Close();
    return 1;
}

struct TxtOptions : CommonOptions {
    bool noFrame = false;
    bool keepBreaks = false;
    bool keepControls = false;
    WidthOptions width;
    std::string out;
};

std::function<int()> Setup(CLI::App& app) {
    auto options = std::make_shared<TxtOptions>();
    options->AddTitle(app);
    app.add_flag("--no-frame", options->noFrame, "set the columns apart by spaces instead of a frame");
    AddKeepBreaks(app, options->keepBreaks);
    AddKeepControls(app, options->keepControls);
    options->width.Add(app);
    options->AddLocale(app);
    options->AddTable(app);
    app.add_option("OUT", options->out,
                   "the text file to write (created or emptied); - writes it to standard output (./- names a file "
                   "called -)")
        ->required();
    return [options] {
        auto title = options->Title();
        // Standard output gets the file's very bytes: the export writes a
        // file without a name, which is then copied out.
        const bool toStdout = options->out == "-";
        std::optional<StandardOutputFile> stdoutFile;
        if (toStdout) stdoutFile.emplace();
        CString out = toStdout ? CString::FromUtf8(stdoutFile->path()) : PathArg(options->out);
        Table& table = options->LoadTable();
        const Found breaks = options->keepBreaks ? Found() : MarkBreaks(title ? &*title : nullptr, table);
        const Found controls = options->keepControls ? Found() : MarkControls(title ? &*title : nullptr, table);
        UseExportLocale(options->locale);
        // A file is read in no terminal: units unless asked.
        const WidthRule rule = options->width.Rule(toStdout && StdoutIsTerminal());
        if (!toStdout) RefuseFolderTarget(NativePath(out), "text file");
        MessageExplainer explainer(
            {"txt", out, toStdout ? "" : NativePath(out), &table.fields, &table.values, nullptr, rule});
        return explainer.Run([&] {
            int ok = ExportToTxt(out, title ? title->GetString() : nullptr, &table.fields, &table.values,
                                 options->noFrame ? 0 : 1, rule);
            if (!ok) {
                if (explainer.Count() == 0) explainer.Unreported(0);
                return int{kExportFailed};
            }
            if (stdoutFile) stdoutFile->CopyOut();
            WarnMarkedBreaks(breaks);
            WarnMarkedControls(controls);
            WarnUnwritable(title ? &*title : nullptr, table, !options->noFrame);
            return int{kSuccess};
        });
    };
}

// Constructing this object is what enters txt in Commands().
const Registration kTxt({20, "txt", "write the table as framed text to a file, or to standard output", &Setup});

}  // namespace
}  // namespace kesto::cli
