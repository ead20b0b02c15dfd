// kesto draw: prints the framed text table.
#include <cstdio>

#include "cli/command.h"
#include "cli/marks.h"
#include "cli/messages.h"
#include "cli/output.h"
#include "frame/kesto.h"
#include "text/drawlist.h"

namespace kesto::cli {
namespace {

// Prints the table as lines of text, in two stages: Setup binds the options to a shared struct,
// and the closure it returns does the work once they are parsed. The closure loads the table,
// deals with breaks and control characters unless told to keep them, then switches the locale and
// draws. Lines are collected first and printed only after the draw succeeds, so a failed one
// prints no part of the table.
struct DrawOptions : CommonOptions {
    bool noFrame = false;
    bool keepBreaks = false;
    bool keepControls = false;
    WidthOptions width;
    std::string widths;
};

std::function<int()> Setup(CLI::App& app) {
    auto options = std::make_shared<DrawOptions>();
    options->AddTitle(app);
    app.add_flag("--no-frame", options->noFrame, "set the columns apart by spaces instead of a frame");
    app.add_option("--widths", options->widths,
                   "the column widths, one per column: W,W,... (in terminal columns under --display-width)");
    AddKeepBreaks(app, options->keepBreaks);
    AddKeepControls(app, options->keepControls);
    options->width.Add(app);
    options->AddLocale(app);
    options->AddTable(app);
    // The copied pointer keeps the struct alive after Setup returns; the parser fills its members
    // by reference later.
    return [options] {
        auto title = options->Title();
        Table& table = options->LoadTable();
        std::vector<int> widths;
        // DrawList takes the widths as a bare pointer without a length, so a table of three fields
        // needs three entries here.
        if (!options->widths.empty()) widths = ParseWidths(options->widths, table.fields.GetSize());
        const Found breaks = options->keepBreaks ? Found() : MarkBreaks(title ? &*title : nullptr, table);
        const Found controls = options->keepControls ? Found() : MarkControls(title ? &*title : nullptr, table);
        // Has to precede the ToLocale calls below, which encode the lines in the current locale.
        UseExportLocale(options->locale);
        const WidthRule rule = options->width.Rule(StdoutIsTerminal());
        MessageExplainer explainer(
            {"draw", CString(), "", &table.fields, &table.values, widths.empty() ? nullptr : &widths, rule});
        CStringArray lines;
        return explainer.Run([&] {
            // Zero means failure here, the reverse of KestoExportToExcel's result.
            int ok = DrawList(title ? title->GetString() : nullptr, &table.fields, &table.values,
                              widths.empty() ? nullptr : widths.data(), &lines, options->noFrame ? 0 : 1, rule);
            if (!ok) return int{kExportFailed};
            WarnMarkedBreaks(breaks);
            WarnMarkedControls(controls);
            WarnUnwritable(title ? &*title : nullptr, table, !options->noFrame);
            // A terminal's line end, not a text file's.
            for (INT_PTR i = 0; i < lines.GetSize(); ++i) {
                std::string line = lines[i].ToLocale();
                line += '\n';
                WriteStdout(line);
            }
            FlushStdout();
            return int{kSuccess};
        });
    };
}

const Registration kDraw({10, "draw", "print the table as framed text lines", &Setup});

}  // namespace
}  // namespace kesto::cli
