#include "cli/marks.h"

#include <cstdio>

#include "cli/messages.h"

namespace kesto::cli {
namespace {

// The place of a text: -2 the title, -1 the captions, otherwise the
// record's index (from 0); its column from 0.
std::string Place(long long record, INT_PTR column) {
    if (record == -2) return "the title";
    if (record == -1) return "the caption of column " + std::to_string(column + 1);
    return "record " + Grouped(record + 1) + ", column " + std::to_string(column + 1);
}

std::string CodePoint(char32_t cp) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
    return code;
}

void WriteLine(std::string line) {
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// Calls `visit(text, record, column)` for the title (may be null), each
// caption and each value of a whole record; the texts are changeable where
// the arrays are.
template <typename Title, typename Array, typename Visit>
void ForEachText(Title* title, Array& fields, Array& values, Visit&& visit) {
    if (title) visit(*title, -2, -1);
    const INT_PTR columns = fields.GetSize();
    for (INT_PTR i = 0; i < columns; ++i) visit(fields[i], -1, i);
    if (columns == 0) return;
    // Values after the last whole record are not shown.
    const INT_PTR shown = values.GetSize() / columns * columns;
    for (INT_PTR k = 0; k < shown; ++k) visit(values[k], k / columns, k % columns);
}

bool IsBreak(WCHAR unit) { return unit == '\n' || unit == '\r' || unit == '\t'; }

}  // namespace

void AddKeepBreaks(CLI::App& app, bool& keep) {
    app.add_flag("--keep-breaks", keep,
                 "pass each CR, LF and tab in the title, the captions and the values to the layout as it is; "
                 "without it each shows as an arrow of one character (LF as U+2193, CR as U+2190, tab as "
                 "U+2192), so that the lines of the table stay whole");
}

Found MarkBreaks(CString* title, Table& table) {
    Found found;
    auto mark = [&](CString& text, long long record, INT_PTR column) {
        // Most texts hold no control character at all: one pass tells.
        bool any = false;
        for (const WCHAR unit : text.str()) any |= unit < 0x20 && IsBreak(unit);
        if (!any) return;
        for (const WCHAR unit : text.str()) {
            if (IsBreak(unit) && found.count++ == 0) {
                found.first = unit;
                found.where = Place(record, column);
            }
        }
        text.Replace('\n', kLineFeedMark);
        text.Replace('\r', kCarriageReturnMark);
        text.Replace('\t', kTabMark);
    };
    // The reader tells whether the table holds any: most tables hold none.
    CStringArray none;
    if (title) ForEachText(title, none, none, mark);
    const long long inTitle = found.count;
    if (table.breaks) ForEachText(static_cast<CString*>(nullptr), table.fields, table.values, mark);
    // The marks are not ASCII: the "?" warning must look at the table.
    if (found.count > inTitle) table.ascii = false;
    return found;
}

void WarnMarkedBreaks(const Found& found) {
    if (found.count == 0) return;
    const char* what = found.first == '\n' ? "an LF" : found.first == '\r' ? "a CR" : "a tab";
    CString marks(_T("(LF as \"\u2193\", CR as \"\u2190\", tab as \"\u2192\")"));
    WriteLine("kesto: warning: " + Grouped(found.count) +
              (found.count == 1 ? " line break or tab is" : " line breaks and tabs are") + " shown as a mark " +
              ForTerminal(marks) + " so that the lines of the table stay whole; the first, " + what + ", is in " +
              found.where + " (--keep-breaks passes them unchanged)");
}

Found FindC1Controls(const CString* title, const CStringArray& lines, const Table& table) {
    Found found;
    // `where()` names the place, called for the first one found alone.
    auto find = [&](const CString& text, auto&& where) {
        for (const WCHAR unit : text.str()) {
            if (IsC1Control(unit) && found.count++ == 0) {
                found.first = unit;
                found.where = where();
            }
        }
    };
    if (title) find(*title, [] { return std::string("the title"); });
    for (INT_PTR i = 0; i < lines.GetSize(); ++i) find(lines[i], [i] { return "description line " + Grouped(i + 1); });
    // An ASCII table holds none.
    if (!table.ascii) {
        const CString* noTitle = nullptr;
        ForEachText(noTitle, table.fields, table.values, [&](const CString& text, long long record, INT_PTR column) {
            find(text, [&] { return Place(record, column); });
        });
    }
    return found;
}

void WarnC1Controls(const Found& found) {
    if (found.count == 0) return;
    WriteLine("kesto: warning: " + Grouped(found.count) +
              (found.count == 1 ? " C1 control character" : " C1 control characters") +
              " (U+0080 to U+009F), which no browser shows, " + (found.count == 1 ? "is" : "are") +
              " written as U+FFFD, the replacement character; the first, " + CodePoint(found.first) + ", is in " +
              found.where +
              " (a Windows-1252 file read as Latin-1 gives them: --encoding CP1252 reads it right)");
}

}  // namespace kesto::cli
