/*
 * Holds the registry of subcommands and the option handling they share. The Add... methods bind
 * CommonOptions members to CLI11 options, parsing fills them, and Reading and Title then turn the
 * raw strings into what the table reader and the exports take, so these two are meaningful only
 * after the parse. Bad input is thrown as UsageError. UseExportLocale changes the locale of the
 * whole process.
 */
#include "cli/command.h"

#include <langinfo.h>

#include <clocale>

#include "cli/messages.h"
#include "cli/output.h"
#include "platform/detail/filename.h"
#include "platform/exceptions.h"

namespace kesto::cli {

// A function-local static is built on the first call. The Registration objects sit in several
// source files, whose order of initialization is unspecified, so a plain global might not exist
// yet when the first of them adds to it.
std::vector<Command>& Commands() {
    static std::vector<Command> commands;
    return commands;
}

CString Arg(const std::string& bytes) {
    std::basic_string<WCHAR> text;
    if (!kesto::DecodeEnvironmentText(bytes, text))
        throw UsageError("the argument '" + bytes + "' is not valid in the environment's encoding (" +
                         kesto::EnvironmentCodeset() + ")");
    return CString(text);
}

CString PathArg(const std::string& bytes) { return CString(kesto::PathFromFileName(bytes)); }

// The options refer to this object's members, so it must be neither moved nor destroyed before the
// parse is over.
void CommonOptions::AddTable(CLI::App& app) {
    app.add_option("TABLE", table,
                   "the table: a CSV file (UTF-8 unless --encoding or a UTF-16 byte-order mark says otherwise), "
                   "captions first; - for standard input")
        ->required();
    app.add_flag("--flat", flat, "take every field after the caption record, in order, as the value list");
    // The option itself is kept because the string cannot tell `-d ""`, which Reading refuses,
    // from no -d at all, which lets the delimiter be detected.
    delimiterOption =
        app.add_option("-d,--delimiter", delimiter,
                       "the character between fields, one ASCII character (\\t for a tab; the default is a comma)")
            ->type_name("C");
    app.add_flag("-t,--tabs", tabs, "the fields are separated by tabs (as -d '\\t')")->excludes(delimiterOption);
    app.add_option("-e,--encoding", encoding,
                   "the encoding of TABLE (for html also of --lines-file), any name iconv knows: GBK, GB18030, "
                   "CP1252, LATIN1, UTF-16... (the default is UTF-8, or UTF-16 where the file starts with its "
                   "byte-order mark); the text is converted to UTF-8 before it is read")
        ->type_name("NAME");
    AddRecordOptions(app);
}

void CommonOptions::AddRecordOptions(CLI::App& app) {
    app.add_option("--comment", comment,
                   "skip the lines that start with this character, wherever they stand (none by default)")
        ->type_name("C");
    app.add_option("--skip", skip, "skip this many lines before the caption record (a title, a blank line...)")
        ->type_name("N")
        ->check(CLI::Validator(
            [](std::string& text) {
                // An empty string from a CLI11 validator means the text is accepted. This one
                // catches only empty and negative input; the conversion to a number judges the
                // rest.
                return text.empty() || text[0] == '-' ? "'" + text + "' is not a count of lines" : std::string();
            },
            ""));
    app.add_flag("--no-header", noHeader, "the file has no caption record: the captions are 1, 2, 3...");
    // The value is optional, and a bare --flexible leaves the string empty, so Reading asks the
    // option's count whether it was given.
    flexibleOption = app.add_option("--flexible", flexible,
                                    "records of any length: the table is as wide as its longest record, the extra "
                                    "columns captioned by their numbers (--flexible=truncate cuts long records to "
                                    "the captions instead)")
                         ->type_name("[truncate]")
                         ->expected(0, 1)
                         ->allow_extra_args(false)
                         ->check(CLI::Validator(
                             [](std::string& text) {
                                 return text.empty() || text == "widen" || text == "truncate"
                                            ? std::string()
                                            : "'" + text + "' is none of widen (the default) and truncate";
                             },
                             ""));
}

// Checks what CLI11 did not and throws UsageError for it. The delimiter is settled first because
// the test of the comment character depends on it.
TableOptions CommonOptions::Reading() const {
    TableOptions options;
    options.format.flat = flat;
    options.encoding = encoding;
    // This compares with the two characters backslash and t, as a shell passes them. A real tab
    // character is a single byte and is taken by the next branch.
    if (tabs || delimiter == "\\t") {
        options.format.delimiter = '\t';
    } else if (delimiterOption && delimiterOption->count() > 0) {
        // Zero stands for a wrong length, so one test refuses "", ";;" and a character of several
        // bytes such as a UTF-8 "é".
        const unsigned char c = delimiter.size() == 1 ? static_cast<unsigned char>(delimiter[0]) : 0;
        if (c == 0 || c >= 0x80 || c == '"' || c == '\n' || c == '\r')
            throw UsageError("--delimiter: '" + delimiter +
                             "' is not one ASCII character other than a double quote or a line end (\\t gives a tab)");
        options.format.delimiter = static_cast<char>(c);
    } else {
        // The delimiter stays the comma that CsvFormat starts with; SniffDelimiter may replace it
        // once the file's bytes are there.
        options.sniff = true;
    }
    if (!comment.empty()) {
        const unsigned char c = comment.size() == 1 ? static_cast<unsigned char>(comment[0]) : 0;
        // The lower bound also catches the 0 of a wrong length. While the delimiter is still to be
        // detected only the comma is barred: --comment ';' is accepted, and SniffDelimiter then
        // leaves the semicolon out of its candidates.
        if (c <= ' ' || c >= 0x80 || c == '"' || c == (options.sniff ? ',' : options.format.delimiter))
            throw UsageError("--comment: '" + comment +
                             "' is not one visible ASCII character other than a double quote or the delimiter");
        options.format.comment = static_cast<char>(c);
    }
    options.format.skip = skip;
    options.format.header = !noHeader;
    // Any accepted value but "truncate" widens, the empty one of a bare --flexible included.
    if (flexibleOption && flexibleOption->count() > 0)
        options.format.longRecords = flexible == "truncate" ? CsvFormat::Long::kTruncate : CsvFormat::Long::kWiden;
    return options;
}

void CommonOptions::AddTitle(CLI::App& app) {
    // The callback records that the option was present, so `--title ""` gives an empty title and
    // not a missing one. It captures this, which ties the option to this very object.
    app.add_option("--title", title, "the title (without it there is none)")->each([this](const std::string&) {
        hasTitle = true;
    });
}

void CommonOptions::AddLocale(CLI::App& app) {
    app.add_option("--locale", locale, "run the export under this C locale (its encoding is the file's)");
}

std::optional<CString> CommonOptions::Title() const {
    if (!hasTitle) return std::nullopt;
    return Arg(title);
}

// Asks about the locale in force at the call, so the answer can change after setlocale. The first
// name is the one glibc gives for the C locale.
bool LocaleIsAscii() {
    std::string codeset = nl_langinfo(CODESET);
    return codeset == "ANSI_X3.4-1968" || codeset == "ASCII" || codeset == "US-ASCII";
}

// Tries the named locale, then the fallback, then C.UTF-8 in place of an ASCII one, and else keeps
// the current. Only a named locale that fails to load is an error. The name is returned as a
// string of its own, because a later setlocale may overwrite the buffer that the C library
// returns.
std::string UseExportLocale(const std::string& named, const char* fallback) {
    if (!named.empty()) {
        if (!std::setlocale(LC_ALL, named.c_str()))
            throw UsageError("--locale: the locale '" + named +
                             "' cannot be loaded (locale -a lists the installed ones)");
        return named;
    }
    if (fallback && std::setlocale(LC_ALL, fallback)) return fallback;
    if (LocaleIsAscii() && std::setlocale(LC_ALL, "C.UTF-8")) return "C.UTF-8";
    // A null locale name only queries: the current setting is returned and nothing changes.
    return std::setlocale(LC_ALL, nullptr);
}

// Gives one width per column or throws. Signs are accepted, so "-3" yields -3; what a negative
// width means is left to the caller.
std::vector<int> ParseWidths(const std::string& text, INT_PTR count) {
    std::vector<int> widths;
    // Every entry, the empty ones too: "3,,4" and "3,4," leave one out.
    for (size_t start = 0; start <= text.size();) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        const std::string item = text.substr(start, comma - start);
        start = comma + 1;
        if (item.empty())
            throw UsageError("--widths: '" + text + "' has an empty entry (each width is a whole number: W,W,...)");
        // stol stops at the first character that is no digit and puts the length read in `used`:
        // for "12x" that is 2 of 3, so the item is refused below.
        size_t used = 0;
        long value = 0;
        try {
            value = std::stol(item, &used);
        } catch (const std::exception&) {
            // Text without digits, or a number beyond long, ends here; 0 differs from the size of
            // the non-empty item, so the test below refuses it.
            used = 0;
        }
        // Where long has 64 bits, 3000000000 is read without error but does not fit an int; the
        // range test keeps the cast below from changing the value.
        if (used != item.size() || item.empty() || value < INT32_MIN || value > INT32_MAX)
            throw UsageError("--widths: '" + item + "' is not a whole number");
        widths.push_back(static_cast<int>(value));
    }
    // Compared only after every entry was read, so a malformed width is reported ahead of a wrong
    // count: "3,x" for three columns complains of "x".
    if (static_cast<INT_PTR>(widths.size()) != count)
        throw UsageError("--widths: " + Counted(static_cast<long long>(widths.size()), "width") +
                         " given, but the table has " + Counted(count, "column"));
    return widths;
}

}  // namespace kesto::cli
