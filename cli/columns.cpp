/*
 * Turns the --types arguments into one column kind per table column, in two passes. ParseKinds
 * needs only the command line: it cuts the arguments at commas and has ParseEntry split and check
 * each piece. ResolveKinds then matches those entries against the captions of the loaded table,
 * falling back to column numbers, and refuses ambiguous or contradictory ones. Both passes report
 * a fault by throwing UsageError, so a caller gets either a complete result or none.
 */
#include "cli/columns.h"

#include <cctype>

#include "capi/kesto_c.h"
#include "cli/command.h"
#include "cli/messages.h"

namespace kesto::cli {
namespace {

// Read in both directions: ParseEntry looks up a kind by name, KindName a name by kind. The names
// must be in lower case, because the input is lowered before it is compared.
const struct {
    const char* name;
    int kind;
} kKinds[] = {{"auto", KESTO_C_COLUMN_AUTO},
              {"text", KESTO_C_COLUMN_TEXT},
              {"number", KESTO_C_COLUMN_NUMBER},
              {"date", KESTO_C_COLUMN_DATE}};

const char* KindName(int kind) {
    for (const auto& known : kKinds) {
        if (known.kind == kind) return known.name;
    }
    return "?";
}

const char* const kShape =
    " (each entry is COL=KIND: a column's caption or number, then auto, text, number or date)";

// `argument` is the whole list that `entry` was cut from and serves only the message for an empty
// entry, which has no text of its own to show.
KindEntry ParseEntry(const std::string& entry, const std::string& argument) {
    if (entry.empty()) throw UsageError("--types: '" + argument + "' has an empty entry" + kShape);
    // The last "=" splits the entry, so a caption may hold one itself: "a=b=number" is column
    // "a=b" of kind number.
    const size_t equals = entry.rfind('=');
    if (equals == std::string::npos) throw UsageError("--types: '" + entry + "' gives no kind" + kShape);
    if (equals == 0) throw UsageError("--types: '" + entry + "' names no column" + kShape);
    std::string name = entry.substr(equals + 1);
    // The cast matters: std::tolower is undefined for negative values, which a plain char holds
    // for bytes outside ASCII where it is signed.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& known : kKinds) {
        if (name == known.name) return {entry.substr(0, equals), known.kind};
    }
    throw UsageError("--types: '" + entry.substr(equals + 1) + "' (in '" + entry +
                     "') is no kind of column: the kinds are auto, text, number and date");
}

// The column number that `text` spells, 1 and up, or 0 where it is no whole
// number (or too large to be one).
long long ColumnNumber(const std::string& text) {
    // Eighteen digits at most stay below 10^18, which fits a long long, so the loop cannot
    // overflow.
    if (text.empty() || text.size() > 18) return 0;
    long long n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

std::string ColumnShown(INT_PTR index, const Utf8Texts& fields) {
    const Utf8Text caption = fields[index];
    return "column " + std::to_string(index + 1) + " (\"" +
           ForTerminal(CString::FromUtf8(std::string_view(caption.data, caption.size))) + "\")";
}

}  // namespace

// Every comma separates, with no way to quote one, so a column whose caption holds a comma has to
// be given by its number.
std::vector<KindEntry> ParseKinds(const std::vector<std::string>& arguments) {
    std::vector<KindEntry> entries;
    for (const std::string& argument : arguments) {
        // Every entry, the empty ones too: "a=text," leaves one out.
        for (size_t start = 0; start <= argument.size();) {
            // With "a=text," the comma is at 6 and start becomes 7, equal to the size, so one
            // more, empty entry is read and refused. With "a=text" start passes the size and the
            // loop ends.
            size_t comma = argument.find(',', start);
            if (comma == std::string::npos) comma = argument.size();
            entries.push_back(ParseEntry(argument.substr(start, comma - start), argument));
            start = comma + 1;
        }
    }
    return entries;
}

std::vector<int> ResolveKinds(const std::vector<KindEntry>& entries, const Utf8Texts& fields) {
    const INT_PTR columns = fields.GetSize();
    std::vector<int> kinds(static_cast<size_t>(columns), KESTO_C_COLUMN_AUTO);
    // The entry that set each column's kind, for a refusal that names both.
    std::vector<const KindEntry*> setBy(static_cast<size_t>(columns), nullptr);
    for (const KindEntry& entry : entries) {
        // The argument in the environment's encoding, the captions in UTF-8.
        const std::string caption = Arg(entry.column).ToUtf8();
        INT_PTR found = -1;
        // Runs through all columns even after a match, since a second column with the same caption
        // makes the entry ambiguous.
        for (INT_PTR i = 0; i < columns; ++i) {
            if (std::string_view(fields[i].data, fields[i].size) != caption) continue;
            if (found >= 0)
                throw UsageError("--types: the caption '" + entry.column + "' is that of columns " +
                                 std::to_string(found + 1) + " and " + std::to_string(i + 1) +
                                 "; name the one meant by its number");
            found = i;
        }
        if (found < 0) {
            const long long number = ColumnNumber(entry.column);
            // Numbers count from 1, indexes from 0: "2" gives index 1. In a table of 3 columns "7"
            // and "0" are refused as numbers out of range, while "abc", for which ColumnNumber
            // gives 0, is refused as an unknown caption.
            if (number >= 1 && number <= columns) {
                found = static_cast<INT_PTR>(number - 1);
            } else if (number >= 1 || entry.column == "0") {
                throw UsageError("--types: there is no column " + entry.column + ": the table has " +
                                 Counted(columns, "column"));
            } else {
                throw UsageError("--types: no column has the caption '" + entry.column +
                                 "' (a column is named by its caption, as the table's first record has it, or by its "
                                 "number, 1 to " + std::to_string(columns) + ")");
            }
        }
        const size_t at = static_cast<size_t>(found);
        // setBy, not the kind, tells whether a column was named before, as auto is also the
        // starting value. If column 1 is captioned "a", "a=text,1=text" passes, but
        // "a=auto,1=text" is refused.
        if (setBy[at] && kinds[at] != entry.kind)
            throw UsageError("--types: " + ColumnShown(found, fields) + " is given two kinds, " + KindName(kinds[at]) +
                             " ('" + setBy[at]->column + "=...') and " + KindName(entry.kind) + " ('" +
                             entry.column + "=...')");
        kinds[at] = entry.kind;
        // Points into the caller's vector, which does not change during this call; the pointers
        // are dropped on return.
        setBy[at] = &entry;
    }
    return kinds;
}

}  // namespace kesto::cli
