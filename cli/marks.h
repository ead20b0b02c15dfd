// Characters of the texts that an output cannot show as they are, and what
// the tool does with them: the line breaks and tabs that would break the
// lines of a text table, and the C1 control characters that no HTML page
// can show.
#pragma once

#include <string>

#include "cli/command.h"
#include "cli/page.h"
#include "text/width.h"

namespace kesto::cli {

// The marks that stand for a line break or a tab in a text table: one
// character each, so that each cell keeps its width in the layout, and
// arrows of GB 2312, so that common terminal fonts show them and a GBK
// text file holds them.
constexpr WCHAR kLineFeedMark = 0x2193;        // "↓"
constexpr WCHAR kCarriageReturnMark = 0x2190;  // "←"
constexpr WCHAR kTabMark = 0x2192;             // "→"

// How many characters of a kind the texts held, and the first of them.
struct Found {
    long long count = 0;
    char32_t first = 0;
    // Where it stands, as a message says it: "the title", "the caption of
    // column 2", "record 3, column 1", "description line 4".
    std::string where;
};

// Adds --keep-breaks, which passes the breaks and tabs to the layout as
// they are, to a command that lays out a text table.
void AddKeepBreaks(CLI::App& app, bool& keep);

// Puts the marks in place of each LF, CR and tab of the title (may be
// null), the captions and the values of whole records (those the layout
// shows); returns how many there were and where the first stood.
Found MarkBreaks(CString* title, Table& table);

// Says once on standard error that the breaks and tabs `found` became
// marks (nothing when there were none).
void WarnMarkedBreaks(const Found& found);

// The control characters that a terminal would obey rather than show, other
// than the line breaks and tabs: the C0 controls, DEL, the C1 controls
// (U+0080 to U+009F) and the bidirectional embeddings, overrides and
// isolates (U+202A to U+202E, U+2066 to U+2069).
bool IsControl(char32_t unit);

// The mark that shows control `unit` in a table or a message: ASCII in
// every locale. A C0 control and DEL in caret notation ("^[" for ESC, "^?"
// for DEL), the others as "<U+XXXX>".
std::string ControlMark(char32_t unit);

// Adds --keep-controls, which passes the other control characters to the
// layout as they are.
void AddKeepControls(CLI::App& app, bool& keep);

// Puts ControlMark in place of each control character (IsControl) of the
// title (may be null), the captions and the values of whole records;
// returns how many there were and where the first stood.
Found MarkControls(CString* title, Table& table);

// Says once on standard error that the controls `found` became marks.
void WarnMarkedControls(const Found& found);

// The C1 control characters (U+0080 to U+009F) that PageText wrote as
// the replacement character in a report's title, its description lines,
// its captions and its values (`columns` to a record), as one count with
// the first one's place. A page cannot show them: a browser reads "&#x80;"
// to "&#x9F;" as other characters (those of Windows-1252) and shows the
// characters themselves as nothing.
Found C1Found(const C1Controls& title, const C1Controls& lines, const C1Controls& fields, const C1Controls& values,
              INT_PTR columns);

// Says once on standard error that the C1 control characters `found` show
// as the replacement character on the page (nothing when there were none).
void WarnC1Controls(const Found& found);

// How a text table measures its texts (text/width.h): --display-width,
// --code-units and --ambiguous-wide.
struct WidthOptions {
    bool displayWidth = false;
    bool codeUnits = false;
    bool ambiguousWide = false;
    void Add(CLI::App& app);
    // The rule for an output that goes to a terminal (`terminal`) or not,
    // under the current locale: terminal columns when forced, or by default
    // when the output is a terminal and the locale's encoding UTF-8; UTF-16
    // units otherwise (a pipe, a file), as the exports count.
    WidthRule Rule(bool terminal) const;
};

// Whether standard output is a terminal.
bool StdoutIsTerminal();

}  // namespace kesto::cli
