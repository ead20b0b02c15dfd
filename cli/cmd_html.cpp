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

// The lines of a UTF-8 file: each line without its line end (LF or CR LF),
// everything else kept, empty lines included; no line after a final line
// end. A leading byte-order mark is dropped.
std::vector<CString> ReadLinesFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw UsageError("cannot read " + path + ": " + std::strerror(errno));
    std::string text(std::istreambuf_iterator<char>(in), {});
    size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    std::vector<CString> lines;
    int number = 0;
    while (start < text.size()) {
        ++number;
        size_t end = text.find('\n', start);
        size_t next = end == std::string::npos ? text.size() : end + 1;
        if (end == std::string::npos) end = text.size();
        if (end > start && text[end - 1] == '\r' && end < text.size()) --end;
        std::string line = text.substr(start, end - start);
        CString wide = CString::FromUtf8(line);
        if (wide.ToUtf8() != line)
            throw UsageError(path + ": line " + std::to_string(number) + ": the text is not valid UTF-8");
        lines.push_back(wide);
        start = next;
    }
    return lines;
}

// The description lines from --line and --lines-file, in the order given.
CStringArray DescriptionLines(const HtmlOptions& options, const CLI::App& app) {
    CStringArray lines;
    size_t nextLine = 0;
    for (const CLI::Option* option : app.parse_order()) {
        if (option == options.lineOption && nextLine < options.lines.size()) {
            lines.Add(Arg(options.lines[nextLine++]));
        } else if (option == options.linesFileOption) {
            for (const CString& line : ReadLinesFile(options.linesFile)) lines.Add(line);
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
