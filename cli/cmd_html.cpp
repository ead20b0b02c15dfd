// kesto html: writes the table as an HTML report, with its ten images
// beside it.
//
// The page declares the gb2312 character set, so the export runs under
// zh_CN.GBK, or a locale named whose encoding a browser reads the same way.
// The tool escapes the texts for the page (unless --markup) and writes each
// character the encoding cannot hold as a character reference.
#include <sys/stat.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>

#include "cli/command.h"
#include "cli/csv.h"
#include "cli/encoding.h"
#include "cli/marks.h"
#include "cli/messages.h"
#include "cli/output.h"
#include "cli/page.h"
#include "frame/kesto.h"
#include "platform/posix/place.h"

namespace kesto::cli {
namespace {

constexpr const char* kPageLocale = "zh_CN.GBK";

struct HtmlOptions : CommonOptions {
    std::vector<std::string> lines;
    std::string linesFile;
    std::string out;
    bool markup = false;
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
            LoadLines(options.linesFile, options.encoding, lines);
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

// Switches to the locale the page is written under. Without --locale that
// is zh_CN.GBK, or, where it is not installed, the C locale (and a word on
// standard error): its page is plain ASCII, every other character a
// reference, which reads right under the gb2312 declaration too. A locale
// named whose encoding a browser would not read as the page declares is
// refused when any text is outside ASCII.
void ChoosePageLocale(const std::string& named, const CString* title, const CStringArray& lines,
                      const Table& table) {
    if (named.empty()) {
        if (std::setlocale(LC_ALL, kPageLocale)) return;
        std::setlocale(LC_ALL, "C");
        std::cerr << "kesto: the locale " << kPageLocale << " cannot be loaded, so the page is written in ASCII, "
                  << "each other character as a character reference (--locale names another GBK locale)\n";
        return;
    }
    UseExportLocale(named);
    const std::string codeset = Codeset();
    if (PageCompatible(codeset)) return;
    if ((title && HasNonAscii(*title)) || HasNonAscii(lines) ||
        (!table.ascii && (HasNonAscii(table.fields) || HasNonAscii(table.values)))) {
        throw UsageError("the locale " + named + " writes text in " + codeset +
                         ", but the page declares gb2312, so a browser would show its text outside ASCII wrong; "
                         "give a GBK locale (--locale zh_CN.GBK) or no --locale");
    }
}

// The page's path as the export is to take it: where a symbolic link stands
// at `native`, the file it leads to (followed as the workbook save follows
// one), since the export puts the images in the folder of the path it is
// given, and they belong beside the page. A link that leads to nothing is
// refused with its cause.
std::string PageTarget(const std::string& native) {
    struct stat st {};
    if (::lstat(native.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return native;
    std::string resolved, reason;
    if (!posix::FollowLinks(native, &resolved, &reason))
        throw OutputError("cannot write the report: " + native + ": " + reason);
    if (::stat(resolved.c_str(), &st) != 0) {
        throw OutputError("cannot write the report: " + native + ": the symbolic link leads to " + resolved + ": " +
                          ErrorText(errno));
    }
    return resolved;
}

std::function<int()> Setup(CLI::App& app) {
    auto options = std::make_shared<HtmlOptions>();
    options->AddTitle(app);
    options->lineOption = app.add_option("--line", options->lines,
                                         "a description line above the table (repeatable); the lines "
                                         "\"align=left\" and \"align=right\" align the lines after them");
    options->linesFileOption = app.add_option("--lines-file", options->linesFile,
                                              "a file of description lines, one a line (UTF-8 unless "
                                              "--encoding or a UTF-16 byte-order mark says otherwise)");
    app.add_flag("--markup", options->markup,
                 "put the title, the lines and the table into the page as markup; without it \"&\", \"<\", "
                 "\">\" and '\"' show as themselves");
    app.add_option("--locale", options->locale,
                   std::string("run the export under this C locale (its encoding is the page's, so it must be "
                               "GBK, GB 2312, GB 18030 or ASCII; the default is ") +
                       kPageLocale + ", which the page's gb2312 declaration names)");
    options->AddTable(app);
    app.add_option("OUT", options->out,
                   "the report to write (created or emptied); its images go beside it, so it is a file, not - "
                   "or a device")
        ->required();
    const CLI::App* command = &app;
    return [options, command] {
        RefuseStandardOutput(options->out, "html", "a report is written with its ten images beside it");
        auto title = options->Title();
        CString out = PathArg(PageTarget(NativePath(PathArg(options->out))));
        CStringArray lines = DescriptionLines(*options, *command);
        Table& table = options->LoadTable();
        ChoosePageLocale(options->locale, title ? &*title : nullptr, lines, table);
        // Its images go beside it: a device or a FIFO has no folder of its own.
        RefuseNonFileTarget(NativePath(out), "report");
        // The library puts every text into the page as it stands.
        LocaleCharset charset;
        const bool escape = !options->markup;
        std::optional<CString> pageTitle;
        C1Controls inTitle, inLines, inFields, inValues;
        if (title) pageTitle = PageText(*title, escape, &charset, &inTitle);
        ToPageItems(lines, escape, &charset, &inLines);
        // A table whose texts the reader saw to be ASCII without markup is
        // left as it is (most tables).
        if (!table.ascii || (escape && table.markup)) {
            ToPageItems(table.fields, escape, &charset, &inFields);
            ToPageItems(table.values, escape, &charset, &inValues);
        }
        const Found controls = C1Found(inTitle, inLines, inFields, inValues, table.fields.GetSize());
        MessageExplainer explainer({"html", out, NativePath(out), &table.fields, &table.values, nullptr});
        return explainer.Run([&] {
            int ok = KestoExportToHtml(out, pageTitle ? pageTitle->GetString() : nullptr, &lines, &table.fields,
                                       &table.values);
            if (ok) {
                WarnC1Controls(controls);
                return int{kSuccess};
            }
            if (explainer.Count() == 0) explainer.Unreported(0);
            return int{kExportFailed};
        });
    };
}

const Registration kHtml({30, "html", "write the table as an HTML report, its images beside it", &Setup});

}  // namespace
}  // namespace kesto::cli
