// kesto txt: writes the framed text table to a text file.
#include <iostream>

#include "cli/command.h"
#include "cli/messages.h"
#include "cli/output.h"
#include "frame/kesto.h"

namespace kesto::cli {
namespace {

struct TxtOptions : CommonOptions {
    bool noFrame = false;
    std::string out;
};

std::function<int()> Setup(CLI::App& app) {
    auto options = std::make_shared<TxtOptions>();
    options->AddTitle(app);
    app.add_flag("--no-frame", options->noFrame, "set the columns apart by spaces instead of a frame");
    options->AddLocale(app);
    options->AddTable(app);
    app.add_option("OUT", options->out, "the text file to write (created or emptied)")->required();
    return [options] {
        auto title = options->Title();
        CString out = PathArg(options->out);
        Table& table = LoadTable(options->table, options->flat);
        UseExportLocale(options->locale);
        RefuseFolderTarget(options->out, NativePath(out), "text file");
        MessageExplainer explainer({"txt", options->out, NativePath(out), &table.fields, &table.values, nullptr});
        return RunExport([&] {
            int ok = KestoExportToTxt(out, title ? title->GetString() : nullptr, &table.fields, &table.values,
                                      nullptr, options->noFrame ? 0 : 1);
            if (!ok) {
                if (explainer.Count() == 0) std::cerr << "kesto: " << explainer.ExplainFailure(0) << "\n";
                return int{kExportFailed};
            }
            WarnUnwritable(title ? &*title : nullptr, table, !options->noFrame);
            return int{kSuccess};
        });
    };
}

const Registration kTxt({20, "txt", "write the table as framed text to a file", &Setup});

}  // namespace
}  // namespace kesto::cli
