// kesto xlsx: writes the table as a workbook with the library's own writer
// (workbook/writer.h): no automation server, each column typed by its
// values, the header frozen under a filter, the columns fitted, further
// sheets past a sheet's last row.
#include <unistd.h>

#include "cli/columns.h"
#include "cli/command.h"
#include "cli/csv.h"
#include "cli/messages.h"
#include "cli/output.h"
#include "cli/progress.h"
#include "workbook/sheetname.h"
#include "workbook/writer.h"

namespace kesto::cli {
namespace {

// A table of more cells than this shows its progress on a terminal: below
// it the write takes well under a second.
constexpr long long kProgressCells = 1000000;

// CLI11 keeps references to these members and writes to them while it parses, so the object has to
// stay at one address until the command has run. Setup holds it through a shared_ptr for that
// reason.
struct XlsxOptions : CommonOptions {
    bool text = false;
    std::vector<std::string> types;
    bool noFreeze = false;
    bool noFilter = false;
    bool noAutofit = false;
    std::string sheet;
    // Kept so that the run can ask count() whether --sheet was given: an empty name that was given
    // still goes through the name check instead of passing for the default.
    CLI::Option* sheetOption = nullptr;
    bool noSpill = false;
    std::string out;

    // The command-line switches as the writer's bit set. With none given the result is 0, the
    // writer's default behaviour; --no-filter with --no-spill gives just those two bits.
    unsigned Flags() const {
        return (text ? KESTO_C_WORKBOOK_ALL_TEXT : 0u) | (noFreeze ? KESTO_C_WORKBOOK_NO_FREEZE : 0u) |
               (noFilter ? KESTO_C_WORKBOOK_NO_FILTER : 0u) | (noAutofit ? KESTO_C_WORKBOOK_NO_AUTOFIT : 0u) |
               (noSpill ? KESTO_C_WORKBOOK_NO_SPILL : 0u);
    }
};

// The writer's progress callback. `context` has to be the ProgressLine handed to WriteWorkbook
// beside it; the total is ignored because that object was given the record count when it was made.
void ShowProgress(uint64_t written, uint64_t, void* context) {
    static_cast<ProgressLine*>(context)->Update(static_cast<long long>(written));
}

// Declares the options and returns the run itself, which CLI11's parse must precede. The returned
// lambda holds a copy of the shared_ptr, so the options outlive this function.
std::function<int()> Setup(CLI::App& app) {
    auto options = std::make_shared<XlsxOptions>();
    CLI::Option* text =
        app.add_flag("--text", options->text, "write every value as a text cell: no column is a number or a date");
    // Each --types takes exactly one argument, so the TABLE and OUT that follow are not swallowed,
    // and repeated ones are collected in order. It excludes --text, which already settles the kind
    // of every column.
    app.add_option("--types", options->types,
                   "the kinds of some columns, COL=KIND,...: COL a caption or a column's number (1 for the first), "
                   "KIND auto, text, number or date; the columns not named are auto (may be repeated)")
        ->type_name("COL=KIND,...")
        ->expected(1)
        ->take_all()
        ->excludes(text);
    app.add_flag("--no-freeze", options->noFreeze, "leave the header row neither bold nor frozen");
    app.add_flag("--no-filter", options->noFilter, "put no autofilter on the header row");
    app.add_flag("--no-autofit", options->noAutofit,
                 "leave every column at the default width instead of as wide as its widest text");
    options->sheetOption =
        app.add_option("--sheet", options->sheet,
                       "the first sheet's name (the default is Sheet1): at most 31 characters, none of [ ] : * ? / \\, "
                       "no apostrophe first or last; the further sheets of a long table are named after it")
            ->type_name("NAME");
    app.add_flag("--no-spill", options->noSpill,
                 "refuse a table longer than a sheet (1,048,575 records) instead of continuing it on further "
                 "sheets, each with the header");
    options->AddTable(app);
    app.add_option("OUT", options->out, "the workbook file to write (not -: a workbook goes to a file)")->required();
    return [options] {
        // The checks run from cheap to costly: what the command line alone can get wrong is
        // refused before the table is read, which may take long or consume standard input.
        RefuseStandardOutput(options->out, "xlsx", "a workbook is a package of files written as one file");
        const std::string native = NativePath(PathArg(options->out));
        const std::vector<KindEntry> entries = ParseKinds(options->types);
        // A name the format refuses is the command line's fault: said before
        // the table is read, by the writer's own rules.
        std::string sheet;
        if (options->sheetOption->count() > 0) {
            sheet = Arg(options->sheet).ToUtf8();
            const std::string fault = workbook::SheetNameFault(sheet);
            if (!fault.empty()) throw UsageError("--sheet: '" + options->sheet + "' is no sheet name: " + fault);
        }
        // The table stays until the process exits, so the pointers taken from it below remain
        // valid throughout the write.
        Utf8Table& table = LoadUtf8Table(options->table, options->Reading());
        // Has to follow the load, since the captions are needed to tell which column an entry
        // names.
        const std::vector<int> kinds = ResolveKinds(entries, table.fields);
        RefuseFolderTarget(native, "workbook");

        KestoCWorkbookOptions writing = KESTO_C_WORKBOOK_OPTIONS_INIT;
        writing.flags = options->Flags();
        // `writing` only points at `sheet` and `kinds`. Both are locals of this lambda and must
        // stay unchanged until WriteWorkbook has returned.
        writing.sheet_name = options->sheetOption->count() > 0 ? sheet.c_str() : nullptr;
        writing.column_kinds = entries.empty() ? nullptr : kinds.data();
        // A view of the table, not a copy: the text pointers and lengths are borrowed from its
        // arrays, so nothing may be added to them from here on.
        WorkbookTable source;
        source.fields = table.fields.data();
        source.fieldLengths = table.fields.sizes();
        source.fieldCount = table.fields.GetSize();
        source.values = table.values.data();
        source.valueLengths = table.values.sizes();
        source.valueCount = table.values.GetSize();

        const long long columns = table.fields.GetSize();
        // Guards the division against a table without columns. With --flat the values need not
        // fill the last record: 10 values over 3 columns count as 3 records here.
        const long long records = columns ? table.values.GetSize() / columns : 0;
        ExportFacts facts{"xlsx", PathArg(options->out), native};
        facts.utf8Fields = &table.fields;
        facts.utf8Values = &table.values;
        facts.oneSheet = options->noSpill;
        MessageExplainer explainer(facts);
        // The limit counts values, not records: 250,000 records of 4 columns are exactly 1,000,000
        // and ask for no progress line, one record more does.
        ProgressLine progress("writing the workbook", records, table.values.GetSize() > kProgressCells);
        return explainer.Run([&] {
            // Shown as the writing starts: the writer first reads the table
            // through once, to choose the kinds and widths.
            progress.Update(0);
            // Without a visible progress line the writer gets a null callback and has nothing to
            // report to.
            const int result = WriteWorkbook(native.c_str(), source, &writing,
                                             progress.Shown() ? &ShowProgress : nullptr, &progress);
            // Cleared before anything else is printed, so that a message does not land on the
            // progress line.
            progress.Clear();
            if (result == KESTO_C_SUCCESS) return int{kSuccess};
            // The bare result code is reported only when the explainer has counted no message of
            // its own; otherwise the user would be told of one failure twice.
            if (explainer.Count() == 0) explainer.Unreported(result);
            return int{kExportFailed};
        });
    };
}

// Constructed during static initialization, which puts the subcommand in Commands() before main
// runs. Rank 50 places it after txt, whose rank is 20.
const Registration kXlsx({50, "xlsx",
                          "write the table as a workbook (.xlsx) with no spreadsheet program: numbers and dates typed, "
                          "identifiers kept, the header frozen",
                          &Setup});

}  // namespace
}  // namespace kesto::cli
