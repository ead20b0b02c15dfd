// The tool's subcommands and what they share: each cmd_*.cpp registers one
// subcommand; the helpers read the table, decode arguments and choose the
// locale the export runs under.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/cstringarray.h"

namespace kesto::cli {

// Exit statuses: the export succeeded, the export failed, the command line
// or the input was wrong.
enum Exit : int { kSuccess = 0, kExportFailed = 1, kUsage = 2 };

// A usage or input error: printed, then the tool exits with kUsage.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Command {
    int rank;  // place in the help text
    const char* name;
    const char* description;
    // Adds the subcommand's options to `app`; returns what runs it.
    std::function<std::function<int()>(CLI::App& app)> setup;
};

std::vector<Command>& Commands();
struct Registration {
    explicit Registration(Command command) { Commands().push_back(std::move(command)); }
};

// A table read from a CSV file: the first record holds the captions (or,
// with --no-header, numbers stand for them), each later one a record
// (padded with empty values when short). With `flat`,
// all fields of the later records, in order, are the value list as it
// stands. "-" reads standard input.
struct Table {
    CStringArray fields;
    CStringArray values;
    // What the reader learnt of the texts as it converted them: no caption
    // or value holds a character outside ASCII; none holds a lone surrogate
    // (true of all text read from valid UTF-8). False when not known.
    bool ascii = false;
    bool wellFormed = false;
    // Whether a caption or value may hold a CR, an LF or a tab, a control
    // character (IsControl, cli/marks.h), or one of & < > " (false: none
    // does).
    bool breaks = true;
    bool controls = true;
    bool markup = true;
};

// How a table file is cut into fields.
struct CsvFormat {
    // The byte between fields: an ASCII character other than a double
    // quote, CR, LF or NUL.
    char delimiter = ',';
    // Every field after the caption record, in order, is a value.
    bool flat = false;
    // How the records stand in the file (--comment, --skip, --no-header,
    // --flexible): a line that starts with `comment` (0: none), outside a
    // quoted field, is skipped wherever it stands; `skip` lines come before
    // the caption record; without `header` there is none, and the captions
    // are "1", "2"...; a record longer than the captions is refused, widens
    // the table (its extra columns captioned by their numbers) or is cut.
    char comment = 0;
    long long skip = 0;
    bool header = true;
    enum class Long { kRefuse, kWiden, kTruncate } longRecords = Long::kRefuse;
};

// How a table file is read: its format, and its encoding as iconv names it
// ("" for UTF-8, or what a byte-order mark says).
struct TableOptions {
    CsvFormat format;
    std::string encoding;
    // No -d or -t was given: a file whose first record holds no comma may
    // be separated by a semicolon, a tab or a bar (SniffDelimiter).
    bool sniff = false;
};

// The table stays until the process exits: the tool ends after its one
// export, and giving back millions of strings one by one would only delay
// that.
Table& LoadTable(const std::string& path, const TableOptions& options);

// A text argument as the environment's encoding gives it (UTF-8 where that
// is plain ASCII), as UTF-16; UsageError when it is not valid there.
CString Arg(const std::string& bytes);
// A file name argument as UTF-16, the way the library turns it back into
// the same bytes (platform/detail/filename.h): never refused.
CString PathArg(const std::string& bytes);

// Options every export shares.
struct CommonOptions {
    std::string table;
    std::string title;
    bool hasTitle = false;
    std::string locale;
    bool flat = false;
    std::string delimiter;
    bool tabs = false;
    std::string encoding;
    CLI::Option* delimiterOption = nullptr;
    std::string comment;
    long long skip = 0;
    bool noHeader = false;
    std::string flexible;
    CLI::Option* flexibleOption = nullptr;
    // TABLE and the options that say how it is read (--flat, -d, -t, -e,
    // and how its records stand: --comment, --skip, --no-header, --flexible).
    void AddTable(CLI::App& app);
    void AddRecordOptions(CLI::App& app);
    void AddTitle(CLI::App& app);
    void AddLocale(CLI::App& app);
    // The title as the export takes it: null without --title.
    std::optional<CString> Title() const;
    // How TABLE is read, from the options given.
    TableOptions Reading() const;
    // Reads TABLE as the options say.
    Table& LoadTable() const { return cli::LoadTable(table, Reading()); }
};

// Switches to the locale the export runs under: the one named, or else the
// environment's, where that is plain ASCII replaced by C.UTF-8 so that box
// characters come out right. Returns the locale's name.
std::string UseExportLocale(const std::string& named, const char* fallback = nullptr);

// Whether the current locale encodes only ASCII.
bool LocaleIsAscii();

// Parses "W,W,..." into exactly `count` ints.
std::vector<int> ParseWidths(const std::string& text, INT_PTR count);

}  // namespace kesto::cli
