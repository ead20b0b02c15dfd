// kesto txt: writes the framed text table to a text file, or with "-" to
// standard output.
#include <optional>

#include "cli/command.h"
#include "cli/marks.h"
#include "cli/messages.h"
#include "cli/output.h"
#include "frame/kesto.h"

namespace kesto::cli {
namespace {

struct TxtOptions : CommonOptions {
    bool noFrame = false;
    bool keepBreaks = false;
    std::string out;
};

std::function<int()> Setup(CLI::App& app) {
    auto options = std::make_shared<TxtOptions>();
    options->AddTitle(app);
    app.add_flag("--no-frame", options->noFrame, "set the columns apart by spaces instead of a frame");
    AddKeepBreaks(app, options->keepBreaks);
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
        UseExportLocale(options->locale);
        if (!toStdout) RefuseFolderTarget(NativePath(out), "text file");
        MessageExplainer explainer(
            {"txt", out, toStdout ? "" : NativePath(out), &table.fields, &table.values, nullptr});
        return explainer.Run([&] {
            int ok = KestoExportToTxt(out, title ? title->GetString() : nullptr, &table.fields, &table.values,
                                      nullptr, options->noFrame ? 0 : 1);
            if (!ok) {
                if (explainer.Count() == 0) explainer.Unreported(0);
                return int{kExportFailed};
            }
            if (stdoutFile) stdoutFile->CopyOut();
            WarnMarkedBreaks(breaks);
            WarnUnwritable(title ? &*title : nullptr, table, !options->noFrame);
            return int{kSuccess};
        });
    };
}

const Registration kTxt({20, "txt", "write the table as framed text to a file, or to standard output", &Setup});

}  // namespace
}  // namespace kesto::cli
