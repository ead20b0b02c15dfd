// kesto excel: saves the table as a workbook through the automation server.
#include "cli/command.h"
#include "cli/messages.h"
#include "cli/output.h"
#include "frame/kesto.h"

namespace kesto::cli {
namespace {

// Saves the table as a workbook by a single KestoExportToExcel call, run under a MessageExplainer.
// Unsuitable targets are refused before the export starts. The exit code rests on both the
// export's result and what the explainer noted, since a zero result alone does not prove that a
// file was saved.
struct ExcelOptions : CommonOptions {
    std::string widths;
    bool show = false;
    bool border = false;
    std::string out;
};

std::function<int()> Setup(CLI::App& app) {
    auto options = std::make_shared<ExcelOptions>();
    app.add_option("--widths", options->widths, "the column widths, one per column: W,W,... (-1 leaves a column out)");
    app.add_flag("--show", options->show, "leave the workbook open and shown instead of closing it");
    app.add_flag("--border", options->border, "draw a border around every cell of the table");
    options->AddTable(app);
    app.add_option("OUT", options->out, "the workbook file to save (not -: a workbook goes to a file)")->required();
    return [options] {
        // Checked before the table is loaded, so an OUT of "-" is refused without reading any
        // input.
        RefuseStandardOutput(options->out, "excel", "a workbook is a package of files saved as one file");
        CString out = PathArg(options->out);
        Table& table = options->LoadTable();
        std::vector<int> widths;
        // A column left out still takes its place: with 20,-1,15 the 15 belongs to the third
        // column. No --widths leaves the vector empty, and the export then gets null.
        if (!options->widths.empty()) widths = ParseWidths(options->widths, table.fields.GetSize());
        RefuseFolderTarget(NativePath(out), "workbook");
        MessageExplainer explainer({"excel", out, NativePath(out), &table.fields, &table.values,
                                    widths.empty() ? nullptr : &widths});
        return explainer.Run([&] {
            int result = KestoExportToExcel(out, &table.fields, &table.values, nullptr,
                                            widths.empty() ? nullptr : widths.data(), options->show ? 1 : 0,
                                            options->border ? 1 : 0);
            // Nothing was saved after the in-use message, whatever the result.
            if (result == 0) return explainer.NotSaved() ? int{kExportFailed} : int{kSuccess};
            // A failure that showed no message would otherwise end without a word; the result code
            // is then all there is to report.
            if (explainer.Count() == 0) explainer.Unreported(result);
            return int{kExportFailed};
        });
    };
}

// The unnamed namespace keeps this Setup apart from the other commands' functions of the same
// name.
const Registration kExcel({40, "excel", "save the table as a workbook (.xlsx)", &Setup});

}  // namespace
}  // namespace kesto::cli
