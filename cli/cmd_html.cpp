// kesto html: writes the table as an HTML report, with its ten images
// beside it.
//
// The page declares the gb2312 character set, so without --locale the
// export runs under zh_CN.GBK where that locale exists; elsewhere it runs
// as txt does, with a warning when text outside ASCII would then not match
// the declaration.
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>

#include "cli/command.h"
#include "cli/csv.h"
#include "frame/kesto.h"

namespace kesto::cli {
namespace {

constexpr const char* kPageLocale = "zh_CN.GBK";

struct HtmlOptions : CommonOptions {
    std::vector<std::string> lines;
    std::string linesFile;
    std::string out;
    CLI::Option* lineOption = nullptr;
    CLI::Option* linesFileOption = nullptr;
};

// The description lines from --line and --lines-file, in the order given.
CStringArray DescriptionLines(const HtmlOptions& options, const CLI::App& app) {
    CStringArray lines;
    size_t nextLine = 0;
    for (const CLI::Option* option : app.parse_order()) {
        if (option == options.lineOption && nextLine < options.lines.size()) {
            lines.Add(Arg(options.lines[nextLine++]));
        } else if (option == options.linesFileOption) {
            LoadLines(options.linesFile, lines);
        }
    }
    return lines;
}

bool HasNonAscii(const CString& text) {
    for (WCHAR ch : text.str()) {
        if (ch >= 0x80) return true;
    }
    return false;
}

bool HasNonAscii(const CStringArray& array) {
    for (INT_PTR i = 0; i < array.GetSize(); ++i) {
        if (HasNonAscii(array[i])) return true;
    }
    return false;
}

std::function<int()> Setup(CLI::App& app) {
    auto options = std::make_shared<HtmlOptions>();
    options->AddTitle(app);
    options->lineOption = app.add_option("--line", options->lines,
                                         "a description line above the table (repeatable); the lines "
                                         "\"align=left\" and \"align=right\" align the lines after them");
    options->linesFileOption = app.add_option("--lines-file", options->linesFile,
                                              "a UTF-8 file of description lines, one a line");
    app.add_option("--locale", options->locale,
                   std::string("run the export under this C locale (its encoding is the page's; the default is ") +
                       kPageLocale + ", which the page's gb2312 declaration names)");
    options->AddTable(app);
    app.add_option("OUT", options->out, "the report to write (created or emptied); its images go beside it")
        ->required();
    const CLI::App* command = &app;
    return [options, command] {
        auto title = options->Title();
        CString out = Arg(options->out);
        CStringArray lines = DescriptionLines(*options, *command);
        Table table = LoadTable(options->table, options->flat);
        std::string used = UseExportLocale(options->locale, kPageLocale);
        if (options->locale.empty() && used != kPageLocale &&
            ((title && HasNonAscii(*title)) || HasNonAscii(lines) || HasNonAscii(table.fields) ||
             HasNonAscii(table.values))) {
            std::cerr << "kesto: warning: the " << kPageLocale << " locale is not available, so the page is written "
                      << "in the encoding of " << used << " while it declares gb2312: its text outside ASCII "
                      << "will not show right (install the locale, or give --locale)\n";
        }
        return RunExport([&] {
            int ok = KestoExportToHtml(out, title ? title->GetString() : nullptr, &lines, &table.fields,
                                       &table.values);
            return ok ? int{kSuccess} : int{kExportFailed};
        });
    };
}

const Registration kHtml({30, "html", "write the table as an HTML report, its images beside it", &Setup});

}  // namespace
}  // namespace kesto::cli
