// kesto txt: writes the framed text table to a text file.
#include "cli/command.h"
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
        CString out = Arg(options->out);
        Table table = LoadTable(options->table, options->flat);
        UseExportLocale(options->locale);
        return RunExport([&] {
            int ok = KestoExportToTxt(out, title ? title->GetString() : nullptr, &table.fields, &table.values,
                                      nullptr, options->noFrame ? 0 : 1);
            return ok ? int{kSuccess} : int{kExportFailed};
        });
    };
}

const Registration kTxt({20, "txt", "write the table as framed text to a file", &Setup});

}  // namespace
}  // namespace kesto::cli
